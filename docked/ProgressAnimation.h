#pragma once
// Timed progress animations of the docked windows. They draw nothing: while
// one runs, the event loop keeps going and, about 60 times a second, the
// animation hands a shaped progress value to its delegate, which moves windows
// and fold layers. At the end the delegate hears animationDidEnd.
//
// ProgressAnimation is the common clock (duration, frame rate, delegate,
// start/stop, the linear progress); CollapseAnimation (opening, closing,
// sliding a tab away and back; docked/CollapseAnimation.h) shapes the
// progress as p²; ShrinkAnimation (docked/ShrinkAnimation.h) as an
// overshooting snap.
//
// Time comes from platform::Scheduler: frames are a repeating step of
// 1/frameRate seconds; a duration of 0 ends from the event loop (never inside
// startAnimation). The clock is the scheduler's monotonic time, so a test with
// a ManualScheduler sees exact progress values.
//
// Lifetime: the delegate is not owned. An animation made with std::make_shared
// keeps itself alive while it runs (as the system's frame scheduling does), so
// a creator may start it and keep only a weak or QPointer reference; an
// animation owned otherwise runs as long as its owner keeps it.
//
// Main thread only, except CollapseAnimation::setCurrentProgress (see
// docked/CollapseAnimation.h).
#include "platform/Scheduler.h"

#include <QObject>
#include <memory>

class ProgressAnimation;
class CollapseAnimation;
class ShrinkAnimation;

// The messages an animation sends. Every message is optional: the defaults do
// nothing (a delegate that does not answer a progress message gets no
// progress reports; the animation still runs and ends). A delegate that is
// destroyed while an animation still names it is forgotten by the animation:
// no message reaches a destroyed delegate.
class AnimationDelegate {
public:
    AnimationDelegate();
    AnimationDelegate(const AnimationDelegate&);
    AnimationDelegate& operator=(const AnimationDelegate&) { return *this; }
    virtual ~AnimationDelegate();

    // A frame of a CollapseAnimation: progressAt is the shaped progress
    // (0 to 1, p² of the elapsed fraction p).
    virtual void collapseAnimation(CollapseAnimation* animation, double progressAt);
    // A frame of a ShrinkAnimation: progressAt is the shaped progress, which
    // overshoots above 1 in the middle of the run and ends at exactly 1.
    virtual void shrinkAnimation(ShrinkAnimation* animation, double progressAt);
    // The animation has run to its end (after its final progress report).
    virtual void animationDidEnd(ProgressAnimation* animation);

private:
    friend class ProgressAnimation;
    std::shared_ptr<int> alive_;
};

// The common clock of the animations (the platform's animation class, always
// in its non-blocking mode).
class ProgressAnimation : public QObject, public std::enable_shared_from_this<ProgressAnimation> {
    Q_OBJECT
public:
    // 60 frames a second, duration 0, not running.
    explicit ProgressAnimation(AnimationDelegate* delegate = nullptr);
    // Stops the frames; sends nothing.
    ~ProgressAnimation() override;

    ProgressAnimation(const ProgressAnimation&) = delete;
    ProgressAnimation& operator=(const ProgressAnimation&) = delete;

    // Seconds. Negative and non-finite values count as 0 (duration() then
    // answers 0). A change while running takes effect from the next frame,
    // measured from the start.
    double duration() const { return duration_; }
    void setDuration(double seconds);

    // Frames a second; 60 unless set. Non-positive and non-finite values
    // restore 60.
    float frameRate() const { return frameRate_; }
    void setFrameRate(float framesPerSecond);

    // The delegate (not owned); nullptr clears it. A cleared animation runs on
    // to its end without reporting anything.
    AnimationDelegate* delegate() const;
    void setDelegate(AnimationDelegate* delegate);

    // Starts the run. Already running: nothing. A run that had ended (progress
    // 1) starts over from 0; a stopped run continues from its current
    // progress. With duration 0 the final report and animationDidEnd come from
    // the event loop.
    void startAnimation();
    // Stops the frames where they are; the progress stays, nothing is sent.
    void stopAnimation();
    bool isAnimating() const { return running_; }

    // The elapsed fraction of the duration, 0 to 1, of the latest frame.
    float currentProgress() const { return progress_; }
    // One frame at the elapsed fraction progress (clamped to 0...1). The
    // subclasses report their shaped value and then call the base, which
    // stores the progress.
    virtual void setCurrentProgress(float progress);

protected:
    // The delegate when it is set and still alive, else nullptr.
    AnimationDelegate* liveDelegate() const;

private:
    void frame();
    void finish();
    void releaseKeepAlive();

    AnimationDelegate* delegate_ = nullptr;
    std::weak_ptr<int> delegateAlive_;
    double duration_ = 0;
    float frameRate_ = 60.0f;
    float progress_ = 0;
    bool running_ = false;
    double startTime_ = 0; // scheduler time at which progress 0 lies
    platform::Timer timer_;
    std::shared_ptr<ProgressAnimation> keepAlive_;
};
