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

#include <QRegion>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace platform::x11 {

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
    // Carries out the moves on `windows` (bottom-up ids the moves index).
    // `direct`: the windows are the root's own children and are restacked
    // directly; else the window manager is asked (its frames hold them).
    virtual void restack(const std::vector<quintptr>& windows, const std::vector<StackMove>& moves, bool direct) = 0;

    // Sends the queued requests.
    virtual void flush() = 0;
};

} // namespace platform::x11
