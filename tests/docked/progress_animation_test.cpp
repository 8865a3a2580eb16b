// The progress animations: shaped values, the frame sequence on the scheduler's
// clock, duration 0, clearing and destroying the delegate, stopping and
// restarting, the lifetime of an animation nobody holds, and reports from
// other threads.
#include "docked/CollapseAnimation.h"
#include "docked/ShrinkAnimation.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

using platform::ScopedManualScheduler;

struct Report {
    enum Kind { Collapse, Shrink, End } kind;
    ProgressAnimation* animation;
    double value;
};

// Logs each message in arrival order and then calls the matching hook, so a hook already finds its
// own report in the list: size 5 means the fifth report. End messages are listed too, with a
// filler value of 0 that values() leaves out. Threads are noted for collapse reports alone, so
// that list need not line up with reports.
class Recorder : public AnimationDelegate {
public:
    void collapseAnimation(CollapseAnimation* a, double v) override {
        reports.push_back({Report::Collapse, a, v});
        threads.push_back(QThread::currentThread());
        if (onProgress) onProgress(a, v);
    }
    void shrinkAnimation(ShrinkAnimation* a, double v) override {
        reports.push_back({Report::Shrink, a, v});
        if (onProgress) onProgress(a, v);
    }
    void animationDidEnd(ProgressAnimation* a) override {
        reports.push_back({Report::End, a, 0});
        if (onEnd) onEnd(a);
    }

    std::vector<double> values() const {
        std::vector<double> out;
        for (const Report& r : reports)
            if (r.kind != Report::End) out.push_back(r.value);
        return out;
    }
    // True just while the end message is the last entry, so a progress report arriving after it
    // makes this false.
    bool ended() const { return !reports.empty() && reports.back().kind == Report::End; }
    int endings() const {
        int n = 0;
        for (const Report& r : reports) n += r.kind == Report::End;
        return n;
    }

    std::vector<Report> reports;
    std::vector<QThread*> threads;
    std::function<void(ProgressAnimation*, double)> onProgress;
    std::function<void(ProgressAnimation*)> onEnd;
};

// A delegate that answers none of the progress messages.
class EndOnly : public AnimationDelegate {
public:
    void animationDidEnd(ProgressAnimation*) override { ended = true; }
    bool ended = false;
};

constexpr double kFrame = 1.0 / 60.0;

// Advances frame by frame until the animation stops or the limit is reached.
void runFrames(ScopedManualScheduler& s, const ProgressAnimation& a, int limit = 10000) {
    // The limit of 10000 frames, about 167 seconds of clock time, brings a run that never ends
    // back to the test instead of hanging it.
    for (int i = 0; i < limit && a.isAnimating(); ++i) s->advance(kFrame);
}

// ---------------------------------------------------------------- shaping

struct ShapeCase {
    float p;
    double collapse;
    double shrink;
};

