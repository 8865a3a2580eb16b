#pragma once
// An explicit animation of a layer's "transform": from one 4x4 matrix to
// another over a duration, shaped by a cubic Bezier timing curve whose control
// points may leave [0, 1] in y (the value then overshoots and comes back).
// The clock is the platform::Scheduler's; a layer that holds the animation
// ticks it with a scheduler timer and removes it when it ends.
#include <QMatrix4x4>
#include <QString>
#include <functional>

namespace platform {

// A cubic Bezier from (0, 0) to (1, 1) with control points (x1, y1) and
// (x2, y2); x is the time fraction, y the value fraction. x1 and x2 are kept
// inside [0, 1] so that x grows with the curve parameter.
class TimingFunction {
public:
    TimingFunction() = default; // linear
    TimingFunction(double x1, double y1, double x2, double y2);
    static TimingFunction linear() { return {}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0.0, 0.58, 1.0}; }

    // The value fraction at the time fraction x (clamped to [0, 1]).
    double valueAt(double x) const;

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }

private:
    double x1_ = 0.0, y1_ = 0.0, x2_ = 1.0, y2_ = 1.0;
    bool linear_ = true;
};

class TransformAnimation {
public:
    enum class FillMode { Removed, Forwards, Backwards, Both };

    TransformAnimation() = default;
    TransformAnimation(const QMatrix4x4& from, const QMatrix4x4& to, double duration);

    QString keyPath() const { return keyPath_; }
    void setKeyPath(const QString& keyPath) { keyPath_ = keyPath; }
    const QMatrix4x4& fromValue() const { return from_; }
    void setFromValue(const QMatrix4x4& from) { from_ = from; }
    const QMatrix4x4& toValue() const { return to_; }
    void setToValue(const QMatrix4x4& to) { to_ = to; }
    // Seconds; a negative or non-finite duration counts as 0.
    double duration() const { return duration_; }
    void setDuration(double seconds);
    const TimingFunction& timingFunction() const { return timing_; }
    void setTimingFunction(const TimingFunction& timing) { timing_ = timing; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode mode) { fillMode_ = mode; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }
    // Called once when the animation has run its course (not when it is
    // removed early).
    void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }
    const std::function<void()>& completion() const { return completion_; }

    // Scheduler time at which it started (set by Layer::addAnimation).
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }
    bool isFinishedAt(double now) const { return now >= beginTime_ + duration_; }

    // The matrix at scheduler time `now`: the matrices are interpolated entry
    // by entry with the timing curve's value fraction, which is exact for the
    // scales and moves this program animates.
    QMatrix4x4 valueAt(double now) const;

private:
    QString keyPath_ = QStringLiteral("transform");
    QMatrix4x4 from_, to_;
    double duration_ = 0.25;
    TimingFunction timing_;
    FillMode fillMode_ = FillMode::Removed;
    bool removedOnCompletion_ = true;
    std::function<void()> completion_;
    double beginTime_ = 0.0;
};

} // namespace platform
