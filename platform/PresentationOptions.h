#pragma once
// The desktop's presentation options as a bit set: 2 when the panels are
// hidden and 8 when the top panel is hidden (both while another program's
// window is full screen, the active window whose _NET_WM_STATE holds
// _NET_WM_STATE_FULLSCREEN), 0 otherwise. On X11 the root window's
// _NET_ACTIVE_WINDOW and the active window's _NET_WM_STATE are watched for
// changes (no timer). Elsewhere (offscreen, Wayland) it cannot be told and
// stays 0.
//
// Threading: main thread only. A process-wide service: tests install their own.
#include "platform/Service.h"

#include <QObject>

namespace platform {

class PresentationOptions : public QObject {
    Q_OBJECT
    QUIVER_SERVICE(PresentationOptions)
public:
    static constexpr unsigned kHideDock = 2;
    static constexpr unsigned kHideMenuBar = 8;
    static constexpr unsigned kFullScreen = kHideDock | kHideMenuBar;

    virtual unsigned currentOptions() const = 0;

signals:
    // The options changed (read them again with currentOptions()).
    void changed();
};

} // namespace platform
