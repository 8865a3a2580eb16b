/*
 * Reports presses by one of two routes, chosen once in the constructor: raw X input when it can be
 * opened, otherwise an event filter on the application. A set raw_ marks the first route, and
 * watchesDesktop and the destructor go by it.
 */
#include "platform/KeyPressMonitor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <utility>

#ifdef QUIVER_HAVE_XCB
#include "platform/x11/RawInput.h"
#endif

namespace platform {

#ifdef QUIVER_HAVE_XCB
struct KeyPressMonitor::Raw {
    x11::RawInput input;
    bool key = false, button = false;
};
#else
struct KeyPressMonitor::Raw {};
#endif

KeyPressMonitor::KeyPressMonitor(QObject* parent) : QObject(parent) {
#ifdef QUIVER_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto raw = std::make_unique<Raw>();
        if (raw->input.open(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS)) {
            // Moving the unique_ptr into raw_ later leaves the object where it is, so the pointer
            // the callbacks hold stays good.
            Raw* r = raw.get();
            r->input.listen(
                this,
                [r](uint16_t type, const xcb_generic_event_t* ev) {
                    if (type == XCB_INPUT_RAW_KEY_PRESS) {
                        r->key = true;
                    } else if (type == XCB_INPUT_RAW_BUTTON_PRESS) {
                        // Buttons 4 to 7 are the wheel.
                        const auto* b = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev);
                        if (b->detail < 4 || b->detail > 7) r->button = true;
                    }
                },
                [this, r] {
                    // The first callback only sets flags, so several key presses gathered before
                    // this runs give one signal. The flags are cleared before emitting, so a press
                    // noted while receivers run is kept for the next call.
                    const bool key = std::exchange(r->key, false), button = std::exchange(r->button, false);
                    if (key) emit keyPressed();
                    if (button) emit buttonPressed();
                });
            raw_ = std::move(raw);
            // Leaves out the event filter, which would report this program's own presses a second
            // time.
            return;
        }
    }
#endif
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyPressMonitor::~KeyPressMonitor() {
    if (!raw_)
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KeyPressMonitor::watchesDesktop() const { return raw_ != nullptr; }

bool KeyPressMonitor::eventFilter(QObject*, QEvent* event) {
    // A press passes several objects (window, widget, its parents): each
    // reports it, and the receivers take a second report as the first.
    if (event->type() == QEvent::KeyPress) emit keyPressed();
    else if (event->type() == QEvent::MouseButtonPress) emit buttonPressed();
    // Lets the event go on to its receiver; the monitor only watches.
    return false;
}

} // namespace platform
