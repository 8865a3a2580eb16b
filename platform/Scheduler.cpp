/*
 * Runs delayed and repeating steps: in production on one QTimer per step, in tests on a clock that
 * moves only when it is advanced. Timer holds just an id and hands it to whichever scheduler is in
 * use at the time of the call, which is why both kinds draw their ids from one counter.
 * QtScheduler guards its map with a mutex, so steps may be scheduled and cancelled from other
 * threads, while the steps themselves run on the application's thread. ManualScheduler has no lock
 * and belongs to one thread.
 */
#include "platform/Scheduler.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace platform {
namespace {

// Ids are unique across every scheduler of the process, so a Timer that
// outlives the scheduler it started on never cancels another's step.
TimerId nextTimerId() {
    // Starts at 1 because 0 stands for no timer in Timer and for a refused empty function in
    // after().
    static std::atomic<TimerId> next{1};
    return next.fetch_add(1);
}

// Shortest interval of a repeating step, so that a zero interval cannot spin.
constexpr double kMinimumRepeatInterval = 0.001;

// Negative, NaN and infinite delays all become 0, so an infinite delay means as soon as possible,
// not never.
double sanitizedDelay(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0; }

// Rounds up so that a step does not come early: 0.0104 s gives 11 ms. The small subtraction
// absorbs floating-point error: 0.1 + 0.2 s comes out a hair above 300 ms and must stay 300, not
// become 301. Delays beyond the int range are cut to its maximum, about 24.8 days.
int toMilliseconds(double seconds) {
    const double ms = std::ceil(sanitizedDelay(seconds) * 1000.0 - 1e-6);
    if (ms >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return ms > 0 ? int(ms) : 0;
}

// Production scheduler: one QTimer per step, living on the application's thread.
class QtScheduler final : public Scheduler {
public:
    double now() const override {
        // The clock starts at the first call, so the values mean something only as differences.
        static const QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return double(clock.nsecsElapsed()) / 1e9;
    }

    QDateTime currentDateTime() const override { return QDateTime::currentDateTimeUtc(); }

    TimerId after(double seconds, QObject* context, std::function<void()> fn) override {
        return start(toMilliseconds(seconds), false, context, std::move(fn));
    }

    TimerId repeating(double interval, QObject* context, std::function<void()> fn) override {
        // The outer max is still needed: a NaN interval passes through the inner one, and
        // toMilliseconds turns NaN or infinity into 0.
        return start(std::max(1, toMilliseconds(std::max(interval, kMinimumRepeatInterval))), true, context,
                     std::move(fn));
    }

    void cancel(TimerId id) override {
        QTimer* timer = nullptr;
        {
            QMutexLocker lock(&mutex_);
            auto it = timers_.find(id);
            // An unknown, finished or already cancelled id ends here. Erasing under the lock lets
            // a single caller get hold of the timer, so it is deleted once.
            if (it == timers_.end()) return;
            timer = it->second.timer;
            timers_.erase(it);
        }
        // The step being run may be the one cancelled: delete the timer later.
        if (timer->thread() == QThread::currentThread()) {
            timer->stop();
            timer->deleteLater();
        } else {
            // A QTimer may be stopped only from its own thread. Should it fire before this call
            // arrives, its handler finds no map entry and does not run the step.
            QMetaObject::invokeMethod(
                timer,
                [timer] {
                    timer->stop();
                    timer->deleteLater();
                },
                Qt::QueuedConnection);
        }
    }

    bool isActive(TimerId id) const override {
        QMutexLocker lock(&mutex_);
        auto it = timers_.find(id);
        return it != timers_.end() && (!it->second.hadContext || it->second.context);
    }

private:
    struct Slot {
        QTimer* timer = nullptr;
        QPointer<QObject> context;
        // A null QPointer alone cannot tell a step made without a context, which may run, from one
        // whose context has died, which may not.
        bool hadContext = false;
    };

    TimerId start(int ms, bool repeat, QObject* context, std::function<void()> fn) {
        if (!fn) return 0;
        const TimerId id = nextTimerId();
        // Has no parent, which moveToThread requires; cancel() is what deletes it, after one-shot
        // steps too.
        auto* timer = new QTimer;
        timer->setSingleShot(!repeat);
        timer->setInterval(ms);
        // Coarse timers may be off by about 5 percent, which is 100 ms at 2 seconds; shorter
        // delays ask for precision.
        timer->setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
        {
            QMutexLocker lock(&mutex_);
            // Entered before the timer starts, since the timeout handler runs only steps it finds
            // in the map.
            timers_[id] = Slot{timer, QPointer<QObject>(context), context != nullptr};
        }
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeat, fn = std::move(fn)] {
            bool run = false;
            {
                QMutexLocker lock(&mutex_);
                auto it = timers_.find(id);
                if (it != timers_.end()) run = !it->second.hadContext || it->second.context;
            }
            // A one-shot step is taken out before it runs, so inside fn it is already inactive and
            // its Timer can be started again. deleteLater keeps the timer, and with it the
            // connection that owns fn, alive until the step has returned.
            if (!run || !repeat) cancel(id);
            if (run) fn();
        });
        // A step dies with its context, without waiting for its time.
        if (context) QObject::connect(context, &QObject::destroyed, timer, [this, id] { cancel(id); });
        QThread* home = QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                     : QThread::currentThread();
        if (home == QThread::currentThread()) {
            timer->start();
        } else {
            // Timers need the event loop of the thread they live in and must be started there, so
            // the start is queued behind the move.
            timer->moveToThread(home);
            QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        }
        return id;
    }