TEST(ProgressAnimationShape, ValuesOfBothCurves) {
    // The collapse curve is p squared: 0.25 gives 0.0625. The shrink curve is past 1 at half way,
    // 1.15, and comes back to 1 at the end; its expected values are rounded, hence the tolerance.
    const ShapeCase cases[] = {
        {0.0f, 0.0, 0.0}, {0.25f, 0.0625, 0.7203}, {0.5f, 0.25, 1.15}, {0.75f, 0.5625, 1.2203}, {1.0f, 1.0, 1.0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_DOUBLE_EQ(CollapseAnimation::shapedProgress(c.p), c.collapse);
        EXPECT_NEAR(ShrinkAnimation::shapedProgress(c.p), c.shrink, 1e-4);
    }
    // Both end at exactly 1: a delegate comparing with 1 finds its end place.
    EXPECT_EQ(CollapseAnimation::shapedProgress(1.0f), 1.0);
    EXPECT_EQ(ShrinkAnimation::shapedProgress(1.0f), 1.0);
}

TEST(ProgressAnimationShape, ComputedInSinglePrecision) {
    // p × p of a float rounds to a float; the double square would differ.
    const float p = 0.1f;
    EXPECT_EQ(CollapseAnimation::shapedProgress(p), double(p * p));
    EXPECT_NE(CollapseAnimation::shapedProgress(p), double(p) * double(p));
    // The snap's value is a float too.
    for (float q : {0.1f, 0.3f, 0.674f, 0.9f}) {
        const double v = ShrinkAnimation::shapedProgress(q);
        // Going to float and back leaves a double unchanged only if it already held a float's
        // value.
        EXPECT_EQ(v, double(float(v))) << q;
    }
}

TEST(ProgressAnimationShape, SnapOvershootsOnceAndSettles) {
    double peak = 0;
    float peakAt = 0;
    for (int i = 0; i <= 1000; ++i) {
        const float p = float(i) / 1000.0f;
        const double v = ShrinkAnimation::shapedProgress(p);
        if (v > peak) {
            peak = v;
            peakAt = p;
        }
    }
    EXPECT_NEAR(peak, 1.235, 1e-3);
    EXPECT_NEAR(peakAt, 0.674, 5e-3);
    // The opening curve starts slowly and accelerates: each step is larger.
    double last = 0, lastStep = -1;
    for (int i = 1; i <= 10; ++i) {
        const double v = CollapseAnimation::shapedProgress(float(i) / 10.0f);
        // For p squared the steps are 0.01, 0.03, 0.05 and so on up to 0.19. lastStep starts at -1
        // so that the first one passes.
        EXPECT_GT(v - last, lastStep);
        lastStep = v - last;
        last = v;
    }
}

// ---------------------------------------------------------------- running

TEST(ProgressAnimationRun, ReportsShapedProgressFrameByFrameThenEnds) {
    // The clock comes first, then the delegate, then the animation. Locals die in reverse order,
    // so the animation goes while both things it uses still exist.
    ScopedManualScheduler s;
    Recorder d;
    CollapseAnimation a(&d);
    a.setDuration(0.5);
    a.startAnimation();
    EXPECT_TRUE(a.isAnimating());
    EXPECT_TRUE(d.reports.empty()) << "nothing is reported inside startAnimation";

    const double start = s->now();
    std::vector<double> expected;
    while (a.isAnimating()) {
        s->advance(kFrame);
        // Works out the progress from the clock alone: elapsed time over duration, capped at 1 for
        // a last frame that lands late. The cast to float below matches the curve's single
        // precision.
        const double p = std::min(1.0, (s->now() - start) / 0.5);
        expected.push_back(CollapseAnimation::shapedProgress(float(p)));
        ASSERT_LT(expected.size(), 100u);
    }
    const std::vector<double> got = d.values();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
    // About 60 frames a second over half a second, and the last is exactly 1.
    EXPECT_NEAR(double(got.size()), 30.0, 1.0);
    EXPECT_EQ(got.back(), 1.0);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i], got[i - 1]);
    // The end message comes once, after the final report, with the animation.
    ASSERT_TRUE(d.ended());
    EXPECT_EQ(d.endings(), 1);
    EXPECT_EQ(d.reports.back().animation, &a);
    EXPECT_FALSE(a.isAnimating());
    EXPECT_EQ(a.currentProgress(), 1.0f);
    // Nothing follows.
    s->advance(1.0);
    EXPECT_EQ(d.values().size(), got.size());
}

TEST(ProgressAnimationRun, SnapBouncesAboveOneAndEndsAtOne) {
    ScopedManualScheduler s;
    Recorder d;
    ShrinkAnimation a(&d);
    a.setDuration(0.1);
    a.startAnimation();
    runFrames(s, a);
    const std::vector<double> got = d.values();
    ASSERT_FALSE(got.empty());
    // A run of 0.1 seconds has about six frames. The fourth, at p 4/6 = 0.667, falls close to the
    // peak near 0.674, so the bounce shows even with so few.
    EXPECT_GT(*std::max_element(got.begin(), got.end()), 1.1);
    EXPECT_EQ(got.back(), 1.0);
    EXPECT_TRUE(d.ended());
    for (const Report& r : d.reports) EXPECT_EQ(r.animation, &a);
}

