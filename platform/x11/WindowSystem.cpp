#include "platform/x11/WindowSystem.h"

#include "platform/Scheduler.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>
#include <QRectF>

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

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
    quintptr createPictureWindow(const QRect&, const QImage&, const std::optional<QRegion>&,
                                 const std::optional<QRegion>&) override {
        return 0;
    }
    void destroyPictureWindow(quintptr) override {}
    void stackAbove(quintptr, quintptr) override {}
    void setPictureEventHandler(std::function<void(const PictureEvent&)>) override {}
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

    quintptr createPictureWindow(const QRect& geometry, const QImage& picture, const std::optional<QRegion>& shape,
                                 const std::optional<QRegion>& input) override {
        if (geometry.isEmpty() || picture.isNull() || geometry.width() > 32767 || geometry.height() > 32767) return 0;
        const xcb_screen_t* screen = screenOf(c_);
        if (!screen) return 0;
        // A compositor shows the picture's alpha: a 32-bit window. Without
        // one the window has the screen's depth and the shape cuts it.
        // (Without a 32-bit visual a compositor would show the picture's
        // transparent parts black: no picture window then.)
        const bool argb = !shape;
        if (argb && argbVisual() == 0) return 0;
        const uint8_t depth = argb ? 32 : screen->root_depth;
        if (!argb && depth != 24 && depth != 32) return 0;
        const xcb_visualid_t visual = argb ? argbVisual() : screen->root_visual;
        QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (pixels.size() != geometry.size()) pixels = pixels.copy(QRect(QPoint(0, 0), geometry.size()));
        const auto w = uint16_t(geometry.width()), h = uint16_t(geometry.height());
        // The picture goes to a pixmap of the server's, which becomes the
        // window's background (the window keeps it; the pixmap id is freed).
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_create_pixmap(c_, depth, pixmap, screen->root, w, h);
        xcb_gcontext_t& gc = argb ? gc32_ : gcScreen_;
        if (!gc) {
            gc = xcb_generate_id(c_);
            xcb_create_gc(c_, gc, pixmap, 0, nullptr);
        }
        // In bands within the largest request.
        // (The server's largest request, in 4-byte units, less the request's header.)
        const uint32_t maxBytes = std::max<uint32_t>(xcb_get_maximum_request_length(c_), 4096) * 4 - 64;
        const int rowsPerBand = std::max(1, int(maxBytes / uint32_t(pixels.bytesPerLine())));
        for (int y = 0; y < h; y += rowsPerBand) {
            const int rows = std::min(rowsPerBand, h - y);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, w, uint16_t(rows), 0, int16_t(y), 0, depth,
                          uint32_t(pixels.bytesPerLine() * rows), pixels.constScanLine(y));
        }
        const xcb_window_t window = xcb_generate_id(c_);
        // Values in the order of their mask bits.
        const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK |
                              (argb ? XCB_CW_COLORMAP : 0u);
        const uint32_t values[] = {pixmap, 0, 1,
                                   XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_BUTTON_PRESS |
                                       XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION,
                                   argb ? argbColormap_ : 0u};
        xcb_create_window(c_, depth, window, screen->root, int16_t(geometry.x()), int16_t(geometry.y()), w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values);
        xcb_free_pixmap(c_, pixmap);
        if (shape) setShape(window, ShapeKind::Bounding, shape, 1.0);
        if (input) setShape(window, ShapeKind::Input, input, 1.0);
        const xcb_atom_t desktopAtom = atom("_NET_WM_DESKTOP");
        if (desktopAtom != XCB_ATOM_NONE)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, desktopAtom, XCB_ATOM_CARDINAL, 32, 1,
                                &kAllDesktops);
        xcb_map_window(c_, window);
        pictureWindows_.insert(window);
        pictureFilter();
        return window;
    }

    void destroyPictureWindow(quintptr window) override {
        if (pictureWindows_.erase(xcb_window_t(window)) == 0) return;
        xcb_destroy_window(c_, xcb_window_t(window));
        xcb_flush(c_);
    }

    void stackAbove(quintptr window, quintptr sibling) override {
        const uint32_t values[] = {uint32_t(sibling), XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, xcb_window_t(window), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             values);
    }

    void setPictureEventHandler(std::function<void(const PictureEvent&)> handler) override {
        pictureFilter().handler = std::move(handler);
    }

