#include "docked/ProgressAnimation.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- delegate

AnimationDelegate::AnimationDelegate() : alive_(std::make_shared<int>(0)) {}
// A copy is a delegate of its own: animations naming the original do not
// follow the copy.
AnimationDelegate::AnimationDelegate(const AnimationDelegate&) : alive_(std::make_shared<int>(0)) {}
AnimationDelegate::~AnimationDelegate() = default;

void AnimationDelegate::collapseAnimation(CollapseAnimation*, double) {}
void AnimationDelegate::shrinkAnimation(ShrinkAnimation*, double) {}
void AnimationDelegate::animationDidEnd(ProgressAnimation*) {}

// ---------------------------------------------------------------- clock

namespace {
constexpr float kDefaultFrameRate = 60.0f;
}

ProgressAnimation::ProgressAnimation(AnimationDelegate* delegate) { setDelegate(delegate); }

ProgressAnimation::~ProgressAnimation() { timer_.stop(); }

void ProgressAnimation::setDuration(double seconds) {
    duration_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

void ProgressAnimation::setFrameRate(float framesPerSecond) {
    frameRate_ = std::isfinite(framesPerSecond) && framesPerSecond > 0 ? framesPerSecond : kDefaultFrameRate;
}

AnimationDelegate* ProgressAnimation::delegate() const { return liveDelegate(); }

void ProgressAnimation::setDelegate(AnimationDelegate* delegate) {
    delegate_ = delegate;
    delegateAlive_ = delegate ? std::weak_ptr<int>(delegate->alive_) : std::weak_ptr<int>();
}

AnimationDelegate* ProgressAnimation::liveDelegate() const {
    return delegate_ && !delegateAlive_.expired() ? delegate_ : nullptr;
}

void ProgressAnimation::startAnimation() {
    if (running_) return;
    if (progress_ >= 1.0f) progress_ = 0;
    running_ = true;
    keepAlive_ = weak_from_this().lock();
    startTime_ = platform::monotonicNow() - double(progress_) * duration_;
    if (duration_ <= 0) {
        // Ends at once, but from the event loop: the caller finishes its own
        // set-up before the final report.
        timer_.startOnce(0, this, [this] { frame(); });
    } else {
        timer_.startRepeating(1.0 / double(frameRate_), this, [this] { frame(); });
    }
}

void ProgressAnimation::stopAnimation() {
    if (!running_) return;
    running_ = false;
    timer_.stop();
    releaseKeepAlive();
}

void ProgressAnimation::releaseKeepAlive() {
    // The animation may be inside one of its own frames (a delegate stopping
    // it, the final report): its last reference goes from the event loop.
    if (std::shared_ptr<ProgressAnimation> keep = std::move(keepAlive_)) platform::runAfter(0, nullptr, [keep] {});
}

void ProgressAnimation::frame() {
    if (!running_) return;
    float p = 1.0f;
    if (duration_ > 0) p = float(std::clamp((platform::monotonicNow() - startTime_) / duration_, 0.0, 1.0));
    // A time that rounds to the end is the end: 1 is reported once.
    if (p >= 1.0f) {
        finish();
        return;
    }
    setCurrentProgress(p);
}

void ProgressAnimation::finish() {
    timer_.stop();
    setCurrentProgress(1.0f);
    if (!running_) return; // stopped by the final report
    running_ = false;
    releaseKeepAlive(); // from the event loop: the animation lives through the end message
    if (AnimationDelegate* d = liveDelegate()) d->animationDidEnd(this);
}

void ProgressAnimation::setCurrentProgress(float progress) {
    if (!(progress >= 0.0f)) progress = 0.0f; // NaN as well
    progress_ = std::min(progress, 1.0f);
}
