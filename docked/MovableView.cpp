/*
 * Turns Qt's mouse, hover and drag events into reports to a delegate. The Qt overrides near the
 * end pass their events to the handlers above, which ask the platform for the pointer location. A
 * press fills both the older and the newer pointer sample, a drag step moves the newer into the
 * older before taking another, and mouseSpeed works from that pair. Hover handlers share one rest
 * timer, which presses, drags and exit stop. A control-click sets a mode that silences drags and
 * releases until the next left press without control.
 */
#include "docked/MovableView.h"

#include "framework/UIImage.h"
#include "platform/Screens.h"
#include "platform/Window.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

namespace {

constexpr double kRestDelay = 0.2;      // seconds the pointer rests before the rest report
constexpr double kSpeedTimeLimit = 0.5; // older samples give no speed

platform::Point pointerLocation() { return platform::Screens::instance().mouseLocation(); }

// The cursor of a resize handle; the picture of the application when there
// is one, else the desktop's own resize cursor of that direction.
QCursor cursorFor(const ResizeCursor& cursor, qint64 moveType) {
    const QImage picture = UIImage::imageNamed(cursor.imageName).image();
    if (!picture.isNull()) return QCursor(QPixmap::fromImage(picture), cursor.hotSpotX, cursor.hotSpotY);
    switch (moveType) {
    case MoveTypeResizeTop:
    case MoveTypeResizeBottom: return QCursor(Qt::SizeVerCursor);
    case MoveTypeResizeLeft:
    case MoveTypeResizeRight: return QCursor(Qt::SizeHorCursor);
    case MoveTypeResizeBottom | MoveTypeResizeRight:
    case MoveTypeResizeTop | MoveTypeResizeLeft: return QCursor(Qt::SizeFDiagCursor);
    // mouseEntered asks for a cursor after resizeCursorForMoveType has accepted the type, so the
    // two remaining corners land here: 2 | 16 = 18 and 4 | 8 = 12.
    default: return QCursor(Qt::SizeBDiagCursor);
    }
}

} // namespace

// Compares whole values, not single bits: 4 | 16 = 20 is a corner, while 2 | 4 = 6 matches no case
// and gives nothing.
std::optional<ResizeCursor> resizeCursorForMoveType(qint64 moveType) {
    switch (moveType) {
    case MoveTypeResizeTop:
    case MoveTypeResizeBottom: return ResizeCursor{QStringLiteral("ResizeCursorV"), 7, 11};
    case MoveTypeResizeLeft:
    case MoveTypeResizeRight: return ResizeCursor{QStringLiteral("ResizeCursorH"), 11, 7};
    case MoveTypeResizeBottom | MoveTypeResizeRight:
    case MoveTypeResizeTop | MoveTypeResizeLeft: return ResizeCursor{QStringLiteral("ResizeCursorDR"), 10, 10};
    case MoveTypeResizeTop | MoveTypeResizeRight:
    case MoveTypeResizeBottom | MoveTypeResizeLeft: return ResizeCursor{QStringLiteral("ResizeCursorDL"), 10, 10};
    default: return std::nullopt;
    }
}

