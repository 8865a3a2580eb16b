/*
 * Shows a note's text view through a scaled proxy in a graphics scene and keeps the outer
 * scrollers in step with the text view's own bars. Attaching a view, a zoom change and a resize
 * all end in tile, which derives the proxy's size from the viewport and scale_. The view and the
 * scrollers may arrive in either order: whichever comes second makes the connection through
 * follow.
 */
#include "notes/KXNoteScrollView.h"

#include "notes/ZoomTextView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QNativeGestureEvent>
#include <algorithm>

KXNoteScrollView::KXNoteScrollView(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    scene_ = new QGraphicsScene(this);
    graphicsView_ = new QGraphicsView(scene_, this);
    graphicsView_->setFrameShape(QFrame::NoFrame);
    // The graphics view itself never scrolls; scrolling belongs to the text view inside it, whose
    // bars the outer scrollers drive.
    graphicsView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphicsView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphicsView_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    graphicsView_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                  QPainter::SmoothPixmapTransform);
    graphicsView_->setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    grid->addWidget(graphicsView_, 0, 0);
    setBackgroundColor(QColor());
    // The text view follows the size the layout gives the graphics view.
    graphicsView_->viewport()->installEventFilter(this);
}

KXNoteScrollView::~KXNoteScrollView() = default;

void KXNoteScrollView::setDocumentView(ZoomTextView* view) {
    if (proxy_) {
        // removeItem hands the proxy back to the caller, hence the delete, which also destroys the
        // text view embedded in it. A view that was replaced must not be used again.
        scene_->removeItem(proxy_);
        delete proxy_;
        proxy_ = nullptr;
    }
    textView_ = view;
    if (!view) return;
    proxy_ = scene_->addWidget(view);
    proxy_->setFocusPolicy(Qt::StrongFocus);
    // Focus given to the scroll view goes to the graphics view, which passes keys to the scene's
    // focus item, set below.
    setFocusProxy(graphicsView_);
    // The view may have been zoomed before it came here; later changes arrive through zoomApplied.
    scale_ = view->appliedZoom();
    connect(view, &ZoomTextView::zoomApplied, this, [this](double scale, bool) {
        scale_ = scale;
        tile();
    });
    if (vertical_) follow(vertical_, view->verticalScrollBar());
    if (horizontal_) follow(horizontal_, view->horizontalScrollBar());
    tile();
    scene_->setFocusItem(proxy_);
    view->setFocus();
}

// The inner bar decides range and steps; only the value travels both ways. That does not loop,
// because a scroll bar emits valueChanged only when its value really changes.
void KXNoteScrollView::follow(ColorScroller* outer, QScrollBar* inner) {
    if (!outer || !inner) return;
    auto sync = [outer, inner] {
        // The range goes first: setValue clamps to it, so a value beyond the old range would
        // otherwise be cut.
        outer->setRange(inner->minimum(), inner->maximum());
        outer->setPageStep(inner->pageStep());
        outer->setSingleStep(inner->singleStep());
        outer->setValue(inner->value());
        outer->setVisible(inner->maximum() > inner->minimum());
    };
    connect(inner, &QScrollBar::rangeChanged, outer, sync);
    connect(inner, &QScrollBar::valueChanged, outer, [outer](int v) { outer->setValue(v); });
    connect(outer, &QScrollBar::valueChanged, inner, [inner](int v) { inner->setValue(v); });
    sync();
}

void KXNoteScrollView::setVerticalScroller(ColorScroller* scroller) {
    placeScroller(vertical_, scroller, Qt::Vertical);
}

void KXNoteScrollView::setHorizontalScroller(ColorScroller* scroller) {
    placeScroller(horizontal_, scroller, Qt::Horizontal);
}

void KXNoteScrollView::placeScroller(QPointer<ColorScroller>& slot, ColorScroller* scroller, Qt::Orientation axis) {
    // Deleting the old scroller also drops the connections follow made for it. The scroller passed
    // in must therefore be a different one, or null.
    if (slot) delete slot.data();
    slot = scroller;
    if (!scroller) return;
    const bool vertical = axis == Qt::Vertical;
    static_cast<QGridLayout*>(layout())->addWidget(scroller, vertical ? 0 : 1, vertical ? 1 : 0);
    if (textView_) follow(scroller, vertical ? textView_->verticalScrollBar() : textView_->horizontalScrollBar());
}

void KXNoteScrollView::setBackgroundColor(const QColor& color) {
    const QColor fill = color.isValid() ? color : QColor(Qt::white);
    graphicsView_->setBackgroundBrush(fill);
    if (textView_) {
        QPalette palette = textView_->palette();
        palette.setColor(QPalette::Base, fill);
        palette.setColor(QPalette::Window, fill);
        textView_->setPalette(palette);
        textView_->setAutoFillBackground(true);
    }
    // The scrollers get the colour as given, so an invalid one reaches them as invalid and not as
    // white.
    for (ColorScroller* s : {vertical_.data(), horizontal_.data()})
        if (s) s->setColor(color);
}

void KXNoteScrollView::tile() {
    if (!proxy_ || !textView_) return;
    const QSize viewSize = graphicsView_->viewport()->size();
    // A scale of zero or less counts as 1, which keeps the divisions below defined.
    const double s = scale_ > 0 ? scale_ : 1.0;
    proxy_->setScale(s);
    proxy_->setPos(0, 0);
    // A 300 x 180 viewport at scale 0.75 gives a 400 x 240 text view, which drawn at 0.75 fills
    // the viewport exactly. The text wraps at 400.
    proxy_->resize(QSizeF(viewSize.width() / s, viewSize.height() / s));
    // With the scene as large as the viewport there is nothing for the graphics view to scroll.
    scene_->setSceneRect(0, 0, viewSize.width(), viewSize.height());
}

void KXNoteScrollView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    tile();
}

bool KXNoteScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (graphicsView_ && watched == graphicsView_->viewport()) {
        if (event->type() == QEvent::Resize) tile();
        if (event->type() == QEvent::Show && textView_) textView_->scrollViewDidShow();
        if (event->type() == QEvent::ContextMenu && textView_ && proxy_ && !proxy_->hasFocus()) {
            // The scene hands a context menu only to the item with the focus,
            // and a window not yet activated has none: a right click into a
            // note just opened would do nothing. It goes to the text view.
            auto* e = static_cast<QContextMenuEvent*>(event);
            // The position passes from the viewport to the scene and then to the proxy's unscaled
            // units: at scale 0.5 a click at (100, 50) is (200, 100) in the text view.
            const QPointF inView = proxy_->mapFromScene(graphicsView_->mapToScene(e->pos()));
            const QPoint inViewport = textView_->viewport()->mapFrom(textView_, inView.toPoint());
            QContextMenuEvent forwarded(e->reason(), inViewport, e->globalPos(), e->modifiers());
            QCoreApplication::sendEvent(textView_->viewport(), &forwarded);
            // Consumed, so the graphics view does not handle the same click a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool KXNoteScrollView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && textView_) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // scale_ is not touched here; it follows when the text view emits zoomApplied.
            textView_->magnify(gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}
