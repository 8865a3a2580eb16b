/*
 * Reports an overshooting curve to the delegate before storing the raw fraction; at p = 0.5 the
 * curve gives 0.75 + 0.4 = 1.15.
 */
#include "docked/ShrinkAnimation.h"

#include <cmath>
#include <numbers>

double ShrinkAnimation::shapedProgress(float p) {
    const float q = 1.0f - p;
    const double v = (1.0 - double(q) * double(q)) + 0.4 * std::sin(std::numbers::pi * double(p));
    return double(float(v));
}

void ShrinkAnimation::setCurrentProgress(float progress) {
    if (AnimationDelegate* d = liveDelegate()) d->shrinkAnimation(this, shapedProgress(progress));
    ProgressAnimation::setCurrentProgress(progress);
}
