/*
 * Keeps a stack of screens and swaps which one shows in a shared container view. A push hides the
 * screen below and lays the new one over the container; a pop does the reverse and parks the
 * removed screen until the event loop runs again. Both then record an anchor and a start scale,
 * which fadeIn reads, so these must be set before it is called. The container may belong to
 * another owner, and is therefore watched through a guarded pointer.
 */
#include "folderpopup/QVRNavigationController.h"

#include "folderpopup/QVRBackgroundView.h"
#include "platform/Scheduler.h"

#include <QPainter>
#include <QPointer>

QVRNavigationController::QVRNavigationController() = default;

QVRNavigationController::~QVRNavigationController() {
    // Screens lose their pointer to the controller before they are destroyed, so their destructors
    // cannot call back into it. Parked screens lost theirs when popped.
    for (auto& screen : stack_) screen->setNavigationController(nullptr);
    stack_.clear();
    popped_.clear();
}

QWidget* QVRNavigationController::view() {
    // The guarded pointer turns null if a new owner deletes the view; the next call then makes a
    // fresh one.
    if (!view_) {
        ownedView_ = std::make_unique<QVRBackgroundView>();
        view_ = ownedView_.get();
    }
    return view_;
}

QWidget* QVRNavigationController::takeView() {
    view();
    // Only ownership moves; view_ still points at the widget. A second call while it lives answers
    // null.
    return ownedView_.release();
}

QPointF QVRNavigationController::anchorFor(const QRectF& r) const {
    if (r.isNull() || !view_ || view_->width() <= 0 || view_->height() <= 0) return {0.5, 0.5};
    // The rectangle's centre as a fraction of the view: a 100 x 100 item at (150, 100) in an 800 x
    // 600 view gives (0.25, 0.25).
    return {(r.x() + r.width() / 2) / view_->width(), (r.y() + r.height() / 2) / view_->height()};
}

namespace {

// A picture of the arriving screen, drawn scaled about the anchor and faded
// in, in place of the screen while the transition runs.
class ZoomOverlay : public QWidget {
public:
    ZoomOverlay(QWidget* parent, const QPixmap& picture, QPointF anchor, double startScale)
        : QWidget(parent), picture_(picture), anchor_(anchor), startScale_(startScale) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    void setProgress(double t) {
        progress_ = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scale runs ahead of opacity: at half progress the scale has covered 0.75 of its way
        // (0.75 becomes 0.9375, 2 becomes 1.25) while opacity is only 0.25.
        const double easeOut = 1 - (1 - progress_) * (1 - progress_);
        const double scale = startScale_ + (1 - startScale_) * easeOut;
        p.setOpacity(progress_ * progress_); // ease-in
        const QPointF pivot(anchor_.x() * width(), anchor_.y() * height());
        // Moving the pivot to the origin, scaling and moving back keeps the anchor point still on
        // screen.
        p.translate(pivot);
        p.scale(scale, scale);
        p.translate(-pivot);
        p.drawPixmap(rect(), picture_);
    }

private:
    QPixmap picture_;
    QPointF anchor_;
    double startScale_;
    double progress_ = 0;
};

} // namespace

void QVRNavigationController::fadeIn(QWidget* screenView) {
    // 0.1 s from the start scale and transparent to full size and opaque;
    // the screen itself shows again at the end.
    constexpr double kDuration = 0.1;
    constexpr int kSteps = 6;
    // The overlay is a sibling of the screen's view, so that view needs its parent and geometry
    // before this runs.
    auto* overlay = new ZoomOverlay(screenView->parentWidget(), screenView->grab(), lastAnchor_, lastStartScale_);
    overlay->setGeometry(screenView->geometry());
    overlay->show();
    overlay->raise();
    screenView->hide();
    // Either widget may be deleted before the last step, so the steps check these guarded
    // pointers.
    QPointer<QWidget> view(screenView);
    QPointer<ZoomOverlay> guard(overlay);
    for (int k = 1; k <= kSteps; ++k) {
        platform::runAfter(kDuration * k / kSteps, overlay, [view, guard, k] {
            if (!guard) return;
            if (k < kSteps) {
                guard->setProgress(double(k) / kSteps);
                return;
            }
            if (view) view->show();
            guard->hide();
            guard->deleteLater();
        });
    }
}

void QVRNavigationController::setRootViewController(std::unique_ptr<Screen> screen) {
    for (auto& old : stack_) {
        old->willDisappearFromPop();
        // Detaching the views leaves the container without old screens and takes their lifetime
        // away from it.
        if (QWidget* v = old->view()) v->setParent(nullptr);
        old->setNavigationController(nullptr);
    }
    stack_.clear();
    // The stack is empty here, so the new root appears without a zoom. A null screen leaves it
    // empty.
    pushViewController(std::move(screen), QRectF());
}

void QVRNavigationController::pushViewController(std::unique_ptr<Screen> screen, const QRectF& fromRect) {
    if (!screen) return;
    // The screen below leaves the view; a pop brings it back.
    if (Screen* below = topViewController())
        if (QWidget* v = below->view()) v->hide();
    Screen* s = screen.get();
    stack_.push_back(std::move(screen));
    // Set before the view is asked for, so the screen can already reach its controller then.
    s->setNavigationController(this);
    QWidget* container = view();
    QWidget* v = s->view();
    v->setParent(container);
    v->setGeometry(container->rect());
    v->show();
    v->raise();
    s->didAppearByPush();
    lastAnchor_ = anchorFor(fromRect);
    lastStartScale_ = 0.75;
    if (stack_.size() > 1) fadeIn(v);
}

void QVRNavigationController::popViewController() {
    // The root cannot be popped.
    if (stack_.size() < 2) return;
    std::unique_ptr<Screen> top = std::move(stack_.back());
    stack_.pop_back();
    QWidget* topView = top->view();
    // The uncovered view takes over this frame, because a covered view is not resized here and its
    // own may be out of date.
    const QRect frame = topView ? topView->geometry() : view()->rect();
    top->willDisappearFromPop();
    if (topView) topView->hide();
    top->setNavigationController(nullptr);
    Screen* under = stack_.back().get();
    QWidget* v = under->view();
    v->setParent(view());
    v->setGeometry(frame);
    v->show();
    v->raise();
    // Asked after the view has its new frame, so the item's rectangle fits the current layout.
    // Without an answer the zoom uses the centre.
    const std::optional<QRectF> from = under->didAppearFromPop();
    lastAnchor_ = anchorFor(from.value_or(QRectF()));
    lastStartScale_ = 2.0;
    fadeIn(v);
    // The popped screen goes once the current event is over: a pop may come
    // from inside one of its own views.
    popped_.push_back(std::move(top));
    platform::runAfter(0, this, [this] { popped_.clear(); });
}
