#pragma once
// Tells that the pointer moved, anywhere on the desktop, even over windows
// that let the pointer through. On X11 it reads the XInput 2 raw motion of
// the root window on an X connection of its own, for as long as it lives;
// elsewhere (offscreen, a server without XInput 2.0) it is unavailable and
// the caller looks at the pointer itself.
//
// Only the fact is reported: no position is kept or passed on. Every motion
// wakes the program, so a monitor lives only while something waits for one.
//
// Main thread only; the signal comes from the event loop, once for the
// motions read together.
#include <QObject>
#include <memory>

namespace platform {

class PointerMotionMonitor : public QObject {
    Q_OBJECT
public:
    explicit PointerMotionMonitor(QObject* parent = nullptr);
    ~PointerMotionMonitor() override;

    bool isAvailable() const;

signals:
    void moved();

private:
    struct Raw;
    std::unique_ptr<Raw> raw_;
};

} // namespace platform
