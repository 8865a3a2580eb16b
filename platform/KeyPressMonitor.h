#pragma once
// Tells that a key, or a pointer button, was pressed anywhere on the desktop,
// in this program or in another one. On X11 it reads the XInput 2 raw events
// of the root window on an X connection of its own; elsewhere (offscreen, a
// server without XInput 2.0) only the presses that reach this program count.
//
// Only the fact is reported: no key code or button is kept, passed on or
// logged. A wheel turn is not a button press.
//
// Main thread only; the signals come from the event loop.
#include <QObject>
#include <memory>

namespace platform {

class KeyPressMonitor : public QObject {
    Q_OBJECT
public:
    explicit KeyPressMonitor(QObject* parent = nullptr);
    ~KeyPressMonitor() override;

    // Whether presses in other programs reach it.
    bool watchesDesktop() const;

signals:
    void keyPressed();
    void buttonPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Raw;
    std::unique_ptr<Raw> raw_;
};

} // namespace platform