TEST(ProgressAnimationRun, ZeroAndInvalidDurationsEndFromTheEventLoop) {
    // Zero, negative, NaN and infinite durations are all stored as 0, and such a run jumps to its
    // end: one report of 1, then the end message.
    const double durations[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double duration : durations) {
        SCOPED_TRACE(duration);
        ScopedManualScheduler s;
        Recorder d;
        CollapseAnimation a(&d);
        a.setDuration(duration);
        EXPECT_EQ(a.duration(), 0.0);
        a.startAnimation();
        EXPECT_TRUE(d.reports.empty()) << "never inside startAnimation";
        // Runs what is queued without moving the clock, so such a run needs no frame time to pass.
        s->runPending();
        ASSERT_EQ(d.values(), std::vector<double>{1.0});
        EXPECT_TRUE(d.ended());
        EXPECT_FALSE(a.isAnimating());
    }
}

TEST(ProgressAnimationRun, ClearedOrMissingDelegateRunsSilentlyToItsEnd) {
    ScopedManualScheduler s;
    {
        // Cleared mid-run: the reports stop, the run goes on to its end.
        Recorder d;
        CollapseAnimation a(&d);
        a.setDuration(0.5);
        a.startAnimation();
        for (int i = 0; i < 10; ++i) s->advance(kFrame);
        const size_t before = d.reports.size();
        ASSERT_GT(before, 0u);
        // After 10 of about 30 frames p is near a third. Clearing the delegate silences the run
        // but does not stop it, so the progress must still reach 1.
        a.setDelegate(nullptr);
        EXPECT_EQ(a.delegate(), nullptr);
        EXPECT_TRUE(a.isAnimating());
        runFrames(s, a);
        EXPECT_FALSE(a.isAnimating());
        EXPECT_EQ(a.currentProgress(), 1.0f);
        EXPECT_EQ(d.reports.size(), before);
    }
    {
        // A delegate without progress messages still hears the end.
        EndOnly d;
        ShrinkAnimation a(&d);
        a.setDuration(0.1);
        a.startAnimation();
        runFrames(s, a);
        EXPECT_TRUE(d.ended);
    }
}

TEST(ProgressAnimationRun, DestroyedDelegateIsForgotten) {
    ScopedManualScheduler s;
    CollapseAnimation a;
    {
        // Declared inside the block, so it dies while the animation is still running. Nothing here
        // clears the pointer by hand; the delegate's destruction has to do it, as delegate() shows
        // afterwards.
        Recorder d;
        a.setDelegate(&d);
        a.setDuration(0.2);
        a.startAnimation();
        s->advance(kFrame);
        EXPECT_FALSE(d.reports.empty());
    }
    EXPECT_EQ(a.delegate(), nullptr);
    runFrames(s, a); // would reach freed memory if the delegate were kept
    EXPECT_FALSE(a.isAnimating());
}

