#include "platform/x11/WindowSystem.h"

#include "platform/Scheduler.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QRectF>

#include <algorithm>
#include <initializer_list>

#ifdef QUIVER_HAVE_XCB
#include "platform/x11/Xcb.h"

#include <xcb/shape.h>
#endif

namespace platform::x11 {

namespace {

// No native window system: nothing to ask, nothing to send.
class NoWindowSystem final : public WindowSystem {
public:
    bool isNative() const override { return false; }
    std::optional<bool> isCompositing() override { return std::nullopt; }
    void setOnAllDesktops(quintptr, bool, bool) override {}
    bool supportsShapes() override { return false; }
    void setShape(quintptr, ShapeKind, const std::optional<QRegion>&, qreal) override {}
    std::optional<std::vector<quintptr>> topLevelOrder() override { return std::nullopt; }
    std::optional<std::vector<quintptr>> managedOrder() override { return std::nullopt; }
    void restack(const std::vector<quintptr>&, const std::vector<StackMove>&, bool) override {}
    void setSkipTaskbar(quintptr, bool) override {}
    bool hasWindowManager() override { return false; }
    quintptr focusedWindow() override { return 0; }
    void activate(quintptr, quint32, bool) override {}
    bool isViewable(quintptr) override { return false; }
    void flush() override {}
};

#ifdef QUIVER_HAVE_XCB

constexpr uint32_t kAllDesktops = 0xFFFFFFFFu;

// The X server through Qt's connection (Qt owns it and outlives the calls).
class XcbWindowSystem final : public WindowSystem {
public:
    explicit XcbWindowSystem(xcb_connection_t* c) : c_(c) {}

    bool isNative() const override { return true; }

    std::optional<bool> isCompositing() override {
        // Asked at most once a second: it costs round trips to the X server.
        const double now = monotonicNow();
        if (now - checkedAt_ < 1.0 && now >= checkedAt_) return compositing_;
        checkedAt_ = now;
        // A compositing manager owns the selection _NET_WM_CM_S<screen>.
        int screen = 0;
        const QByteArray display = qgetenv("DISPLAY");
        const int dot = display.lastIndexOf('.');
        if (dot > display.lastIndexOf(':')) screen = display.mid(dot + 1).toInt();
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        const xcb_atom_t a = atom(name.constData());
        if (a == XCB_ATOM_NONE) return false;
        xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, a), nullptr);
        compositing_ = r && r->owner != XCB_WINDOW_NONE;
        free(r);
        return compositing_;
    }

    void setOnAllDesktops(quintptr window, bool all, bool mapped) override {
        const xcb_window_t win = xcb_window_t(window);
        const xcb_atom_t desktopAtom = atom("_NET_WM_DESKTOP");
        if (desktopAtom == XCB_ATOM_NONE) return;
        const uint32_t desktop = all ? kAllDesktops : currentDesktop();
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &desktop);
        if (mapped) {
            // A mapped window asks the window manager (EWMH: a client message to the root).
            sendToRoot(win, desktopAtom, {desktop, 1 /* source: an application */});
        }
        xcb_flush(c_);
    }

    bool supportsShapes() override {
        const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c_, &xcb_shape_id);
        return shape && shape->present;
    }

    void setShape(quintptr window, ShapeKind kind, const std::optional<QRegion>& region, qreal dpr) override {
        const xcb_window_t win = xcb_window_t(window);
        const xcb_shape_kind_t k = kind == ShapeKind::Bounding ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT;
        if (!region) {
            xcb_shape_mask(c_, XCB_SHAPE_SO_SET, k, win, 0, 0, XCB_NONE);
            return;
        }
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(size_t(region->rectCount()));
        for (const QRect& r : *region) {
            const QRect px = QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr).toAlignedRect();
            rects.push_back({int16_t(px.x()), int16_t(px.y()), uint16_t(px.width()), uint16_t(px.height())});
        }
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, k, XCB_CLIP_ORDERING_UNSORTED, win, 0, 0, uint32_t(rects.size()),
                             rects.data());
    }

    std::optional<std::vector<quintptr>> topLevelOrder() override {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, rootWindow(c_)), nullptr);
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        std::vector<quintptr> out(children, children + xcb_query_tree_children_length(tree));
        free(tree);
        return out;
    }

    std::optional<std::vector<quintptr>> managedOrder() override {
        if (!hasWindowManager()) return std::nullopt;
        const xcb_atom_t a = atom("_NET_CLIENT_LIST_STACKING");
        if (a == XCB_ATOM_NONE) return std::nullopt;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, rootWindow(c_), a, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
        std::optional<std::vector<quintptr>> out;
        if (r && r->format == 32) {
            const auto* value = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            out.emplace(value, value + xcb_get_property_value_length(r) / 4);
        }
        free(r);
        return out;
    }

    void restack(const std::vector<quintptr>& ids, const std::vector<StackMove>& moves, bool direct) override {
        const xcb_atom_t restackAtom = direct ? xcb_atom_t(XCB_ATOM_NONE) : atom("_NET_RESTACK_WINDOW");
        for (const StackMove& m : moves) {
            const xcb_window_t win = xcb_window_t(ids[size_t(m.window)]);
            const xcb_window_t sibling = m.belowWindow < 0 ? xcb_window_t(XCB_WINDOW_NONE)
                                                           : xcb_window_t(ids[size_t(m.belowWindow)]);
            const uint32_t mode = m.belowWindow < 0 || m.above ? uint32_t(XCB_STACK_MODE_ABOVE)
                                                               : uint32_t(XCB_STACK_MODE_BELOW);
            if (direct || sibling == XCB_WINDOW_NONE) {
                // (A window manager takes no restack request without a
                // sibling; the request to the top goes to it as a
                // configure request of the window's own.)
                // One request: directly below its neighbour, or to the top.
                if (sibling == XCB_WINDOW_NONE) {
                    xcb_configure_window(c_, win, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
                } else {
                    const uint32_t values[] = {sibling, mode};
                    xcb_configure_window(c_, win, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
                }
            } else if (restackAtom != XCB_ATOM_NONE) {
                // Framed windows: the window manager restacks (EWMH).
                // Source 2: a pager-like request, honoured as it is.
                sendToRoot(win, restackAtom, {2, sibling, mode});
            }
        }
    }

    void setSkipTaskbar(quintptr window, bool mapped) override {
        const xcb_window_t win = xcb_window_t(window);
        const xcb_atom_t state = atom("_NET_WM_STATE");
        const xcb_atom_t skip[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
        if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE) return;
        if (mapped) {
            // Add both; source: an application.
            sendToRoot(win, state, {1, skip[0], skip[1], 1});
        } else {
            // The states already set (Qt's own) stay.
            std::vector<xcb_atom_t> atoms = property32(c_, win, state, XCB_ATOM_ATOM, 64);
            for (const xcb_atom_t a : skip)
                if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, win, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                                atoms.data());
        }
    }

    bool hasWindowManager() override {
        const double now = monotonicNow();
        if (now - wmCheckedAt_ < 1.0 && now >= wmCheckedAt_) return hasWindowManager_;
        wmCheckedAt_ = now;
        // The check window names itself in the same property.
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const xcb_window_t fromRoot = windowProperty(rootWindow(c_), check);
        hasWindowManager_ = fromRoot != XCB_WINDOW_NONE && windowProperty(fromRoot, check) == fromRoot;
        return hasWindowManager_;
    }

    quintptr focusedWindow() override {
        if (hasWindowManager()) {
            const xcb_window_t active = windowProperty(rootWindow(c_), atom("_NET_ACTIVE_WINDOW"));
            if (active != XCB_WINDOW_NONE) return active;
        }
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        const quintptr focus = r ? r->focus : 0;
        free(r);
        return focus;
    }

    void activate(quintptr window, quint32 timestamp, bool unmanaged) override {
        if (!unmanaged && hasWindowManager() && window > XCB_INPUT_FOCUS_POINTER_ROOT) {
            // Source 1: an application, on the user's request of that time.
            sendToRoot(xcb_window_t(window), atom("_NET_ACTIVE_WINDOW"), {1, timestamp, xcb_window_t(focusedWindow())});
        } else {
            xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(window), timestamp);
        }
        xcb_flush(c_);
    }

    bool isViewable(quintptr window) override {
        if (window == XCB_INPUT_FOCUS_POINTER_ROOT) return true;
        if (window == XCB_WINDOW_NONE) return false;
        xcb_get_window_attributes_reply_t* r =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, xcb_window_t(window)), nullptr);
        const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        free(r);
        return viewable;
    }

    void flush() override { xcb_flush(c_); }

