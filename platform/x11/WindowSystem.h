#pragma once

// The window system's native side of platform::Window: desktops, the
// compositor check, window shapes and stacking. On X11 (Qt's xcb platform)
// these go to the X server over Qt's own connection; everywhere else (the
// offscreen and minimal platforms, Wayland, a build without xcb) the no-op
// fallback answers and platform::Window uses Qt's portable calls instead.
//
// Threading: the GUI thread only. Windows are named by their native ids
// (QWidget::winId()). Shapes are in logical pixels, top-left origin, relative
// to the window.

#include "platform/StackOrder.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace platform::x11 {

// Qt's own connection to the X server while Qt runs on xcb (it lives as long
// as the application), else null.
xcb_connection_t* qtConnection();

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The one for the running application: the X11 one while Qt runs on
    // xcb, else the no-op fallback. Never null.
    static WindowSystem& current();

    // Whether this is a real window system (false: the no-op fallback).
    virtual bool isNative() const = 0;

    // Whether a compositing manager runs; nullopt where the window system
    // cannot tell (the caller assumes one).
    virtual std::optional<bool> isCompositing() = 0;

    // Puts the window on every desktop, or on the one the user looks at.
    // A mapped window asks the window manager; an unmapped one has the
    // property set for when it is mapped.
    virtual void setOnAllDesktops(quintptr window, bool all, bool mapped) = 0;

    enum class ShapeKind { Bounding, Input };
    // Whether windows can have native shapes set.
    virtual bool supportsShapes() = 0;
    // Sets the shape of the kind to the region (empty: nothing), or back to
    // the whole window (nullopt). `dpr` scales logical to device pixels.
    virtual void setShape(quintptr window, ShapeKind kind, const std::optional<QRegion>& region, qreal dpr) = 0;

    // The top-level windows, bottom to top, as the window system stacks
    // them; nullopt where it cannot tell.
    virtual std::optional<std::vector<quintptr>> topLevelOrder() = 0;
    // The windows a window manager manages, bottom to top, as it stacks
    // them (_NET_CLIENT_LIST_STACKING); nullopt without one.
    virtual std::optional<std::vector<quintptr>> managedOrder() = 0;
    // Carries out the moves on `windows` (bottom-up ids the moves index).
    // `direct`: the windows are the root's own children and are restacked
    // directly; else the window manager is asked (its frames hold them),
    // and a move to the top names a sibling to go above.
    virtual void restack(const std::vector<quintptr>& windows, const std::vector<StackMove>& moves, bool direct) = 0;

    // Keeps the window out of taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR
    // and _SKIP_PAGER): the property of an unmapped window, a request to the
    // window manager for a mapped one.
    virtual void setSkipTaskbar(quintptr window, bool mapped) = 0;

    // Whether a window manager runs (one that names itself through
    // _NET_SUPPORTING_WM_CHECK).
    virtual bool hasWindowManager() = 0;
    // The window that has the keyboard focus now: the window manager's
    // active window where one runs, else the input focus (1 for the
    // pointer's window, 0 for none).
    virtual quintptr focusedWindow() = 0;
    // Gives the window the keyboard focus, the timestamp being that of the
    // user's event that asked for it (0: now). Bare, or for a window no
    // window manager takes on (`unmanaged`), the input focus is set; under a
    // window manager, it is asked to activate the window (_NET_ACTIVE_WINDOW,
    // source 1). Focus 1 goes back to the pointer's window.
    virtual void activate(quintptr window, quint32 timestamp, bool unmanaged = false) = 0;
    // Whether the window exists and is viewable (1, the pointer's window, is).
    virtual bool isViewable(quintptr window) = 0;

    // Sends the queued requests.
    virtual void flush() = 0;

    // ---- picture windows
    // A window that only shows a picture, which the window system keeps and
    // paints by itself: no window manager takes it on, it is on every
    // desktop and it takes no focus. It is made and mapped, at the top of
    // the stack, without waiting for any answer of the window system: many
    // can be shown at once for little. `geometry` is in logical pixels (top-
    // left origin, scale 1); `picture` (premultiplied) fills it. Where no
    // compositor runs, `shape` is given: the part that shows (the rest is
    // cut from the window); `input`, where given, is the part that takes the
    // pointer. 0 where the window system has none.
    virtual quintptr createPictureWindow(const QRect& geometry, const QImage& picture,
                                         const std::optional<QRegion>& shape, const std::optional<QRegion>& input) = 0;
    virtual void destroyPictureWindow(quintptr window) = 0;
    // Puts the (unmapped) window directly above the sibling in the stack,
    // where it shows when mapped.
    virtual void stackAbove(quintptr window, quintptr sibling) = 0;
    // What the pointer does in a picture window: it comes in, or a button
    // is pressed there, moves while one is held (the window holds the
    // pointer until the last is let go), or is let go. Positions are
    // global (logical pixels, top-left origin).
    struct PictureEvent {
        enum Kind { Enter, Press, Move, Release } kind = Enter;
        quintptr window = 0;
        QPoint global;
        int button = 0;         // X button number (Press, Release)
        unsigned int state = 0; // X key and button mask before the event
        quint32 time = 0;
    };
    // The one receiver of picture windows' events (replaces the last).
    virtual void setPictureEventHandler(std::function<void(const PictureEvent&)> handler) = 0;
};

} // namespace platform::x11