TEST(ProgressAnimationRun, StopHoldsTheProgressAndStartContinues) {
    ScopedManualScheduler s;
    Recorder d;
    CollapseAnimation a(&d);
    a.setDuration(1.0);
    a.startAnimation();
    for (int i = 0; i < 30; ++i) s->advance(kFrame);
    a.stopAnimation();
    const float held = a.currentProgress();
    EXPECT_NEAR(held, 0.5f, 0.02f);
    const size_t before = d.reports.size();
    // Longer than the whole duration, so time spent stopped would show if it counted.
    s->advance(5.0);
    EXPECT_EQ(d.reports.size(), before) << "a stopped animation reports nothing";
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(a.currentProgress(), held);

    // Restarting continues where it stood, not from the beginning.
    a.startAnimation();
    s->advance(kFrame);
    ASSERT_GT(d.reports.size(), before);
    // The held 0.5 shapes to about 0.25 and the next frame, 31/60, to about 0.267. A run begun
    // anew would report about 0.0003 here.
    EXPECT_GT(d.reports[before].value, CollapseAnimation::shapedProgress(held));
    runFrames(s, a);
    EXPECT_TRUE(d.ended());
    const double total = double(d.values().size());
    // Both parts together make about 60 reports, as the second run takes just the remaining half
    // second. A full second again would give about 90.
    EXPECT_NEAR(total, 60.0, 2.0);

    // After the end a new start runs the whole way again.
    d.reports.clear();
    a.startAnimation();
    s->advance(kFrame);
    ASSERT_FALSE(d.reports.empty());
    EXPECT_LT(d.reports.front().value, 0.01);
    a.startAnimation(); // already running: nothing changes
    runFrames(s, a);
    EXPECT_EQ(d.endings(), 1);
}

TEST(ProgressAnimationRun, DelegateMayStopOrReplaceDuringItsReports) {
    ScopedManualScheduler s;
    Recorder d;
    auto first = std::make_shared<CollapseAnimation>(&d);
    std::shared_ptr<CollapseAnimation> second;
    first->setDuration(0.3);
    // At the fifth report the delegate disowns the running animation and
    // starts another, dropping its only reference to the first.
    d.onProgress = [&](ProgressAnimation* a, double) {
        if (a == first.get() && d.reports.size() == 5) {
            first->setDelegate(nullptr);
            // The animation is in the middle of delivering this very report, so it has to outlive
            // its last outside reference until the call returns. The expiry check further down
            // shows that it is freed afterwards.
            first.reset();
            second = std::make_shared<CollapseAnimation>(&d);
            second->setDuration(0.1);
            second->startAnimation();
        }
    };
    first->startAnimation();
    std::weak_ptr<CollapseAnimation> weakFirst = first;
    // One second covers the rest of the first run's 0.3 seconds and the whole 0.1 of the second,
    // so a stray report from the first would be caught below.
    for (int i = 0; i < 60; ++i) s->advance(kFrame);
    EXPECT_TRUE(d.ended());
    EXPECT_EQ(d.reports.back().animation, second.get());
    for (size_t i = 5; i < d.reports.size(); ++i) EXPECT_EQ(d.reports[i].animation, second.get()) << i;
    s->runPending();
    EXPECT_TRUE(weakFirst.expired());

    // Stopping from inside a report: no end message, nothing more.
    Recorder e;
    CollapseAnimation c(&e);
    c.setDuration(0.2);
    e.onProgress = [&](ProgressAnimation* a, double) { a->stopAnimation(); };
    c.startAnimation();
    // About 12 frames would fall due in this one advance; stopping at the first has to cancel the
    // others.
    s->advance(1.0);
    EXPECT_EQ(e.reports.size(), 1u);
    EXPECT_FALSE(c.isAnimating());
}

TEST(ProgressAnimationRun, RunningAnimationKeepsItselfAlive) {
    ScopedManualScheduler s;
    Recorder d;
    std::weak_ptr<CollapseAnimation> weak;
    {
        auto a = std::make_shared<CollapseAnimation>(&d);
        a->setDuration(0.2);
        a->startAnimation();
        weak = a;
    }
    ASSERT_FALSE(weak.expired()) << "alive while it runs, as the system's frame scheduling keeps it";
    for (int i = 0; i < 30; ++i) s->advance(kFrame);
    EXPECT_TRUE(d.ended());
    // Queued work is run before the check, since the last reference may be let go after the end
    // message and not inside it.
    s->runPending();
    EXPECT_TRUE(weak.expired()) << "released once it has ended";

    // Never started and not held: gone at once.
    {
        auto b = std::make_shared<ShrinkAnimation>(&d);
        weak.reset();
        std::weak_ptr<ShrinkAnimation> wb = b;
        b.reset();
        EXPECT_TRUE(wb.expired());
    }
}

