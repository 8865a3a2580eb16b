/*
 * Carries one tab view in a transparent window and slides its picture off the edge and back. Hides
 * and unhides go through startSlide, and the animation then calls back into collapseAnimation
 * while it runs and animationDidEnd when it is over. Both ignore an animation other than the one
 * in hideAnimation_, so a new slide can replace a running one without the old one interfering.
 * Alpha 0 marks a hidden tab: a finished hide sets it, and an unhide requires it unless a hide is
 * still under way.
 */
#include "docked/HeaderWindow.h"

#include "settings/Settings.h"
#include "platform/UserDefaults.h"
#include "themes/Theme.h"

#include <QWidget>
#include <cmath>

namespace {}

// Stationary and Transient are alternatives, so exactly one is taken before the all-spaces bit is
// added. The settings are read at each call; a changed setting reaches a window only when the
// result is applied to it again.
unsigned long HeaderWindow::closedCollectionBehavior() {
    unsigned long behavior = settings::boolValue(QLatin1String(Settings::KXShowInMissionControl))
                                 ? platform::kWindowCollectionBehaviorStationary
                                 : platform::kWindowCollectionBehaviorTransient;
    if (settings::boolValue(QLatin1String(Settings::KXCanJoinAllSpaces)))
        behavior |= platform::kWindowCollectionBehaviorCanJoinAllSpaces;
    return behavior;
}

// One full frame length towards the edge, y up: a window 30 high at the bottom gives (0, -30). No
// edge gives no offset, so such a slide moves nothing and only the alpha changes.
platform::Point HeaderWindow::hiddenOffset(EdgeAnchor anchor, platform::Size frameSize) {
    switch (anchor) {
    case EdgeAnchorBottom: return {0, -frameSize.height};
    case EdgeAnchorTop: return {0, frameSize.height};
    case EdgeAnchorLeft: return {-frameSize.width, 0};
    case EdgeAnchorRight: return {frameSize.width, 0};
    default: return {0, 0};
    }
}

HeaderWindow::HeaderWindow(const platform::Rect& contentRect, DataModel* model, MovableViewDelegate* controller,
                           bool isAccessory, platform::Window* movingTarget)
    : platform::Window(contentRect), model_(model) {
    Q_UNUSED(isAccessory);
    setHasShadow(false);
    setCollectionBehavior(closedCollectionBehavior());
    setBackgroundColor(Qt::transparent);
    setOpaque(false);
    // Many tabs come onto the screen at once at start: as their pictures first.
    setMayShowAsPicture(true);

    auto* view = new HeaderImageView(platform::Rect(0, 0, contentRect.width(), contentRect.height()), model,
                                     contentView());
    view->setHostWindow(this);
    view->setMovingWindow(movingTarget ? movingTarget : this);
    view->setDelegate(controller);
    view->show();
    // The view is handed to the content view as its child, so this pointer does not own it and
    // turns null if the view goes first.
    movableView_ = view;

    // The view's frame is measured from the window's bottom; a new height
    // places it again.
    connect(this, &platform::Window::frameChanged, this, [this] {
        if (HeaderImageView* v = movableView_.data()) v->placeInSuperview(frame().height());
    });
    // Comes last because it needs movableView_; until here the view has the size of the whole
    // window.
    updateLayout();
}

// The slide has this window as its delegate and may run on after it, so the link is cut first.
HeaderWindow::~HeaderWindow() { disownHideAnimation(); }

// Only stored here; the view receives the new model at the next updateLayout.
void HeaderWindow::setModel(DataModel* model) { model_ = model; }

void HeaderWindow::updateLayout() {
    HeaderImageView* view = movableView_.data();
    if (!view) return;
    view->setModel(model_.data());
    DataModel* m = model_.data();
    const EdgeAnchor anchor = m ? m->anchor() : EdgeAnchorNotFound;
    const platform::Size size = m && m->theme() ? m->theme()->sizeForAnchor(anchor) : platform::Size{};
    const platform::Size bounds = frame().size;
    view->setFrame(headerViewFrame(anchor, size, bounds, view->frame().origin), bounds.height);
    view->update();
}

void HeaderWindow::displayHeader() {
    if (HeaderImageView* view = movableView_.data()) view->update();
}

void HeaderWindow::startAnimation() {
    if (HeaderImageView* view = movableView_.data()) view->startAnimation();
}

