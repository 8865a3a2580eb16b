#pragma once
// The pointer resting on a closed tab, for its KXWindowController (which
// owns this helper and forwards the pointer reports here): the hover
// preview beside the tab (light or dark as the desktop is, dark for
// appearance 1) with the key monitor that closes it at any key press on the
// desktop; a click outside it or the program going to the background takes
// it off the screen (it is transient); and the
// open-on-hover with the timer that closes the item once the pointer has
// left it. Owns the preview window, the key monitor and both timers.
//
// Main thread only; the timers are bound to the controller.
#include "docked/MovableView.h"
#include "platform/KeyPressMonitor.h"
#include "platform/Scheduler.h"
#include "platform/Window.h"

#include <QObject>
#include <memory>

class KXWindowController;

class HoverPreview {
public:
    explicit HoverPreview(KXWindowController& controller);
    // Stops the timers and removes the preview and its key monitor.
    ~HoverPreview();

    void windowCursorDidEnter(MovableView* view);
    void windowCursorDidExit(MovableView* view);
    void windowCursorDidStop(MovableView* view);
    void windowDraggingMouseEntered(MovableView* view);
    void expandWithCollapseTimer();
    void checkMouseExitCollapse();
    // Takes the preview and its key monitor away.
    void closePreview();
    // A click: off the screen unless it was inside the preview.
    void dismissUnlessPointerInside();
    void stopCollapseTimer() { collapseTimer_.stop(); }

    platform::Window* popover() const { return bubblePopover_.get(); }
    bool hasKeyDownMonitor() const { return eventMonitor_ != nullptr; }
    bool isCollapseTimerActive() const { return collapseTimer_.isActive(); }

private:
    KXWindowController& wc_;
    platform::Timer collapseTimer_;
    platform::Timer bubbleCloseTimer_;
    std::unique_ptr<platform::Window> bubblePopover_;
    std::unique_ptr<platform::KeyPressMonitor> eventMonitor_;
};