    // Guards timers_. It is not recursive and must not be held while a step runs, because steps
    // may call after() or cancel().
    mutable QMutex mutex_;
    std::unordered_map<TimerId, Slot> timers_;
};

// The Qt scheduler lives as long as the process (its timers may still be
// pending when static objects are destroyed).
QtScheduler& qtScheduler() {
    static QtScheduler* s = new QtScheduler;
    return *s;
}

} // namespace

QUIVER_DEFINE_SERVICE(Scheduler, qtScheduler())

// ---- Timer

void Timer::startOnce(double seconds, QObject* context, std::function<void()> fn) {
    // A Timer has at most one step: the earlier one is cancelled even if the new function is empty
    // and the new id is 0.
    stop();
    id_ = Scheduler::instance().after(seconds, context, std::move(fn));
}

void Timer::startRepeating(double interval, QObject* context, std::function<void()> fn) {
    stop();
    id_ = Scheduler::instance().repeating(interval, context, std::move(fn));
}

void Timer::stop() {
    if (id_ == 0) return;
    Scheduler::instance().cancel(id_);
    id_ = 0;
}

// id_ stays set after a one-shot step has run, so the scheduler has to be asked; stop() with such
// an old id does nothing.
bool Timer::isActive() const { return id_ != 0 && Scheduler::instance().isActive(id_); }

// ---- ManualScheduler

struct ManualScheduler::Entry {
    TimerId id = 0;
    double due = 0;
    double interval = 0; // 0: runs once
    // Breaks ties between steps due at the same time: the one scheduled first runs first.
    std::uint64_t sequence = 0;
    QPointer<QObject> context;
    bool hadContext = false;
    std::function<void()> fn;

    bool contextAlive() const { return !hadContext || context; }
};

QDateTime ManualScheduler::startDate() {
    return QDateTime(QDate(2026, 12, 17), QTime(19, 12, 0, 123), QTimeZone::utc()).toUTC();
}

ManualScheduler::ManualScheduler() : dateAtMark_(startDate()) {}
ManualScheduler::~ManualScheduler() = default;

QDateTime ManualScheduler::currentDateTime() const {
    // Counted from the mark each time, so rounding to milliseconds does not add up. After
    // advance(1.5) from the start, now_ is 1001.5 and the mark 1000, which adds 1500 ms:
    // 19:12:01.623.
    return dateAtMark_.addMSecs(std::llround((now_ - dateMark_) * 1000.0));
}

