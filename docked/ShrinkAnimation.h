#pragma once
// The short elastic snap of an over-stretched open item back against its edge:
// a ProgressAnimation (docked/ProgressAnimation.h) that reports
// v = (1 − (1 − p)²) + 0.4 × sin(π × p) through
// AnimationDelegate::shrinkAnimation. The value rises fast, overshoots to about
// 1.235 near p = 0.674 and settles at exactly 1 at the end.
#include "docked/ProgressAnimation.h"
#include "platform/Geometry.h"

class ShrinkAnimation : public ProgressAnimation {
    Q_OBJECT
public:
    ShrinkAnimation() : ProgressAnimation(nullptr) {}
    explicit ShrinkAnimation(AnimationDelegate* delegate) : ProgressAnimation(delegate) {}

    // The tab origins where the snap starts and ends; stored only.
    platform::Point startPoint() const { return startPoint_; }
    void setStartPoint(platform::Point p) { startPoint_ = p; }
    platform::Point endPoint() const { return endPoint_; }
    void setEndPoint(platform::Point p) { endPoint_ = p; }

    // Reports the shaped value to the delegate (when there is one, on the
    // calling thread), then stores p.
    void setCurrentProgress(float progress) override;

    // The shaped value for the elapsed fraction p: q = 1 − p in single
    // precision, (1 − q²) + 0.4 × sin(π × p) in double precision, rounded to
    // single precision.
    static double shapedProgress(float p);

private:
    platform::Point startPoint_;
    platform::Point endPoint_;
};