TEST(ProgressAnimationRun, DestroyingARunningAnimationStopsItsFrames) {
    ScopedManualScheduler s;
    Recorder d;
    {
        // Lives on the stack, so no reference count can prolong it: its destruction has to cancel
        // the frames still to come, or the long advance below would reach a dead object. The
        // delegate outlives it and can tell that nothing arrived, not even an end message.
        CollapseAnimation a(&d);
        a.setDuration(1.0);
        a.startAnimation();
        s->advance(kFrame);
    }
    const size_t before = d.reports.size();
    s->advance(2.0);
    EXPECT_EQ(d.reports.size(), before);
    EXPECT_FALSE(d.ended());
}

TEST(ProgressAnimationRun, FrameRateSetsTheFrameSpacing) {
    // Rates of zero, below zero or NaN fall back to 60. The effective rate has its own field
    // because NaN is not equal to itself, so the getter could not be compared with the rate put
    // in.
    const struct {
        float rate;
        float effective;
    } cases[] = {{30.0f, 30.0f}, {0.0f, 60.0f}, {-5.0f, 60.0f}, {std::numeric_limits<float>::quiet_NaN(), 60.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ScopedManualScheduler s;
        Recorder d;
        CollapseAnimation a(&d);
        a.setFrameRate(c.rate);
        EXPECT_EQ(a.frameRate(), c.effective);
        a.setDuration(1.0);
        a.startAnimation();
        // One advance delivers each frame due within it: half a second gives about 15 reports at
        // rate 30 and about 30 at rate 60.
        s->advance(0.5);
        EXPECT_NEAR(double(d.values().size()), 0.5 * c.effective, 1.0);
        a.stopAnimation();
    }
}

TEST(ProgressAnimationThreads, CollapseReportsReachTheMainThread) {
    ScopedManualScheduler s;
    Recorder d;
    CollapseAnimation a(&d);
    std::thread worker([&] { a.setCurrentProgress(0.5f); });
    // The join puts the worker's call before the read below, so the list is read without a race
    // and its being empty means that the report still waits in the main thread's queue.
    worker.join();
    EXPECT_TRUE(d.reports.empty()) << "queued, not delivered on the worker";
    QCoreApplication::processEvents();
    ASSERT_EQ(d.values(), std::vector<double>{0.25});
    EXPECT_EQ(d.threads.front(), QCoreApplication::instance()->thread());

    // On the main thread the report is immediate.
    a.setCurrentProgress(0.75f);
    EXPECT_EQ(d.values().back(), 0.5625);
}

TEST(ProgressAnimationAccessors, PointsAndFlagsAreStored) {
    CollapseAnimation c;
    // The defaults are read before any setter has run.
    EXPECT_FALSE(c.avoidMakingKeyWindow());
    EXPECT_FALSE(c.isAnimating());
    EXPECT_EQ(c.frameRate(), 60.0f);
    c.setStartPoint({1.5, -2});
    c.setEndPoint({300, 40});
    c.setIsCollapse(true);
    c.setAvoidMakingKeyWindow(true);
    EXPECT_EQ(c.startPoint(), (platform::Point{1.5, -2}));
    EXPECT_EQ(c.endPoint(), (platform::Point{300, 40}));
    EXPECT_TRUE(c.isCollapse());
    EXPECT_TRUE(c.avoidMakingKeyWindow());
    ShrinkAnimation r;
    r.setStartPoint({10, 20});
    r.setEndPoint({10, 0});
    EXPECT_EQ(r.startPoint(), (platform::Point{10, 20}));
    EXPECT_EQ(r.endPoint(), (platform::Point{10, 0}));
}

} // namespace
