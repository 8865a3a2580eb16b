#pragma once
// Every timer, delayed step and animation clock of the program goes through the
// scheduler. Steps run on the main thread and are bound to a context object: a
// step whose context has been destroyed never runs. Production uses Qt timers;
// tests install a ManualScheduler and advance time themselves.
#include "platform/Service.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

using TimerId = std::uint64_t; // 0 is never a valid id

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // The scheduler in use: a QtScheduler unless a test installed another.
    QUIVER_SERVICE(Scheduler)

    // Seconds on a monotonic clock.
    virtual double now() const = 0;
    // The wall-clock date and time, in UTC (dates that are stored or shown).
    virtual QDateTime currentDateTime() const = 0;
    // Runs fn once after the delay (0 means: from the event loop, not now).
    virtual TimerId after(double seconds, QObject* context, std::function<void()> fn) = 0;
    // Runs fn every interval until cancelled or the context dies.
    virtual TimerId repeating(double interval, QObject* context, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;
};

// Fire-and-forget helpers on the scheduler in use.
inline TimerId runAfter(double seconds, QObject* context, std::function<void()> fn) {
    return Scheduler::instance().after(seconds, context, std::move(fn));
}
inline double monotonicNow() { return Scheduler::instance().now(); }

// A timer handle that cancels its timer when it is destroyed or restarted.
class Timer {
public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    void startOnce(double seconds, QObject* context, std::function<void()> fn);
    void startRepeating(double interval, QObject* context, std::function<void()> fn);
    void stop();
    bool isActive() const;

private:
    TimerId id_ = 0;
};

// A scheduler for tests: time stands still until advance() moves it. The
// wall clock starts at startDate() and moves with advance().
class ManualScheduler : public Scheduler {
public:
    // 2026-12-17 19:12:00.123 UTC.
    static QDateTime startDate();

    ManualScheduler();
    ~ManualScheduler() override;
    double now() const override { return now_; }
    QDateTime currentDateTime() const override;
    // Sets the wall clock to the date (taken as UTC from then on); advance()
    // moves it on from there. The monotonic clock is left alone.
    void setCurrentDateTime(const QDateTime& date);
    TimerId after(double seconds, QObject* context, std::function<void()> fn) override;
    TimerId repeating(double interval, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

    // Moves time forward, running every due step in time order (steps scheduled
    // by steps run too when they fall due within the advance).
    void advance(double seconds);
    // Runs the steps that are due now (delay 0).
    void runPending() { advance(0); }
    // Runs only the next step that is due now; false when none is.
    bool runNextStep();
    std::size_t pendingCount() const;

private:
    struct Entry;
    bool runOneStepDueBy(double target);
    std::vector<std::unique_ptr<Entry>> entries_;
    double now_ = 1000.0;
    QDateTime dateAtMark_; // the wall clock when now_ was dateMark_
    double dateMark_ = now_;
    TimerId nextId_ = 1;
    std::uint64_t sequence_ = 0;
};

// Installs a ManualScheduler for the lifetime of the object.
using ScopedManualScheduler = ScopedFake<Scheduler, ManualScheduler>;

} // namespace platform