MovableView::MovableView(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is down, and hovering could not restart
    // the rest timer.
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

MovableView::~MovableView() = default;

MovableViewDelegate* MovableView::delegate() const {
    // A QObject delegate that has gone away is no delegate.
    if (delegateIsObject_ && delegateObject_.isNull()) return nullptr;
    return delegate_;
}

// delegateObject_ is null both for a delegate that is no QObject and for a QObject already
// destroyed; the flag lets delegate() tell them apart. A delegate that is no QObject is not
// watched, so it must be unset here before it dies.
void MovableView::setDelegate(MovableViewDelegate* delegate) {
    delegate_ = delegate;
    QObject* object = delegate ? dynamic_cast<QObject*>(delegate) : nullptr;
    delegateObject_ = object;
    delegateIsObject_ = object != nullptr;
}

platform::Window* MovableView::movingWindow() const { return movingWindow_.data(); }
void MovableView::setMovingWindow(platform::Window* window) { movingWindow_ = window; }

// ---------------------------------------------------------------- presses

void MovableView::takePressPoints(platform::Point p) {
    mouseDownLocationInScreen_ = p;
    // Without a moving window there are no window coordinates to convert to, and the local press
    // point becomes the origin; the screen point is still valid.
    if (platform::Window* w = movingWindow_.data()) mouseDownLocation_ = w->convertPointFromScreen(p);
    else mouseDownLocation_ = {0, 0};
}

void MovableView::mouseDown(const QMouseEvent* event) {
    const Qt::KeyboardModifiers modifiers = event ? event->modifiers() : QGuiApplication::keyboardModifiers();
    if (modifiers & Qt::ControlModifier) {
        contextualMenuMode_ = true;
        rightMouseDown(event);
        return;
    }
    // mouseUp returns early in this mode without clearing it, so the next plain press has to.
    contextualMenuMode_ = false;
    stopPopoverTimer();
    const platform::Point p = pointerLocation();
    takePressPoints(p);
    // Both samples start equal, which makes the speed zero until a drag step separates them.
    mouseLocation_ = p;
    lastTime_ = platform::monotonicNow();
    lastLocation_ = p;
    mouseTime_ = lastTime_;
    if (MovableViewDelegate* d = delegate()) d->windowDraggingMouseDown(this);
}

void MovableView::rightMouseDown(const QMouseEvent*) {
    // The menu that opens must not get the hover preview over it.
    stopPopoverTimer();
    takePressPoints(pointerLocation());
    if (MovableViewDelegate* d = delegate()) d->windowDraggingRightMouseDown(this);
}

void MovableView::mouseDragged(const QMouseEvent*) {
    if (contextualMenuMode_) return;
    stopPopoverTimer();
    // The shift comes before the first report. During windowDraggingMouseWillDrag both samples are
    // therefore equal and mouseSpeed gives (0, 0), while mouseLocation still returns the previous
    // step's point.
    lastLocation_ = mouseLocation_;
    lastTime_ = mouseTime_;
    const platform::Point p = pointerLocation();
    // The delegate may delete the view inside its report; the guard stops the code from touching
    // members afterwards.
    QPointer<MovableView> alive(this);
    if (MovableViewDelegate* d = delegate()) d->windowDraggingMouseWillDrag(this, mouseDownLocation_);
    if (!alive) return;
    mouseLocation_ = p;
    mouseTime_ = platform::monotonicNow();
    // The delegate is fetched again because the first report may have replaced or cleared it.
    if (MovableViewDelegate* d = delegate()) d->windowDraggingMouseDragged(this, mouseDownLocation_);
}

void MovableView::mouseUp(const QMouseEvent*) {
    if (contextualMenuMode_) return;
    if (MovableViewDelegate* d = delegate()) d->windowDraggingMouseUp(this);
}

// The time runs from the older sample to the call, so the result decays while the pointer is held
// still. With samples 10 points apart and the older at 1.00 s, a call at 1.05 s gives 200 points
// per second and one at 1.10 s gives 100.
platform::Point MovableView::mouseSpeed() const {
    const double dt = platform::monotonicNow() - lastTime_;
    if (dt == 0 || dt > kSpeedTimeLimit) return {0, 0};
    return {(mouseLocation_.x - lastLocation_.x) / dt, (mouseLocation_.y - lastLocation_.y) / dt};
}

// ---------------------------------------------------------------- hover

void MovableView::mouseEntered(const QEvent*) {
    QPointer<MovableView> alive(this);
    if (MovableViewDelegate* d = delegate()) d->windowCursorDidEnter(this);
    if (!alive) return;
    // Read after the delegate's report, so a move type it sets there already decides this cursor.
    if (const std::optional<ResizeCursor> cursor = resizeCursorForMoveType(moveType_))
        setCursor(cursorFor(*cursor, moveType_));
    mouseEntered_ = true;
    setPopoverTimer();
}

// Restarting on each hover move means the rest report waits for a full 0.2 seconds without
// movement.
void MovableView::mouseMoved(const QMouseEvent*) { setPopoverTimer(); }

void MovableView::mouseExited(const QEvent*) {
    if (mouseEntered_) {
        setCursor(Qt::ArrowCursor);
        mouseEntered_ = false;
    }
    stopPopoverTimer();
    if (MovableViewDelegate* d = delegate()) d->windowCursorDidExit(this);
}

void MovableView::setPopoverTimer() {
    popoverTimer_.stop();
    popoverTimer_.startOnce(kRestDelay, this, [this] { showPopover(); });
}

void MovableView::showPopover() {
    if (MovableViewDelegate* d = delegate()) d->windowCursorDidStop(this);
}

// ---------------------------------------------------------------- drags of files and text

bool MovableView::draggingEntered(const QMimeData* data) {
    if (!data || !(data->hasUrls() || data->hasText())) return false;
    if (MovableViewDelegate* d = delegate()) d->windowDraggingMouseEntered(this);
    // The answer depends on the data alone; it is true even when no delegate is set.
    return true;
}

void MovableView::draggingExited() {
    if (MovableViewDelegate* d = delegate()) d->windowDraggingMouseExited(this);
}

// ---------------------------------------------------------------- removal and geometry

void MovableView::removeFromSuperview() {
    movingWindow_.clear();
    // Must come before hide(): hiding a widget under the pointer can produce a leave event, which
    // would otherwise reach the delegate through mouseExited.
    setDelegate(nullptr);
    popoverTimer_.stop();
    hide();
    // The view may be removed from inside its own event handler.
    deleteLater();
}

void MovableView::setFrame(const platform::Rect& frame, double superviewHeight) {
    // The unrounded frame is kept, so placing the view repeatedly does not accumulate rounding.
    frame_ = frame;
    placeInSuperview(superviewHeight);
}

void MovableView::placeInSuperview(double superviewHeight) {
    // The superview measures from its top left; our frames from its bottom left.
    const double top = superviewHeight - frame_.maxY();
    // In a superview 800 high, a frame with y 100 and height 50 has maxY 150 and lands at top 650.
    // Fractions round outwards, so the widget covers the whole frame: 10.4 to 15.4 becomes 10 to
    // 16.
    setGeometry(QRectF(frame_.minX(), top, frame_.width(), frame_.height()).toAlignedRect());
}

// ---------------------------------------------------------------- Qt events

void MovableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown(event);
    else if (event->button() == Qt::RightButton) rightMouseDown(event);
    event->accept();
}

void MovableView::mouseMoveEvent(QMouseEvent* event) {
    // A left button held together with others still drags; with just another button held, the move
    // is reported nowhere.
    if (event->buttons() & Qt::LeftButton) mouseDragged(event);
    else if (event->buttons() == Qt::NoButton) mouseMoved(event);
    event->accept();
}

void MovableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUp(event);
    event->accept();
}

void MovableView::enterEvent(QEnterEvent* event) { mouseEntered(event); }
void MovableView::leaveEvent(QEvent* event) { mouseExited(event); }

void MovableView::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting the entry keeps the view the drag's target, so that its exit
    // is reported; the moves below refuse the drop itself.
    if (draggingEntered(event->mimeData())) event->accept();
    else event->ignore();
}

void MovableView::dragMoveEvent(QDragMoveEvent* event) { event->ignore(); }
void MovableView::dragLeaveEvent(QDragLeaveEvent*) { draggingExited(); }

void MovableView::paintEvent(QPaintEvent*) {
    // Handles and the tab's hit area are transparent.
}
