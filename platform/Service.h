#pragma once
// One pattern for every process-wide service the program reaches through a
// global: an abstract interface that declares QUIVER_SERVICE(Interface) in its
// body and QUIVER_DEFINE_SERVICE(Interface, production) in its .cpp. That gives
//
//   static Interface& instance();              the installed one, else production's
//   static void setInstance(Interface* s);     installs s (not owned); nullptr restores production
//   static Interface* installedInstance();     what is installed now (nullptr: production)
//
// Production code calls Interface::instance() and nothing else. The composition
// root (app/AppWiring.cpp) installs the services only it can build; tests
// install a fake for one scope and get the previous one back at its end:
//
//   FakeClock clock;
//   platform::ScopedInstance<platform::Scheduler> useClock(clock);
//
// Installing and reading are atomic, but a service is used on the main thread
// unless its interface says otherwise.
#include <atomic>
#include <utility>

#define QUIVER_SERVICE(Interface)                    \
public:                                              \
    static Interface& instance();                    \
    static void setInstance(Interface* service);     \
    static Interface* installedInstance();           \
                                                     \
private:                                             \
    static std::atomic<Interface*>& installedSlot(); \
                                                     \
public:

// `production` is an expression giving the production instance's reference; it
// is evaluated each time no instance is installed (use a function-local static).
#define QUIVER_DEFINE_SERVICE(Interface, production)    \
    QUIVER_DEFINE_SERVICE_LOOKUP(Interface, production) \
    void Interface::setInstance(Interface* service) { installedSlot().store(service); }

// As QUIVER_DEFINE_SERVICE, for a service whose users must hear of a change of
// the instance in use: `replaced` is called as replaced(before, after) after
// setInstance() put another instance in use (installing, or restoring
// production), on the thread that called setInstance().
#define QUIVER_DEFINE_OBSERVED_SERVICE(Interface, production, replaced) \
    QUIVER_DEFINE_SERVICE_LOOKUP(Interface, production)                 \
    void Interface::setInstance(Interface* service) {                   \
        Interface& before = instance();                                 \
        installedSlot().store(service);                                 \
        Interface& after = instance();                                  \
        if (&before != &after) (replaced)(before, after);               \
    }

// The part both definitions share.
#define QUIVER_DEFINE_SERVICE_LOOKUP(Interface, production) \
    std::atomic<Interface*>& Interface::installedSlot() {   \
        static std::atomic<Interface*> slot{nullptr};       \
        return slot;                                        \
    }                                                       \
    Interface& Interface::instance() {                      \
        Interface* s = installedSlot().load();              \
        return s ? *s : (production);                       \
    }                                                       \
    Interface* Interface::installedInstance() { return installedSlot().load(); }

namespace platform {

// Installs a service for the lifetime of the object, then puts back whatever
// was installed before (scopes nest).
template <class Interface>
class ScopedInstance {
public:
    explicit ScopedInstance(Interface& service) : previous_(Interface::installedInstance()) {
        Interface::setInstance(&service);
    }
    ~ScopedInstance() { Interface::setInstance(previous_); }
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

private:
    Interface* previous_;
};

// Owns a fake of type Fake and installs it as Interface for its lifetime.
template <class Interface, class Fake>
class ScopedFake {
public:
    template <class... Args>
    explicit ScopedFake(Args&&... args) : fake_(std::forward<Args>(args)...), use_(fake_) {}
    Fake* operator->() { return &fake_; }
    Fake& get() { return fake_; }

private:
    Fake fake_;
    ScopedInstance<Interface> use_;
};

} // namespace platform
