/*
 * Checks the scheduler in two settings. In the first, a ManualScheduler has a clock that the test
 * moves with advance(), so due times, order, cancellation and context lifetime can be compared
 * exactly without waiting. ScopedManualScheduler installs such a scheduler as
 * Scheduler::instance(), which brings the free functions and platform::Timer under the same
 * control. In the second, Scheduler::instance() runs on the real event loop, and spinUntil() keeps
 * that loop turning until a condition holds or time runs out.
 */
#include "TestEnvironment.h"

#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using platform::ManualScheduler;
using platform::Scheduler;
using platform::ScopedManualScheduler;
using platform::TimerId;

namespace {

TEST(ManualScheduler, TimeStandsStillUntilAdvanced) {
    ManualScheduler s;
    const double t0 = s.now();
    bool ran = false;
    QObject context;
    s.after(1.0, &context, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(s.now(), t0);
    s.advance(0.999);
    EXPECT_FALSE(ran);
    // The step is due at t0 + 1.0, so it must wait at 0.999 and run when the second advance
    // completes the total.
    s.advance(0.001);
    EXPECT_TRUE(ran);
    EXPECT_DOUBLE_EQ(s.now(), t0 + 1.0);
}

TEST(ManualScheduler, ZeroDelayRunsOnlyWhenPending) {
    ManualScheduler s;
    QObject context;
    bool ran = false;
    s.after(0, &context, [&] { ran = true; });
    EXPECT_FALSE(ran); // never synchronously
    EXPECT_EQ(s.pendingCount(), 1u);
    s.runPending();
    EXPECT_TRUE(ran);
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(ManualScheduler, RunsDueStepsInTimeOrderThenSchedulingOrder) {
    ManualScheduler s;
    QObject context;
    std::string order;
    s.after(3, &context, [&] { order += 'c'; });
    s.after(1, &context, [&] { order += 'a'; });
    s.after(2, &context, [&] { order += 'b'; });
    s.after(2, &context, [&] { order += 'B'; });
    s.after(5, &context, [&] { order += 'x'; });
    // The due times are 3, 1, 2, 2 and 5. Sorting gives a, then the tie at 2 in scheduling order
    // (b before B), then c, while x waits for the next advance, which lands exactly on 5: a step
    // due at the end of the window still runs.
    s.advance(4);
    EXPECT_EQ(order, "abBc");
    s.advance(1);
    EXPECT_EQ(order, "abBcx");
}

TEST(ManualScheduler, StepsSeeTheirOwnTime) {
    ManualScheduler s;
    QObject context;
    const double t0 = s.now();
    std::vector<double> seen;
    s.after(2, &context, [&] { seen.push_back(s.now() - t0); });
    s.after(0.5, &context, [&] { seen.push_back(s.now() - t0); });
    // One advance covers both steps, yet each reads its own due time from now() and not the end of
    // the window. The clock still finishes at 10, where no step is due.
    s.advance(10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0], 0.5);
    EXPECT_DOUBLE_EQ(seen[1], 2.0);
    EXPECT_DOUBLE_EQ(s.now() - t0, 10.0);
}

TEST(ManualScheduler, StepsScheduledByStepsRunWithinTheWindow) {
    ManualScheduler s;
    QObject context;
    std::string order;
    // Delays given inside a step count from that step's own time, 1, and not from the end of the
    // window. So '0' is due at 1, 'h' at 1.5, '2' at 2 and 'L' at 6, which gives "10h2". Counted
    // from 3, '2' would be due at 5 and miss the first advance.
    s.after(1, &context, [&] {
        order += '1';
        s.after(1, &context, [&] { order += '2'; }); // due at 2: inside the window
        s.after(0, &context, [&] { order += '0'; }); // due now
        s.after(5, &context, [&] { order += 'L'; }); // due at 6: outside
    });
    s.after(1.5, &context, [&] { order += 'h'; });
    s.advance(3);
    EXPECT_EQ(order, "10h2");
    EXPECT_EQ(s.pendingCount(), 1u);
    s.advance(3);
    EXPECT_EQ(order, "10h2L");
}

TEST(ManualScheduler, StepOfADeadContextNeverRuns) {
    ManualScheduler s;
    bool ran = false;
    auto context = std::make_unique<QObject>();
    const TimerId id = s.after(1, context.get(), [&] { ran = true; });
    EXPECT_TRUE(s.isActive(id));
    // Destroying the context drops the step at once; the id is inactive and the count is zero
    // before any time passes.
    context.reset();
    EXPECT_FALSE(s.isActive(id));
    EXPECT_EQ(s.pendingCount(), 0u);
    s.advance(2);
    EXPECT_FALSE(ran);
}

TEST(ManualScheduler, ContextDestroyedByAnEarlierStep) {
    ManualScheduler s;
    QObject keeper;
    auto* doomed = new QObject;
    bool ran = false;
    // The step at 1 deletes the context of the step at 2 within a single advance, so steps already
    // inside the window must still be checked before they run. The deleting step belongs to
    // keeper, so its own context survives it.
    s.after(1, &keeper, [&] { delete doomed; });
    s.after(2, doomed, [&] { ran = true; });
    s.advance(3);
    EXPECT_FALSE(ran);
}

TEST(ManualScheduler, StepWithoutContextRuns) {
    ManualScheduler s;
    bool ran = false;
    // A null context ties the step to no lifetime; it must not be mistaken for a context that has
    // died.
    s.after(1, nullptr, [&] { ran = true; });
    s.advance(1);
    EXPECT_TRUE(ran);
}

TEST(ManualScheduler, CancelAndIsActive) {
    ManualScheduler s;
    QObject context;
    bool ran = false;
    const TimerId id = s.after(1, &context, [&] { ran = true; });
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(s.isActive(id));
    s.cancel(id);
    EXPECT_FALSE(s.isActive(id));
    s.advance(2);
    EXPECT_FALSE(ran);
    s.cancel(id);    // twice is harmless
    s.cancel(12345); // unknown too
    // A finished step is no longer active.
    const TimerId once = s.after(1, &context, [] {});
    s.advance(1);
    EXPECT_FALSE(s.isActive(once));
}

TEST(ManualScheduler, RepeatingTimers) {
    ManualScheduler s;
    QObject context;
    const double t0 = s.now();
    std::vector<double> ticks;
    const TimerId id = s.repeating(0.25, &context, [&] { ticks.push_back(s.now() - t0); });
    // Ticks fall at 0.25, 0.5, 0.75 and 1.0. The next is due at 1.25, a period after the last tick
    // and not after the end of the advance; counted from 1.1 it would be 1.35 and the fifth tick
    // below would be missing.
    s.advance(1.1);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(ticks[0], 0.25);
    EXPECT_DOUBLE_EQ(ticks[3], 1.0);
    EXPECT_TRUE(s.isActive(id));
    s.advance(0.15); // 1.25
    EXPECT_EQ(ticks.size(), 5u);
    s.cancel(id);
    s.advance(10);
    EXPECT_EQ(ticks.size(), 5u);
}

TEST(ManualScheduler, RepeatingTimerCancelsItselfAndInterleaves) {
    ManualScheduler s;
    QObject context;
    std::string order;
    int count = 0;
    TimerId id = 0;
    // The callback captures id by reference because the id is assigned only when repeating()
    // returns; a copy would still hold 0 and cancel nothing. Cancelling from inside the third tick
    // must also stop the timer from being armed again: r at 1, o at 1.5, r at 2 and 3.
    id = s.repeating(1, &context, [&] {
        order += 'r';
        if (++count == 3) s.cancel(id);
    });
    s.after(1.5, &context, [&] { order += 'o'; });
    s.advance(10);
    EXPECT_EQ(order, "rorr");
    EXPECT_FALSE(s.isActive(id));
}

TEST(ManualScheduler, RepeatingTimerStopsWhenItsContextDies) {
    ManualScheduler s;
    auto context = std::make_unique<QObject>();
    int count = 0;
    s.repeating(1, context.get(), [&] {
        // The second tick destroys the timer's own context while the callback is running, so the
        // eight seconds left in the advance must bring no further tick.
        if (++count == 2) context.reset();
    });
    s.advance(10);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(ManualScheduler, ScopedInstallationAndHelpers) {
    Scheduler* before = &Scheduler::instance();
    {
        ScopedManualScheduler manual;
        EXPECT_EQ(&Scheduler::instance(), &manual.get());
        QObject context;
        bool ran = false;
        const double t0 = platform::monotonicNow();
        platform::runAfter(30, &context, [&] { ran = true; });
        manual->advance(30);
        EXPECT_TRUE(ran);
        EXPECT_DOUBLE_EQ(platform::monotonicNow() - t0, 30.0);
    }
    EXPECT_EQ(&Scheduler::instance(), before);
}

TEST(ManualScheduler, TheWallClockMovesWithManualTimeAndCanBeSet) {
    ManualScheduler s;
    const double t0 = s.now();
    const QDateTime start = s.currentDateTime();
    EXPECT_EQ(start, ManualScheduler::startDate());
    EXPECT_EQ(start.timeSpec(), Qt::UTC);
    s.advance(1.5);
    EXPECT_EQ(s.currentDateTime(), start.addMSecs(1500));
    // A date in another zone is kept as the same moment in UTC.
    const QDateTime set(QDate(2030, 6, 1), QTime(8, 0), QTimeZone(2 * 3600));
    // The zone is two hours ahead of UTC, so 08:00 there is 06:00 UTC. QDateTime compares moments,
    // so equality alone would not show the conversion; the time spec and time of day are checked
    // too.
    s.setCurrentDateTime(set);
    EXPECT_EQ(s.currentDateTime(), set);
    EXPECT_EQ(s.currentDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(s.currentDateTime().time(), QTime(6, 0));
    s.advance(60);
    EXPECT_EQ(s.currentDateTime(), set.addSecs(60));
    EXPECT_DOUBLE_EQ(s.now(), t0 + 1.5 + 60); // the monotonic clock is not set
}

TEST(TimerHelper, RestartReplacesAndDestructionCancels) {
    // Declared before the timer so that it outlives it: the timer's destructor then cancels on the
    // scheduler that holds the step.
    ScopedManualScheduler manual;
    QObject context;
    std::string order;
    {
        platform::Timer t;
        EXPECT_FALSE(t.isActive());
        t.startOnce(1, &context, [&] { order += 'a'; });
        EXPECT_TRUE(t.isActive());
        t.startOnce(2, &context, [&] { order += 'b'; }); // replaces the first
        // By 1.5 the replaced step, due at 1, would have run. The next advance reaches 2.5 and
        // passes b at 2; the repeating timer started there ticks at 3.5 and 4.5.
        manual->advance(1.5);
        EXPECT_EQ(order, "");
        manual->advance(1);
        EXPECT_EQ(order, "b");
        EXPECT_FALSE(t.isActive());
        t.startRepeating(1, &context, [&] { order += 'r'; });
        manual->advance(2);
        EXPECT_EQ(order, "brr");
        t.stop();
        EXPECT_FALSE(t.isActive());
        manual->advance(2);
        EXPECT_EQ(order, "brr");
        t.startOnce(1, &context, [&] { order += 'x'; });
    } // destroyed: cancelled
    manual->advance(5);
    EXPECT_EQ(order, "brr");
    EXPECT_EQ(manual->pendingCount(), 0u);
}

// The Qt scheduler, with a real event loop and short delays.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        // Each pass runs a nested event loop for about 2 ms so that timers can fire, then tests
        // the condition again. A condition that is constantly false turns this into a plain wait
        // that still delivers events.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

TEST(QtScheduler, ZeroDelayRunsFromTheEventLoop) {
    Scheduler& s = Scheduler::instance();
    QObject context;
    bool ran = false;
    const TimerId id = s.after(0, &context, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(s.isActive(id));
    EXPECT_TRUE(spinUntil([&] { return ran; }));
    EXPECT_FALSE(s.isActive(id));
}

TEST(QtScheduler, OrderAndContextDeath) {
    Scheduler& s = Scheduler::instance();
    QObject context;
    auto doomed = std::make_unique<QObject>();
    std::string order;
    s.after(0.03, &context, [&] { order += 'b'; });
    s.after(0.01, &context, [&] { order += 'a'; });
    const TimerId dead = s.after(0.0, doomed.get(), [&] { order += 'x'; });
    doomed.reset();
    EXPECT_FALSE(s.isActive(dead));
    // Waiting for the length and not for "ab" lets a wrong order or a stray x end the wait and
    // show up in the comparison.
    EXPECT_TRUE(spinUntil([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, "ab");
}

TEST(QtScheduler, RepeatingAndCancel) {
    Scheduler& s = Scheduler::instance();
    QObject context;
    int count = 0;
    TimerId id = 0;
    id = s.repeating(0.005, &context, [&] {
        if (++count == 3) s.cancel(id);
    });
    EXPECT_TRUE(spinUntil([&] { return count >= 3; }));
    EXPECT_FALSE(s.isActive(id));
    // 30 ms would hold about six more periods of 5 ms, enough for a timer that outlived its
    // cancellation to raise the count.
    spinUntil([] { return false; }, 30);
    EXPECT_EQ(count, 3);
}

TEST(QtScheduler, TheWallClockIsTheSystemsInUtc) {
    // An installed scheduler would answer with its own date instead of the system's.
    ASSERT_EQ(Scheduler::installedInstance(), nullptr);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = Scheduler::instance().currentDateTime();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(QtScheduler, TimerHelperAndMonotonicClock) {
    const double a = platform::monotonicNow();
    QObject context;
    bool ran = false;
    platform::Timer t;
    t.startOnce(0.01, &context, [&] { ran = true; });
    EXPECT_TRUE(t.isActive());
    EXPECT_TRUE(spinUntil([&] { return ran; }));
    const double b = platform::monotonicNow();
    // The lower bound leaves 1 ms of slack for a 10 ms timer that fires slightly early; the upper
    // one equals spinUntil()'s default timeout.
    EXPECT_GE(b - a, 0.009);
    EXPECT_LT(b - a, 3.0);
    // Destroying the handle cancels.
    bool late = false;
    {
        platform::Timer u;
        u.startOnce(0, &context, [&] { late = true; });
    }
    spinUntil([] { return false; }, 20);
    EXPECT_FALSE(late);
}

} // namespace
