/*
 * Turns raw X11 motion events into a moved() signal. Without XCB support, on another platform or
 * when the input cannot be opened, raw_ stays null and isAvailable() answers false.
 */
#include "platform/PointerMotionMonitor.h"

#include <QGuiApplication>

#include <utility>

#ifdef QUIVER_HAVE_XCB
#include "platform/x11/RawInput.h"
#endif

namespace platform {

#ifdef QUIVER_HAVE_XCB
struct PointerMotionMonitor::Raw {
    x11::RawInput input;
    bool moved = false;
};
#else
struct PointerMotionMonitor::Raw {};
#endif

PointerMotionMonitor::PointerMotionMonitor(QObject* parent) : QObject(parent) {
#ifdef QUIVER_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto raw = std::make_unique<Raw>();
    if (!raw->input.open(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION)) return;
    Raw* r = raw.get();
    // The first callback only notes a motion; the second clears the note and emits once for
    // however many were noted.
    r->input.listen(
        this, [r](uint16_t type, const xcb_generic_event_t*) { r->moved = r->moved || type == XCB_INPUT_RAW_MOTION; },
        [this, r] {
            if (std::exchange(r->moved, false)) emit moved();
        });
    raw_ = std::move(raw);
#endif
}

PointerMotionMonitor::~PointerMotionMonitor() = default;

bool PointerMotionMonitor::isAvailable() const { return raw_ != nullptr; }

} // namespace platform
