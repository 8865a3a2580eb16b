#pragma once
// Dragging, flicking and resizing of one docked item, for its
// KXWindowController (which owns this helper and forwards the pointer
// reports here). Owns the logic of a held tab: moving along and across
// edges, pulling a closed tab open, the sticky distance of an open one, and
// the release (click, flick, spring-back or snap) and the resize by the
// content's border. Owns the copy of the model taken at the press; the
// windows and the shared flags stay on the controller.
//
// Main thread only.
#include "docked/MovableView.h"
#include "platform/Geometry.h"
#include "windowstate/DataModel.h"

#include <memory>

class KXWindowController;

class DragTracker {
public:
    explicit DragTracker(KXWindowController& controller) : wc_(controller) {}

    void windowDraggingMouseDown(MovableView* view);
    void windowDraggingMouseDragged(MovableView* view, platform::Point mouseDownLocation);
    void windowDraggingMouseUp(MovableView* view);
    void setIsDragging(bool dragging);
    void setIsResizing(bool resizing);
    void moveWindow(MovableView* view);
    bool checkExpand(MovableView* view);
    bool checkChangingDirection(MovableView* view);
    void resizeWindow(MovableView* view);

private:
    // The end of a drag or resize: click, flick, spring-back or snap.
    void releaseDragOrResize(MovableView* view);

    KXWindowController& wc_;
    std::unique_ptr<DataModel> savedModel_; // the model as it was at the press
    bool changingEdge_ = false;             // an edge change is under way
};
