#include "platform/KeyPressMonitor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

#ifdef QUIVER_HAVE_XCB
#include "platform/x11/Xcb.h"

#include <xcb/xinput.h>
#endif

namespace platform {

#ifdef QUIVER_HAVE_XCB
// The raw events of the root window, on a connection of our own so that Qt's
// own selection of XInput events stays as Qt made it.
struct KeyPressMonitor::Raw {
    xcb_connection_t* c = nullptr;
    uint8_t opcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Raw() {
        notifier.reset();
        if (c) xcb_disconnect(c);
    }

    bool open() {
        c = xcb_connect(nullptr, nullptr);
        if (!c || xcb_connection_has_error(c)) return false;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
        if (!ext || !ext->present) return false;
        opcode = ext->major_opcode;
        xcb_input_xi_query_version_reply_t* version =
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr);
        const bool xi2 = version && version->major_version >= 2;
        free(version);
        if (!xi2) return false;
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        xcb_generic_error_t* error = xcb_request_check(c, xcb_input_xi_select_events_checked(c, x11::rootWindow(c), 1,
                                                                                             &selection.head));
        if (error) {
            free(error);
            return false;
        }
        return true;
    }

    // What arrived since the last look: whether a key, a button was pressed.
    std::pair<bool, bool> drain() {
        bool key = false, button = false;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
            if ((ev->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
                if (ge->extension == opcode) {
                    if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                        key = true;
                    } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                        // Buttons 4 to 7 are the wheel.
                        const auto* b = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev);
                        if (b->detail < 4 || b->detail > 7) button = true;
                    }
                }
            }
            free(ev);
        }
        return {key, button};
    }
};
#else
struct KeyPressMonitor::Raw {};
#endif

KeyPressMonitor::KeyPressMonitor(QObject* parent) : QObject(parent) {
#ifdef QUIVER_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto raw = std::make_unique<Raw>();
        if (raw->open()) {
            raw->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(raw->c), QSocketNotifier::Read);
            Raw* r = raw.get();
            connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, r] {
                const auto [key, button] = r->drain();
                if (xcb_connection_has_error(r->c)) r->notifier->setEnabled(false);
                if (key) emit keyPressed();
                if (button) emit buttonPressed();
            });
            raw_ = std::move(raw);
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
    return false;
}

} // namespace platform
