/*
 * Blends one matrix into another over time. The clock time becomes a fraction of the duration, a
 * timing curve bends that fraction, and the result weights the two matrices element by element.
 * Nothing is advanced or stored between calls, so times may be asked for in any order.
 */
#include "platform/TransformAnimation.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// One coordinate of the cubic Bezier with end points 0 and 1.
double bezier(double t, double p1, double p2) {
    const double u = 1.0 - t;
    return 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t;
}

// The derivative of bezier() by t, which the Newton steps divide by.
double bezierSlope(double t, double p1, double p2) {
    const double u = 1.0 - t;
    return 3.0 * u * u * p1 + 6.0 * u * t * (p2 - p1) + 3.0 * t * t * (1.0 - p2);
}

} // namespace

// With x1 and x2 within 0 to 1 the curve's x never runs backwards, which the bisection relies on.
// The y values stay free, so a curve may overshoot.
TimingFunction::TimingFunction(double x1, double y1, double x2, double y2)
    : x1_(std::clamp(x1, 0.0, 1.0)), y1_(y1), x2_(std::clamp(x2, 0.0, 1.0)), y2_(y2), linear_(false) {}

double TimingFunction::valueAt(double x) const {
    // NaN ends here too and gives 0.
    if (!(x > 0.0)) return 0.0;
    if (x >= 1.0) return 1.0;
    if (linear_) return x;
    // Find the curve parameter whose x is the time fraction: Newton steps,
    // then bisection when the slope is too flat to trust.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(t, x1_, x2_) - x;
        if (std::abs(err) < 1e-9) return bezier(t, y1_, y2_);
        const double slope = bezierSlope(t, x1_, x2_);
        if (std::abs(slope) < 1e-6) break;
        t = std::clamp(t - err / slope, 0.0, 1.0);
    }
    // Also reached when eight Newton steps were not enough; starts afresh from t = x.
    double lo = 0.0, hi = 1.0;
    t = x;
    for (int i = 0; i < 60; ++i) {
        const double v = bezier(t, x1_, x2_);
        if (std::abs(v - x) < 1e-10) break;
        (v < x ? lo : hi) = t;
        t = 0.5 * (lo + hi);
    }
    return bezier(t, y1_, y2_);
}

TransformAnimation::TransformAnimation(const QMatrix4x4& from, const QMatrix4x4& to, double duration)
    : from_(from), to_(to) {
    setDuration(duration);
}

// Zero stands for finished at once: valueAt() then answers the end matrix.
void TransformAnimation::setDuration(double seconds) {
    duration_ = (std::isfinite(seconds) && seconds > 0.0) ? seconds : 0.0;
}

QMatrix4x4 TransformAnimation::valueAt(double now) const {
    // With a begin time of 10 and a duration of 0.5, now = 10.125 gives 0.25. Times outside the
    // span are held at the ends by the timing function.
    const double x = duration_ > 0.0 ? (now - beginTime_) / duration_ : 1.0;
    const float f = static_cast<float>(timing_.valueAt(x));
    const float* a = from_.constData();
    const float* b = to_.constData();
    float m[16];
    // Rotations are not treated specially: halfway between 1 and -1 an element is 0, so a half
    // turn shrinks to nothing midway.
    for (int i = 0; i < 16; ++i) m[i] = a[i] + (b[i] - a[i]) * f;
    // constData() is column-major; the constructor reads rows.
    QMatrix4x4 result(m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7], m[11],
                      m[15]);
    return result;
}

} // namespace platform