void ManualScheduler::setCurrentDateTime(const QDateTime& date) {
    dateAtMark_ = date.toUTC();
    // Moves together with the date; otherwise the time that passed before the call would be added
    // to the new date.
    dateMark_ = now_;
}

TimerId ManualScheduler::after(double seconds, QObject* context, std::function<void()> fn) {
    if (!fn) return 0;
    auto e = std::make_unique<Entry>();
    e->id = nextTimerId();
    e->due = now_ + sanitizedDelay(seconds);
    e->sequence = ++sequence_;
    e->context = context;
    e->hadContext = context != nullptr;
    e->fn = std::move(fn);
    const TimerId id = e->id;
    nextId_ = id + 1;
    entries_.push_back(std::move(e));
    return id;
}

TimerId ManualScheduler::repeating(double interval, QObject* context, std::function<void()> fn) {
    const double every = std::max(sanitizedDelay(interval), kMinimumRepeatInterval);
    const TimerId id = after(every, context, std::move(fn));
    // An empty fn gives id 0, which matches no entry.
    for (auto& e : entries_)
        if (e->id == id) e->interval = every;
    return id;
}

// Erasing destroys the entry with its function, so runOneStepDueBy takes fn out before a step can
// be cancelled.
void ManualScheduler::cancel(TimerId id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if ((*it)->id == id) {
            entries_.erase(it);
            return;
        }
    }
}

bool ManualScheduler::isActive(TimerId id) const {
    for (const auto& e : entries_)
        if (e->id == id) return e->contextAlive();
    return false;
}

std::size_t ManualScheduler::pendingCount() const {
    std::size_t n = 0;
    for (const auto& e : entries_)
        if (e->contextAlive()) ++n;
    return n;
}

// Runs the earliest step due up to target, with the clock set to the step's own due time, and
// answers false when there is none.
bool ManualScheduler::runOneStepDueBy(double target) {
    // Drop the steps whose context has died.
    std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return !e->contextAlive(); });
    Entry* next = nullptr;
    for (const auto& e : entries_)
        if (e->due <= target && (!next || e->due < next->due || (e->due == next->due && e->sequence < next->sequence)))
            next = e.get();
    if (!next) return false;
    if (next->due > now_) now_ = next->due;
    std::function<void()> fn;
    if (next->interval > 0) {
        // Counted from the planned time, not from now_, so repeats do not drift: an interval of
        // 0.25 runs four times in advance(1). The new sequence number puts the step behind others
        // already waiting for the same time. Both are set before fn runs, as next may be gone
        // afterwards.
        next->due += next->interval;
        next->sequence = ++sequence_;
        fn = next->fn; // the step may cancel itself while it runs
    } else {
        fn = std::move(next->fn);
        cancel(next->id);
    }
    fn();
    return true;
}

bool ManualScheduler::runNextStep() { return runOneStepDueBy(now_); }

void ManualScheduler::advance(double seconds) {
    // Fixed before any step runs. With now_ at 1000, advance(1) runs a step due at 1000.4 and the
    // one it schedules 0.4 later, at 1000.8; a third, at 1001.2, waits.
    const double target = now_ + sanitizedDelay(seconds);
    // A step that keeps scheduling itself with no delay would never let time
    // move on; stop after this many steps in one advance.
    constexpr std::size_t kMaxSteps = 10'000'000;
    std::size_t steps = 0;
    while (runOneStepDueBy(target)) {
        if (++steps > kMaxSteps) {
            logLine(
                QStringLiteral("** ManualScheduler: more than %1 steps in one advance; stopping ***").arg(kMaxSteps));
            // Steps left over stay scheduled, and the clock still moves to target.
            break;
        }
    }
    // A step may itself have called advance() and taken the clock past target; time must not go
    // back.
    if (target > now_) now_ = target;
}

} // namespace platform
