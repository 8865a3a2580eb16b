// The root window's events Quiver asks for on X11: passive key grabs (the
// global shortcuts) and the property changes that tell whether another
// program's window is full screen. Both read Qt's own connection through a
// native event filter; without xcb nothing is grabbed or watched.
#include "platform/GlobalKeys.h"
#include "platform/Log.h"
#include "platform/PresentationOptions.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

#ifdef QUIVER_HAVE_XCB
#include "platform/x11/WindowSystem.h"
#include "platform/x11/Xcb.h"

#include <xcb/xcb_keysyms.h>
#endif

namespace platform {

bool GlobalKeys::isGrabbable(const KeyGrab& grab) {
    return grab.keyCode > 0 && (grab.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

namespace {

#ifdef QUIVER_HAVE_XCB

using x11::qtConnection;

// Adds the mask to what this client asks of the window (on, or takes it off),
// keeping the rest of what it asked (Qt selects events on the root and its
// own windows too). Answers the bits of mask that changed.
uint32_t changeEventMask(xcb_connection_t* c, xcb_window_t window, uint32_t mask, bool on) {
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window),
                                                                           nullptr);
    if (!a) return 0;
    const uint32_t before = a->your_event_mask;
    std::free(a);
    const uint32_t value = on ? before | mask : before & ~mask;
    if (value == before) return 0;
    // Checked: another client's window may be gone by now, which is no error of ours.
    xcb_generic_error_t* error = xcb_request_check(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK,
                                                                                           &value));
    std::free(error);
    return error ? 0 : value ^ before;
}

constexpr uint16_t kX11Shift = XCB_MOD_MASK_SHIFT, kX11Control = XCB_MOD_MASK_CONTROL, kX11Alt = XCB_MOD_MASK_1,
                   kX11Super = XCB_MOD_MASK_4;

uint16_t x11Modifiers(Qt::KeyboardModifiers m) {
    uint16_t out = 0;
    if (m & Qt::ShiftModifier) out |= kX11Shift;
    if (m & Qt::ControlModifier) out |= kX11Control;
    if (m & Qt::AltModifier) out |= kX11Alt;
    if (m & Qt::MetaModifier) out |= kX11Super;
    return out;
}

Qt::KeyboardModifiers qtModifiers(uint16_t state) {
    Qt::KeyboardModifiers out;
    if (state & kX11Shift) out |= Qt::ShiftModifier;
    if (state & kX11Control) out |= Qt::ControlModifier;
    if (state & kX11Alt) out |= Qt::AltModifier;
    if (state & kX11Super) out |= Qt::MetaModifier;
    return out;
}

// The modifier bit NumLock sits on in the server's mapping (Mod2 on most).
uint16_t numLockMask(xcb_connection_t* c) {
    constexpr xcb_keysym_t kNumLock = 0xff7f;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return XCB_MOD_MASK_2;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, kNumLock);
    uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t* map = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (codes && map) {
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(map);
        const int perModifier = map->keycodes_per_modifier;
        for (int m = 0; m < 8 && !mask; ++m)
            for (int k = 0; k < perModifier && !mask; ++k)
                for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
                    if (keys[m * perModifier + k] == *code) mask = uint16_t(1u << m);
    }
    std::free(map);
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return mask ? mask : uint16_t(XCB_MOD_MASK_2);
}

// Both services read the root's events through one filter.
class RootFilter : public QAbstractNativeEventFilter {
public:
    std::function<bool(xcb_generic_event_t*)> onKey;
    std::function<void(xcb_property_notify_event_t*)> onProperty;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if ((kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) && onKey) return onKey(event);
        if (kind == XCB_PROPERTY_NOTIFY && onProperty)
            onProperty(reinterpret_cast<xcb_property_notify_event_t*>(event));
        return false;
    }
};

