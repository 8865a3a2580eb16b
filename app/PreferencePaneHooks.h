#pragma once
// What the preference panes ask of parts of the program that live outside
// them: the edge strips and their per-screen choosers, the window levels and
// the mini folder tabs of the document controller, the status icon, the
// global shortcuts, the login item, the theme manager window and the
// program's one popover. Every call
// goes through this one service, so the panes can be made and tested on their
// own; tests install a recording one (platform::ScopedFake).
//
// The program's instance forwards each call to the operation its comment
// names (see PreferencePaneHooks.cpp).
//
// Main thread only.
#include "platform/Service.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

// The full-screen chooser of one screen's edge strips: four edge checkboxes
// over a translucent overlay, with a Done button on the first screen only.
class EdgeChooser {
public:
    virtual ~EdgeChooser() = default;
    // Edge mask: left 1, right 2, bottom 4, top 8.
    virtual void setEdgeMask(std::uint32_t mask) = 0;
    virtual std::uint32_t edgeMask() const = 0;
    // The index of the screen it was shown on, in the screen list.
    virtual long screenNumber() const = 0;
    virtual void showInScreen(long screenIndex) = 0;
    // Reads the checkboxes into the mask, closes the overlay, then calls
    // didEnd (once).
    virtual void done() = 0;
    std::function<void(EdgeChooser*)> didEnd;
};

class PreferencePaneHooks {
    QUIVER_SERVICE(PreferencePaneHooks)
public:
    virtual ~PreferencePaneHooks() = default;

    // Every tab recomputes its window level and collection behaviour.
    virtual void updateWindowLevel() = 0;
    // Every folder tab with a title theme switches to the mini title tab (on)
    // or the full one (off).
    virtual void toggleMiniTheme(bool mini) = 0;
    // A new edge chooser for one screen; null when there is none to show.
    virtual std::unique_ptr<EdgeChooser> makeEdgeChooser() = 0;
    // The edge strips are rebuilt from the stored masks of every screen.
    virtual void edgeStripsChanged() = 0;
    // The status icon switches between its small and normal picture.
    virtual void setUsesSmallMenuIcon(bool small) = 0;
    // Stores "KXLaunchOnStartup" and registers or removes the login item.
    virtual void setLaunchOnStartup(bool launch) = 0;
    // The global shortcuts are read again from the settings.
    virtual void updateGlobalShortcut() = 0;
    // The theme manager window comes to the front.
    virtual void showThemeManager() = 0;
    // Shows the content (owned from now on) in the program's one popover,
    // beside the widget, on its right; it replaces what the popover showed,
    // and a press outside closes it.
    virtual void showPopover(std::unique_ptr<QWidget> content, QWidget* beside) = 0;
    // The virtual key code of the key position of an X key code; -1 when the
    // position has none (the recorder then goes by the key's symbol).
    virtual long virtualKeyForX11KeyCode(int x11KeyCode) = 0;
};