private:
    // A window-valued property (XCB_WINDOW_NONE when unset or unreadable).
    xcb_window_t windowProperty(xcb_window_t window, xcb_atom_t property) {
        const std::vector<uint32_t> value = property32(c_, window, property, XCB_ATOM_WINDOW, 1);
        return value.empty() ? xcb_window_t(XCB_WINDOW_NONE) : value.front();
    }

    // The desktop the user looks at (_NET_CURRENT_DESKTOP of the root), 0 without one.
    uint32_t currentDesktop() {
        const xcb_atom_t a = atom("_NET_CURRENT_DESKTOP");
        const std::vector<uint32_t> desktop = property32(c_, rootWindow(c_), a, XCB_ATOM_CARDINAL, 1);
        return desktop.empty() ? 0 : desktop.front();
    }

    // The atom of the name, asked of the server once per connection (an
    // atom lives as long as the server).
    xcb_atom_t atom(const char* name) {
        const auto found = atoms_.constFind(QByteArray(name));
        if (found != atoms_.constEnd()) return *found;
        const xcb_atom_t a = internAtom(c_, name);
        if (a != XCB_ATOM_NONE) atoms_.insert(QByteArray(name), a);
        return a;
    }

    // A request to the window manager about the window (EWMH: a client
    // message to the root).
    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = type;
        int i = 0;
        for (const uint32_t d : data) ev.data.data32[i++] = d;
        sendToRoot(ev);
    }

    void sendToRoot(const xcb_client_message_event_t& ev) {
        xcb_send_event(c_, 0, rootWindow(c_), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&ev));
    }

    xcb_connection_t* c_;
    QHash<QByteArray, xcb_atom_t> atoms_;
    double checkedAt_ = -1e9;
    bool compositing_ = false;
    double wmCheckedAt_ = -1e9;
    bool hasWindowManager_ = false;
};

#endif

} // namespace

xcb_connection_t* qtConnection() {
#ifdef QUIVER_HAVE_XCB
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

WindowSystem& WindowSystem::current() {
    static NoWindowSystem none;
#ifdef QUIVER_HAVE_XCB
    // Qt's connection, looked up each time: it exists only while the
    // application does (tests make and destroy more than one).
    if (xcb_connection_t* c = qtConnection()) {
        static xcb_connection_t* made = nullptr;
        static std::optional<XcbWindowSystem> system;
        if (c != made) {
            system.emplace(c);
            made = c;
        }
        return *system;
    }
#endif
    return none;
}

} // namespace platform::x11