RootFilter& rootFilter() {
    static RootFilter* filter = [] {
        auto* f = new RootFilter;
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    return *filter;
}

class X11GlobalKeys final : public GlobalKeys {
public:
    bool isAvailable() const override { return qtConnection() != nullptr; }

    QList<KeyGrab> grabs() const override { return grabs_; }

    QList<KeyGrab> setGrabs(const QList<KeyGrab>& wanted) override {
        QList<KeyGrab> refused;
        xcb_connection_t* c = qtConnection();
        if (c && c != connection_) {
            connection_ = c;
            grabs_.clear();
            rootFilter().onKey = [this](xcb_generic_event_t* e) { return keyEvent(e); };
        }
        if (!c) return wanted;
        const xcb_window_t root = x11::rootWindow(c);
        const uint16_t numLock = numLockMask(c);
        const uint16_t locks[] = {0, numLock, XCB_MOD_MASK_LOCK, uint16_t(numLock | XCB_MOD_MASK_LOCK)};
        for (const KeyGrab& g : std::as_const(grabs_))
            for (uint16_t lock : locks)
                xcb_ungrab_key(c, xcb_keycode_t(g.keyCode), root, x11Modifiers(g.modifiers) | lock);
        grabs_.clear();
        for (const KeyGrab& g : wanted) {
            if (!isGrabbable(g) || g.keyCode > 255 || grabs_.contains(g)) {
                if (!grabs_.contains(g)) refused.append(g);
                continue;
            }
            bool held = false;
            std::vector<uint16_t> taken;
            for (uint16_t lock : locks) {
                const uint16_t mods = x11Modifiers(g.modifiers) | lock;
                xcb_generic_error_t* error =
                    xcb_request_check(c, xcb_grab_key_checked(c, 0, root, mods, xcb_keycode_t(g.keyCode),
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                if (error) {
                    held = held || error->error_code == 10; // BadAccess: another client holds it
                    std::free(error);
                    continue;
                }
                taken.push_back(mods);
            }
            if (held) {
                // Half a grab would work with NumLock off and not on: none at all.
                for (uint16_t mods : taken) xcb_ungrab_key(c, xcb_keycode_t(g.keyCode), root, mods);
                refused.append(g);
                continue;
            }
            grabs_.append(g);
        }
        xcb_flush(c);
        return refused;
    }

private:
    bool keyEvent(xcb_generic_event_t* e) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(e);
        if (!connection_ || key->event != x11::rootWindow(connection_)) return false;
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS) {
            const int code = key->detail;
            const Qt::KeyboardModifiers mods = qtModifiers(key->state);
            QMetaObject::invokeMethod(
                this, [this, code, mods] { emit pressed(code, mods); }, Qt::QueuedConnection);
        }
        // Qt reads the press too: no window of its own takes it, and its
        // clock moves to the press, so that a window Quiver activates for
        // it is not refused by the window manager as stale.
        return false;
    }

    xcb_connection_t* connection_ = nullptr;
    QList<KeyGrab> grabs_;
};

class X11PresentationOptions final : public PresentationOptions {
public:
    unsigned currentOptions() const override {
        const_cast<X11PresentationOptions*>(this)->start();
        return options_;
    }

    void start() {
        xcb_connection_t* c = qtConnection();
        if (!c || c == connection_) return;
        connection_ = c;
        active_ = XCB_WINDOW_NONE;
        watchAdded_ = false;
        activeAtom_ = x11::internAtom(c, "_NET_ACTIVE_WINDOW");
        stateAtom_ = x11::internAtom(c, "_NET_WM_STATE");
        fullScreenAtom_ = x11::internAtom(c, "_NET_WM_STATE_FULLSCREEN");
        rootFilter().onProperty = [this](xcb_property_notify_event_t* e) { propertyChanged(e); };
        changeEventMask(c, x11::rootWindow(c), XCB_EVENT_MASK_PROPERTY_CHANGE, true);
        options_ = read();
        xcb_flush(c);
    }

private:
    void propertyChanged(xcb_property_notify_event_t* e) {
        const bool relevant = (e->window == x11::rootWindow(connection_) && e->atom == activeAtom_) ||
                              (e->window == active_ && e->atom == stateAtom_);
        if (!relevant) return;
        const unsigned now = read();
        if (now == options_) return;
        options_ = now;
        emit changed();
    }

    // The active window's state; its property changes are watched from now
    // on, and no longer those of the window active before (unless we asked
    // for them already, as for our own windows).
    unsigned read() {
        xcb_connection_t* c = connection_;
        const std::vector<uint32_t> activeValue = x11::property32(c, x11::rootWindow(c), activeAtom_, XCB_ATOM_WINDOW,
                                                                  1);
        const xcb_window_t active = activeValue.empty() ? xcb_window_t(XCB_WINDOW_NONE) : activeValue.front();
        if (active != active_) {
            if (watchAdded_) changeEventMask(c, active_, XCB_EVENT_MASK_PROPERTY_CHANGE, false);
            active_ = active;
            watchAdded_ = active != XCB_WINDOW_NONE &&
                          changeEventMask(c, active, XCB_EVENT_MASK_PROPERTY_CHANGE, true) != 0;
        }
        if (active == XCB_WINDOW_NONE) return 0;
        const std::vector<uint32_t> state = x11::property32(c, active, stateAtom_, XCB_ATOM_ATOM, 64);
        const bool fullScreen = std::find(state.begin(), state.end(), fullScreenAtom_) != state.end();
        return fullScreen ? kFullScreen : 0;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE, stateAtom_ = XCB_ATOM_NONE, fullScreenAtom_ = XCB_ATOM_NONE;
    xcb_window_t active_ = XCB_WINDOW_NONE;
    // Whether we added the watch of active_'s property changes (taken off
    // again when another window becomes active).
    bool watchAdded_ = false;
    unsigned options_ = 0;
};

X11GlobalKeys& productionKeys() {
    static auto* keys = new X11GlobalKeys;
    return *keys;
}
X11PresentationOptions& productionOptions() {
    static auto* options = new X11PresentationOptions;
    options->start();
    return *options;
}

#else

class NoGlobalKeys final : public GlobalKeys {
public:
    bool isAvailable() const override { return false; }
    QList<KeyGrab> grabs() const override { return {}; }
    QList<KeyGrab> setGrabs(const QList<KeyGrab>& wanted) override { return wanted; }
};
class NoPresentationOptions final : public PresentationOptions {
public:
    unsigned currentOptions() const override { return 0; }
};
NoGlobalKeys& productionKeys() {
    static auto* keys = new NoGlobalKeys;
    return *keys;
}
NoPresentationOptions& productionOptions() {
    static auto* options = new NoPresentationOptions;
    return *options;
}

#endif

} // namespace

QUIVER_DEFINE_SERVICE(GlobalKeys, productionKeys())
QUIVER_DEFINE_SERVICE(PresentationOptions, productionOptions())

} // namespace platform
