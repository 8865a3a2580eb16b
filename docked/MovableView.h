#pragma once
// The pointer-tracking control of the docked windows: the tab view and every
// resize handle of an open item are MovableViews. The view decides nothing
// about docking; it samples the pointer while the left button is held,
// remembers where the press happened, measures how fast the pointer last
// moved, sets the resize cursor of its move type, waits for the pointer to
// rest (0.2 seconds) and reports all of this to its delegate, the item's
// window controller.
//
// Every position is the current pointer location in global points (bottom-left
// origin, y up, platform::Screens::mouseLocation()); the event's own position
// is not used. Times come from platform::Scheduler. Main thread only.
#include "platform/Geometry.h"
#include "platform/Scheduler.h"

#include <QCursor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QMimeData;
class QMouseEvent;

namespace platform {
class Window;
}

// What dragging a MovableView does. Corners are the union of their two edges
// (10 top-left, 18 top-right, 12 bottom-left, 20 bottom-right); the window
// controller tests the bits one by one.
enum MoveType : qint64 {
    MoveTypeNone = -1, // the controller ignores the view's reports
    MoveTypeMove = 0,  // moves the tab or the open item
    MoveTypeResizeTop = 2,
    MoveTypeResizeBottom = 4,
    MoveTypeResizeLeft = 8,
    MoveTypeResizeRight = 16,
};

class MovableView;

// The reports of a MovableView. Every message is optional: the defaults do
// nothing. The first argument is always the sending view.
class MovableViewDelegate {
public:
    virtual ~MovableViewDelegate() = default;
    // A left press without the control key.
    virtual void windowDraggingMouseDown(MovableView* view) {}
    // A right press, or a left press with the control key held.
    virtual void windowDraggingRightMouseDown(MovableView* view) {}
    // Each drag step, before the new pointer sample is stored; the view's
    // mouseDownLocation.
    virtual void windowDraggingMouseWillDrag(MovableView* view, platform::Point mouseDownLocation) {}
    // Each drag step, after the new sample is stored; mouseDownLocation read
    // again after the previous message (the delegate may have rewritten it).
    virtual void windowDraggingMouseDragged(MovableView* view, platform::Point mouseDownLocation) {}
    // The left button released, unless the press was a control-click.
    virtual void windowDraggingMouseUp(MovableView* view) {}
    virtual void windowCursorDidEnter(MovableView* view) {}
    // The pointer has rested on the view for 0.2 seconds.
    virtual void windowCursorDidStop(MovableView* view) {}
    virtual void windowCursorDidExit(MovableView* view) {}
    // A drag carrying file names or text enters / leaves the view.
    virtual void windowDraggingMouseEntered(MovableView* view) {}
    virtual void windowDraggingMouseExited(MovableView* view) {}
};

// The cursor a view of a move type shows while the pointer is on it: the name
// of the picture among the application's images and its hot spot (from the
// top left of the picture). Nothing for the tab (and every other move type):
// its cursor is left as it is.
struct ResizeCursor {
    QString imageName;
    int hotSpotX = 0;
    int hotSpotY = 0;
};
std::optional<ResizeCursor> resizeCursorForMoveType(qint64 moveType);

class MovableView : public QWidget {
    Q_OBJECT
public:
    explicit MovableView(QWidget* parent = nullptr);
    ~MovableView() override;

    // The delegate is not owned. When it is a QObject, a delegate that has
    // been destroyed is treated as absent.
    MovableViewDelegate* delegate() const;
    void setDelegate(MovableViewDelegate* delegate);

    // The window in whose coordinates mouseDownLocation is measured (not owned).
    platform::Window* movingWindow() const;
    void setMovingWindow(platform::Window* window);

    qint64 moveType() const { return moveType_; }
    void setMoveType(qint64 type) { moveType_ = type; }

    // The press point in movingWindow's coordinates (bottom-left origin of
    // the window's frame); the controller rewrites it while dragging.
    platform::Point mouseDownLocation() const { return mouseDownLocation_; }
    void setMouseDownLocation(platform::Point p) { mouseDownLocation_ = p; }
    platform::Point mouseDownLocationInScreen() const { return mouseDownLocationInScreen_; }
    void setMouseDownLocationInScreen(platform::Point p) { mouseDownLocationInScreen_ = p; }
    // The pointer at the latest sample.
    platform::Point mouseLocation() const { return mouseLocation_; }

    // Points per second of the last drag step, measured up to now: (0, 0)
    // when no time has passed or more than 0.5 seconds have.
    platform::Point mouseSpeed() const;

    // The handlers. The events may be null; only the press reads the event's
    // modifier flags (the keyboard's current flags without an event).
    virtual void mouseDown(const QMouseEvent* event);
    virtual void rightMouseDown(const QMouseEvent* event);
    virtual void mouseDragged(const QMouseEvent* event);
    virtual void mouseUp(const QMouseEvent* event);
    virtual void mouseEntered(const QEvent* event);
    virtual void mouseMoved(const QMouseEvent* event);
    virtual void mouseExited(const QEvent* event);
    // A drag of file names or text: reports entry and exit; the view itself
    // takes no drop. draggingEntered answers whether the drag was reported.
    bool draggingEntered(const QMimeData* data);
    void draggingExited();

    // Arms the 0.2-second rest timer again (a pending one is dropped).
    void setPopoverTimer();
    // The rest timer's step: reports windowCursorDidStop.
    void showPopover();
    bool isPopoverTimerPending() const { return popoverTimer_.isActive(); }

    // Takes the view out of its window: it forgets its delegate and moving
    // window (so it reports nothing more), hides and is deleted later.
    void removeFromSuperview();

    // The frame in the superview (points, origin at the superview's bottom
    // left, y up), and its placement in a superview of the given height.
    platform::Rect frame() const { return frame_; }
    void setFrame(const platform::Rect& frame, double superviewHeight);
    // Places the widget again after the superview's height changed.
    void placeInSuperview(double superviewHeight);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void stopPopoverTimer() { popoverTimer_.stop(); }
    // Stores both press points from the current pointer location.
    void takePressPoints(platform::Point p);

    platform::Point lastLocation_;
    double lastTime_ = 0;
    platform::Point mouseLocation_;
    double mouseTime_ = 0;
    platform::Timer popoverTimer_;
    bool contextualMenuMode_ = false;
    bool mouseEntered_ = false;
    MovableViewDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_; // set when the delegate is a QObject
    bool delegateIsObject_ = false;
    QPointer<platform::Window> movingWindow_;
    qint64 moveType_ = MoveTypeMove;
    platform::Point mouseDownLocation_;
    platform::Point mouseDownLocationInScreen_;
    platform::Rect frame_;
};