private:
    // Hands the pointer events of our picture windows to the handler.
    class PictureFilter : public QAbstractNativeEventFilter {
    public:
        explicit PictureFilter(XcbWindowSystem* owner) : owner_(owner) {}
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
            if (type != "xcb_generic_event_t" || !handler) return false;
            auto* event = static_cast<xcb_generic_event_t*>(message);
            PictureEvent e;
            switch (event->response_type & 0x7f) {
            case XCB_ENTER_NOTIFY: {
                auto* enter = reinterpret_cast<xcb_enter_notify_event_t*>(event);
                e = {PictureEvent::Enter, enter->event, {enter->root_x, enter->root_y}, 0, enter->state, enter->time};
                break;
            }
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(event);
                const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
                e = {press ? PictureEvent::Press : PictureEvent::Release,
                     b->event,
                     {b->root_x, b->root_y},
                     b->detail,
                     b->state,
                     b->time};
                break;
            }
            case XCB_MOTION_NOTIFY: {
                auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(event);
                e = {PictureEvent::Move, m->event, {m->root_x, m->root_y}, 0, m->state, m->time};
                break;
            }
            default: return false;
            }
            if (!owner_->pictureWindows_.count(xcb_window_t(e.window))) return false;
            // Qt does not see these events: its clock (the time its own
            // requests name, a pointer grab's among them) is set from them.
            noteTime(e);
            handler(e);
            return true;
        }
        std::function<void(const PictureEvent&)> handler;

    private:
        static void noteTime(const PictureEvent& e) {
            if (!e.time) return;
            using SetTime = void (*)(QScreen*, xcb_timestamp_t);
            QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
            QScreen* screen = QGuiApplication::primaryScreen();
            if (!native || !screen) return;
            if (auto set = reinterpret_cast<SetTime>(native->nativeResourceFunctionForScreen("setapptime")))
                set(screen, e.time);
            if (e.kind == PictureEvent::Press)
                if (auto set = reinterpret_cast<SetTime>(native->nativeResourceFunctionForScreen("setappusertime")))
                    set(screen, e.time);
        }

        XcbWindowSystem* owner_;
    };

    PictureFilter& pictureFilter() {
        if (!pictureFilter_) {
            pictureFilter_ = new PictureFilter(this);
            QCoreApplication::instance()->installNativeEventFilter(pictureFilter_);
        }
        return *pictureFilter_;
    }

    // The 32-bit visual of the default screen (0 without one), and a
    // colormap of it; looked up once.
    xcb_visualid_t argbVisual() {
        if (argbLooked_) return argbVisual_;
        argbLooked_ = true;
        const xcb_screen_t* screen = screenOf(c_);
        if (!screen) return 0;
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != 32) continue;
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                    argbVisual_ = v.data->visual_id;
                    break;
                }
            if (argbVisual_) break;
        }
        if (argbVisual_) {
            argbColormap_ = xcb_generate_id(c_);
            xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, argbColormap_, screen->root, argbVisual_);
        }
        return argbVisual_;
    }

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
    std::unordered_set<xcb_window_t> pictureWindows_;
    PictureFilter* pictureFilter_ = nullptr; // owned by the application once installed
    bool argbLooked_ = false;
    xcb_visualid_t argbVisual_ = 0;
    xcb_colormap_t argbColormap_ = 0;
    xcb_gcontext_t gc32_ = 0, gcScreen_ = 0;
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