// ---------------------------------------------------------------- hide and unhide

void HeaderWindow::disownHideAnimation() {
    // A disowned slide runs on without effect.
    if (hideAnimation_) hideAnimation_->setDelegate(nullptr);
    hideAnimation_.reset();
}

void HeaderWindow::startSlide(platform::Point start, platform::Point end, bool collapse, double duration) {
    disownHideAnimation();
    auto animation = std::make_shared<CollapseAnimation>(this);
    animation->setDuration(duration);
    animation->setStartPoint(start);
    animation->setEndPoint(end);
    animation->setIsCollapse(collapse);
    // Stored before the start, because the callbacks compare against it and would ignore a step
    // reported from within startAnimation.
    hideAnimation_ = animation;
    animation->startAnimation();
}

void HeaderWindow::stopHideAnimation() {
    if (!hideAnimation_) return;
    // Disowned before the offset and alpha are reset, so that no later step can change them again.
    disownHideAnimation();
    if (HeaderImageView* view = movableView_.data()) view->setLayerTransform({0, 0});
    setAlphaValue(1);
}

void HeaderWindow::hideWithAnimation() {
    const EdgeAnchor anchor = model_ ? model_->anchor() : EdgeAnchorNotFound;
    startSlide({0, 0}, hiddenOffset(anchor, frame().size), true,
               settings::floatValue(QLatin1String(Settings::KXHideAnimationSpeed)));
}

void HeaderWindow::unhideWithAnimation() {
    const EdgeAnchor anchor = model_ ? model_->anchor() : EdgeAnchorNotFound;
    const platform::Point hidden = hiddenOffset(anchor, frame().size);
    const double speed = settings::floatValue(QLatin1String(Settings::KXHideAnimationSpeed));
    if (hideAnimation_ && hideAnimation_->isCollapse()) {
        // A hide still sliding turns back from where the picture is, in the
        // share of the time that the way back takes.
        const platform::Point at = movableView_ ? movableView_->layerTransform() : platform::Point{};
        // With a hidden offset of 40 points, the picture at 10 and a speed of 0.4 seconds, the
        // share is 0.25 and the way back takes 0.1 seconds. A full length of 0 (no edge) would
        // divide by zero, hence share 0.
        const double full = std::hypot(hidden.x, hidden.y);
        const double share = full > 0 ? std::hypot(at.x, at.y) / full : 0;
        startSlide(at, {0, 0}, false, speed * share);
        return;
    }
    // A tab that already shows is left alone; sliding it in would first make it jump off its edge.
    if (alphaValue() != 0) return;
    startSlide(hidden, {0, 0}, false, speed);
}

void HeaderWindow::collapseAnimation(CollapseAnimation* animation, double progressAt) {
    if (!animation || animation != hideAnimation_.get()) return;
    platform::ScopedScreenUpdatesDisabled suspended;
    // Rounding to float matters at the threshold below: 0.1 becomes slightly more than 0.1 and so
    // already counts as past it.
    const double f = float(progressAt);
    const platform::Point s = animation->startPoint(), e = animation->endPoint();
    // Straight interpolation: from (0, -40) to (0, 0) at f = 0.25 the offset is (0, -30).
    const platform::Point offset{s.x * (1 - f) + e.x * f, s.y * (1 - f) + e.y * f};
    if (HeaderImageView* view = movableView_.data()) view->setLayerTransform(offset);
    // A hide leaves the alpha to animationDidEnd. An unhide makes the window visible in one go
    // once a tenth of the progress is passed; one that turned back from a hide has alpha 1
    // already.
    if (!animation->isCollapse()) {
        if (alphaValue() == 1) return;
        if (f > 0.1) setAlphaValue(1);
    }
}

void HeaderWindow::animationDidEnd(ProgressAnimation* animation) {
    if (!animation || animation != hideAnimation_.get()) return;
    // The comparison above settles the type, as hideAnimation_ holds a CollapseAnimation.
    auto* slide = static_cast<CollapseAnimation*>(animation);
    if (slide->isCollapse()) {
        // Alpha goes to 0 before the offset is reset; the other way round the picture could flash
        // up in its place.
        setAlphaValue(0);
        if (HeaderImageView* view = movableView_.data()) view->setLayerTransform({0, 0});
    }
    hideAnimation_->setDelegate(nullptr);
    hideAnimation_.reset();
}
