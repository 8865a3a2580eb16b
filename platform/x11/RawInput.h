#pragma once

// The XInput 2 raw events of the root window (key and button presses, pointer
// motion anywhere on the desktop), read on an X connection of its own so that
// Qt's own selection of XInput events stays as Qt made it. The platform
// library's monitors read them; only the event types are looked at.
//
// Main thread only: the events are read from the event loop.

#include "platform/x11/Xcb.h"

#include <QObject>
#include <QSocketNotifier>

#include <xcb/xinput.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace platform::x11 {

class RawInput {
public:
    RawInput() = default;
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;
    ~RawInput() {
        notifier_.reset();
        if (c_) xcb_disconnect(c_);
    }

    // Connects and selects the raw events of mask (XCB_INPUT_XI_EVENT_MASK_RAW_…)
    // of every master device on the root; false where the server has no
    // XInput 2.0 or refuses.
    bool open(uint32_t mask) {
        c_ = xcb_connect(nullptr, nullptr);
        if (!c_ || xcb_connection_has_error(c_)) return false;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_input_id);
        if (!ext || !ext->present) return false;
        opcode_ = ext->major_opcode;
        xcb_input_xi_query_version_reply_t* version =
            xcb_input_xi_query_version_reply(c_, xcb_input_xi_query_version(c_, 2, 0), nullptr);
        const bool xi2 = version && version->major_version >= 2;
        std::free(version);
        if (!xi2) return false;
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
        xcb_generic_error_t* error = xcb_request_check(c_, xcb_input_xi_select_events_checked(c_, rootWindow(c_), 1,
                                                                                              &selection.head));
        std::free(error);
        return error == nullptr;
    }

    // From the event loop: each raw event that arrived (its XInput event
    // type and the event), then batchEnded once they are read. Stops when
    // the connection breaks.
    void listen(QObject* context, std::function<void(uint16_t type, const xcb_generic_event_t* event)> onEvent,
                std::function<void()> batchEnded) {
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, context, [this, onEvent, batchEnded] {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
                if ((ev->response_type & 0x7f) == XCB_GE_GENERIC) {
                    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
                    if (ge->extension == opcode_) onEvent(ge->event_type, ev);
                }
                std::free(ev);
            }
            if (xcb_connection_has_error(c_)) notifier_->setEnabled(false);
            batchEnded();
        });
    }

private:
    xcb_connection_t* c_ = nullptr;
    uint8_t opcode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace platform::x11
