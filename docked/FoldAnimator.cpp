#include "docked/FoldAnimator.h"
#include "docked/HoverPreview.h"
#include "docked/KXWindowController.h"
#include "docked/DismissWindow.h"
#include "windowstate/DockedDocument.h"
#include "windowstate/RimletExtension.h"
#include "settings/Settings.h"
#include "platform/Screens.h"
#include "themes/Theme.h"

#include <cmath>

namespace {
constexpr double kEndStepDelay = 0.15; // seconds from an animation's end to the real windows
constexpr double kHeldTabAlpha = 0.01; // a tab window that must keep the pointer, unseen
} // namespace

double FoldAnimator::foldAnimationDuration() {
    const double seconds = settings::floatValue(QLatin1String(Settings::KXFoldAnimationSpeed));
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

void FoldAnimator::refreshSnapshot() {
    if (!wc_.animationWindow_) return;
    UIImage image;
    if (wc_.contentWindow_) image.setImage(wc_.contentWindow_->image());
    wc_.animationWindow_->refreshImage(image);
}

std::unique_ptr<AnimationWindow> FoldAnimator::generateAnimationWindowInScreen(
    const std::optional<platform::ScreenInfo>& screen, const UIImage& image) {
    DataModel* m = wc_.model();
    auto window = std::make_unique<AnimationWindow>(screen ? screen : (m ? m->screen() : std::nullopt), m, image,
                                                    wc_.animationWindowHasShadow());
    if (OrigamiLayer* fold = window->origamiLayer())
        fold->setSlidingAnimation(!settings::boolValue(QLatin1String(Settings::KXFoldingEffect)));
    return window;
}

void FoldAnimator::updateAnimatingWindow(bool fold) {
    if (!wc_.headerWindow_) return;
    platform::ScopedScreenUpdatesDisabled suspended;
    UIImage image;
    if (wc_.contentWindow_) image.setImage(wc_.contentWindow_->image());
    if (wc_.animationWindow_) {
        wc_.headerWindow_->removeChildWindow(wc_.animationWindow_.get());
        dismissWindow(std::move(wc_.animationWindow_));
    }
    DataModel* m = wc_.model();
    wc_.animationWindow_ = wc_.generateAnimationWindowInScreen(m ? m->screen() : std::nullopt, image);
    if (fold)
        if (OrigamiLayer* layer = wc_.animationWindow_->origamiLayer()) layer->setHeight(0.0);
    wc_.updateLayout();
    wc_.headerWindow_->addChildWindow(wc_.animationWindow_.get(), platform::WindowOrderingMode::Below);
}

std::shared_ptr<CollapseAnimation> FoldAnimator::newCollapseAnimation() {
    auto animation = std::make_shared<CollapseAnimation>(&wc_);
    if (std::shared_ptr<CollapseAnimation> old = animation_.lock()) old->setDelegate(nullptr);
    if (shrinkAnimation_) {
        shrinkAnimation_->setDelegate(nullptr);
        shrinkAnimation_.reset();
    }
    animation_ = animation;
    ++animationGeneration_;
    animation->setDuration(foldAnimationDuration());
    return animation;
}

void FoldAnimator::expand(QObject*) {
    wc_.hover_->closePreview();
    wc_.expandWithoutMakingKeyWindow(false);
}

void FoldAnimator::expandWithRefreshing() {
    refreshSnapshot();
    wc_.expand(nullptr);
}

void FoldAnimator::expandWithoutMakingKeyWindow(bool withoutKey) {
    DataModel* m = wc_.model();
    if (!m || !wc_.headerWindow_) return;
    // The opening takes the tab over from a hide still sliding.
    wc_.headerWindow_->stopHideAnimation();
    // An opening that ends with the note taking the keyboard takes it now:
    // the keys typed while it unfolds are held for it (the tab window stays
    // on the screen, unseen, to hold them).
    if (!withoutKey && !wc_.animationWindow_) wc_.headerWindow_->holdKeys();
    if (wc_.animationWindow_) {
        wc_.springBackExpand();
        return;
    }
    std::shared_ptr<CollapseAnimation> animation;
    {
        platform::ScopedScreenUpdatesDisabled suspended;
        wc_.setIsAnimating(true);
        m->setExpanded(true);
        if (!wc_.contentWindow_) wc_.updateContentWindow(false);
        if (ContentWindow* content = wc_.contentWindow_.get()) {
            content->updateLayout();
            content->setAlphaValue(0.0);
        }
        if (!wc_.animationWindow_) {
            wc_.updateAnimatingWindow(true);
            if (wc_.animationWindow_) {
                wc_.animationWindow_->setAlphaValue(1.0);
                wc_.animationWindow_->orderFront();
            }
        }
        animation = newCollapseAnimation();
        animation->setIsCollapse(false);
        animation->setStartPoint(m->headerOriginWhenCollapsed());
        animation->setEndPoint(m->expandedHeaderOrigin());
        animation->setAvoidMakingKeyWindow(withoutKey);
        wc_.collapseAnimation(animation.get(), 0.0);
        if (wc_.animationWindow_) {
            wc_.animationWindow_->restoreCachedImage();
            wc_.animationWindow_->flushWindow();
            wc_.animationWindow_->display();
        }
    }
    // From the event loop, once the first frame is on the screen.
    platform::runAfter(0, &wc_, [animation] { animation->startAnimation(); });
}

platform::Point FoldAnimator::springBackStartPoint() {
    DataModel* m = wc_.model();
    if (!m) return {};
    const platform::Point o = m->headerOrigin();
    const platform::Point x = m->expandedHeaderOrigin();
    const double e = wc_.excessHeight_;
    switch (m->anchor()) {
    case EdgeAnchorBottom: return {o.x, x.y - e};
    case EdgeAnchorTop: return {o.x, x.y + e};
    case EdgeAnchorLeft: return {x.x - e, o.y};
    case EdgeAnchorRight: return {x.x + e, o.y};
    default: return {0, 0};
    }
}

void FoldAnimator::springBackExpand() { springBack(false); }

// The held tab springs back to where it came from: the open place, or its
// edge when it was closing (whose animation starts from the event loop).
void FoldAnimator::springBack(bool toCollapse) {
    DataModel* m = wc_.model();
    if (!m || !wc_.headerWindow_) return;
    // A tab taken hold of during an opening holds no keys.
    wc_.headerWindow_->releaseKeys();
    if (!wc_.animationWindow_) wc_.updateAnimatingWindow(false);
    const platform::Point start = springBackStartPoint();
    wc_.setIsAnimating(true);
    std::shared_ptr<CollapseAnimation> animation = newCollapseAnimation();
    animation->setIsCollapse(toCollapse);
    animation->setStartPoint(start);
    animation->setEndPoint(toCollapse ? m->headerOriginWhenCollapsed() : m->expandedHeaderOrigin());
    wc_.collapseAnimation(animation.get(), 0.0);
    if (wc_.animationWindow_) {
        wc_.animationWindow_->restoreCachedImage();
        wc_.animationWindow_->flushWindow();
        wc_.animationWindow_->display();
    }
    if (toCollapse) platform::runAfter(0, &wc_, [animation] { animation->startAnimation(); });
    else animation->startAnimation();
}

void FoldAnimator::collapse(QObject*) {
    wc_.hover_->stopCollapseTimer();
    DataModel* m = wc_.model();
    if (!m || !wc_.headerWindow_) return;
    // Keys typed while a note closes are not its own.
    wc_.headerWindow_->releaseKeys();
    // A closed tab at rest has nothing to fold away.
    if (!m->isExpanded() && !wc_.isAnimating_) return;
    if (wc_.needsSave()) {
        saveThenClose();
        return;
    }
    wc_.closeAfterSave_ = false;
    if (wc_.excessHeight_ > 0) {
        wc_.springBackCollapse();
        return;
    }
    if (!wc_.animationWindow_) wc_.updateAnimatingWindow(false);
    wc_.setIsAnimating(true);
    std::shared_ptr<CollapseAnimation> animation = newCollapseAnimation();
    animation->setIsCollapse(true);
    animation->setStartPoint(m->floatingHeaderOriginFromHeaderPosition());
    animation->setEndPoint(m->headerOriginWhenCollapsed());
    if (wc_.animationWindow_) {
        wc_.animationWindow_->restoreCachedImage();
        wc_.animationWindow_->flushWindow();
        wc_.animationWindow_->display();
    }
    platform::runAfter(0, &wc_, [animation] { animation->startAnimation(); });
}

// The item closes once its text is safely written. The document writes from
// the event loop, so the outcome may come later; a failed write keeps the
// item open (the document controller tells the user once), since closing
// would take away the only view of the unsaved text.
void FoldAnimator::saveThenClose() {
    if (wc_.closeAfterSave_) return; // a save for closing is already on its way
    DataModel* m = wc_.model();
    if (!m || !wc_.document_ || wc_.documentObject_.isNull()) return;
    wc_.closeAfterSave_ = true;
    auto failed = std::make_shared<bool>(false);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = wc_.connect(wc_.document_, &platform::Document::saveFinished, &wc_,
                              [this, failed, connection](const platform::DocumentError& error) {
                                  if (error.isError()) *failed = true;
                                  // Decide once the document has settled its flags
                                  // and no other save of it is still queued.
                                  platform::runAfter(0, &wc_, [this, failed, connection] {
                                      if (!wc_.closeAfterSave_) return;
                                      if (wc_.document_ && !wc_.documentObject_.isNull() && wc_.document_->isSaving())
                                          return;
                                      wc_.disconnect(*connection);
                                      wc_.closeAfterSave_ = false;
                                      if (*failed || !wc_.model() || wc_.needsSave()) return;
                                      wc_.collapeWithRefreshing();
                                  });
                              });
    wc_.save();
    if (!wc_.document_->isSaving()) {
        // Saved (or failed) at once: decide now.
        wc_.disconnect(*connection);
        wc_.closeAfterSave_ = false;
        if (!wc_.needsSave()) wc_.collapeWithRefreshing();
    }
}

void FoldAnimator::collapeWithRefreshing() {
    refreshSnapshot();
    wc_.collapse(nullptr);
}

void FoldAnimator::springBackCollapse() { springBack(true); }

void FoldAnimator::shrink() {
    DataModel* m = wc_.model();
    if (!m || !wc_.headerWindow_) return;
    const platform::Point s = m->expandedHeaderOriginForShrinking();
    const double d = wc_.stickDif_;
    platform::Point end;
    switch (m->anchor()) {
    case EdgeAnchorBottom: end = {s.x, s.y - d}; break;
    case EdgeAnchorTop: end = {s.x, s.y + d}; break;
    case EdgeAnchorLeft: end = {s.x - d, s.y}; break;
    case EdgeAnchorRight: end = {s.x + d, s.y}; break;
    default: end = {0, 0}; break;
    }
    wc_.setIsAnimating(true);
    if (std::shared_ptr<CollapseAnimation> old = animation_.lock()) old->setDelegate(nullptr);
    animation_.reset();
    if (shrinkAnimation_) shrinkAnimation_->setDelegate(nullptr);
    ++animationGeneration_;
    shrinkAnimation_ = std::make_shared<ShrinkAnimation>(&wc_);
    shrinkAnimation_->setStartPoint(s);
    shrinkAnimation_->setEndPoint(end);
    shrinkAnimation_->setDuration(0.1);
    m->setExpanded(true);
    m->setDetached(false);
    wc_.sticky_ = false;
    shrinkAnimation_->startAnimation();
}

void FoldAnimator::collapseAnimation(CollapseAnimation* animation, double progressAt) {
    DataModel* m = wc_.model();
    if (!m || !animation || animation != animation_.lock().get()) return;
    const float f = float(progressAt);
    const platform::Point a = animation->startPoint();
    const platform::Point b = animation->endPoint();
    platform::Point p{(1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y};
    const platform::Point r = animation->isCollapse() ? a : b;
    QTransform t;
    if (IsTopOrBottomAnchor(m->anchor())) {
        t = QTransform::fromTranslate(p.x - r.x, 0);
        p.x = r.x;
    } else {
        t = QTransform::fromTranslate(0, p.y - r.y);
        p.y = r.y;
    }
    if (OrigamiLayer* fold = wc_.animationWindow_ ? wc_.animationWindow_->origamiLayer() : nullptr)
        fold->setAffineTransform(t);
    const platform::Point q = wc_.windowShouldMoveToPoint(p, m->screen());
    m->setHeaderPosition(m->headerPositionFromHeaderOrigin(q));
    wc_.moveViewUpdateLayout();
}

void FoldAnimator::shrinkAnimation(ShrinkAnimation* animation, double progressAt) {
    DataModel* m = wc_.model();
    if (!m || !animation || animation != shrinkAnimation_.get()) return;
    platform::ScopedScreenUpdatesDisabled suspended;
    const float f = float(progressAt);
    const platform::Point s = animation->startPoint();
    const platform::Point e = animation->endPoint();
    const platform::Point p{s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f};
    const platform::Point q = wc_.windowShouldMoveToPoint(p, m->screen());
    m->setHeaderPosition(m->headerPositionFromHeaderOrigin(q));
    switch (m->anchor()) {
    case EdgeAnchorTop: wc_.stickDif_ = e.y - p.y; break;
    case EdgeAnchorRight: wc_.stickDif_ = e.x - p.x; break;
    case EdgeAnchorBottom: wc_.stickDif_ = p.y - e.y; break;
    case EdgeAnchorLeft: wc_.stickDif_ = p.x - e.x; break;
    default: break;
    }
    wc_.moveViewUpdateLayout();
    if (wc_.animationWindow_) {
        if (OrigamiLayer* fold = wc_.animationWindow_->origamiLayer()) fold->expandWith(wc_.stickDif_, false, false);
        wc_.animationWindow_->restoreCachedImage();
        wc_.animationWindow_->flushWindow();
        wc_.animationWindow_->display();
    }
}

platform::Point FoldAnimator::windowShouldMoveToPoint(platform::Point p,
                                                      const std::optional<platform::ScreenInfo>& screen) {
    DataModel* m = wc_.model();
    if (!m) return p;
    const platform::Rect e = screen ? RimletExtension::edgyFrame(*screen) : platform::Rect();
    const platform::Size c = m->contentSize();
    const double hh = m->headerHeight();
    const platform::EdgeInsets d = wc_.descenders();
    if (m->isExpanded() || wc_.isAnimating_) {
        platform::Point q = p;
        switch (m->anchor()) {
        case EdgeAnchorBottom:
            q.y = std::max(e.minY() + c.height - d.bottom, p.y);
            wc_.excessHeight_ = q.y - p.y;
            break;
        case EdgeAnchorTop:
            q.y = std::min(p.y, e.maxY() - c.height - hh + d.top);
            wc_.excessHeight_ = p.y - q.y;
            break;
        case EdgeAnchorLeft:
            q.x = std::max(e.minX() + c.width - d.left, p.x);
            wc_.excessHeight_ = q.x - p.x;
            break;
        case EdgeAnchorRight:
            q.x = std::min(p.x, e.maxX() - c.width - hh + d.right);
            wc_.excessHeight_ = p.x - q.x;
            break;
        default: break;
        }
        return q;
    }
    switch (m->anchor()) {
    case EdgeAnchorBottom: return {p.x, e.minY()};
    case EdgeAnchorTop: return {p.x, e.maxY() - hh};
    case EdgeAnchorLeft: return {e.minX(), p.y};
    case EdgeAnchorRight: return {e.maxX() - hh, p.y};
    default: return p;
    }
}

void FoldAnimator::moveViewUpdateLayout() {
    const double h = wc_.visibleExtent();
    wc_.updateLayout();
    OrigamiLayer* fold = wc_.animationWindow_ ? wc_.animationWindow_->origamiLayer() : nullptr;
    if (!fold) return;
    if (wc_.excessHeight_ > 0 || wc_.isAnimating_) fold->setHeight(h);
    if (wc_.excessHeight_ == 0 && float(fold->currentHeight()) == 0.0f) fold->setHeight(h);
}

void FoldAnimator::animationDidEnd(ProgressAnimation* animation) {
    if (!animation) return;
    auto* collapse = dynamic_cast<CollapseAnimation*>(animation);
    const quint64 generation = animationGeneration_;
    const bool isCollapse = collapse && collapse->isCollapse();
    const bool avoidKey = collapse && collapse->avoidMakingKeyWindow();
    // The animation stays alive until its end step has run.
    std::shared_ptr<ProgressAnimation> keep = animation->weak_from_this().lock();
    platform::runAfter(kEndStepDelay, &wc_,
                       [this, keep, generation, collapse = collapse != nullptr, isCollapse, avoidKey] {
                           finishAnimation(generation, collapse, isCollapse, avoidKey);
                       });
}

void FoldAnimator::finishAnimation(quint64 generation, bool isCollapseAnimation, bool isCollapse, bool avoidKey) {
    // A newer animation has started since this one ended: its state is not ours.
    if (generation != animationGeneration_) return;
    DataModel* m = wc_.model();
    if (!m) return;
    // A free item comes back open where it floated at the next start: once it
    // has docked, its record must say so.
    const bool wasDetached = m->isDetached();
    {
        platform::ScopedScreenUpdatesDisabled suspended;
        if (isCollapseAnimation) {
            if (isCollapse) {
                if (wc_.headerWindow_) {
                    if (wc_.animationWindow_) wc_.headerWindow_->removeChildWindow(wc_.animationWindow_.get());
                    if (wc_.contentWindow_) wc_.headerWindow_->removeChildWindow(wc_.contentWindow_.get());
                }
                wc_.unloadNib();
                dismissWindow(std::move(wc_.animationWindow_));
                wc_.setContentWindow(nullptr);
                m->setExpanded(false);
                m->setDetached(false);
                wc_.excessHeight_ = 0;
                wc_.updateWindowLevel();
                if (wc_.headerWindow_ && settings::boolValue(QLatin1String(Settings::KXAutoHide)))
                    wc_.headerWindow_->hideWithAnimation();
            } else {
                m->setExpanded(true);
                m->setDetached(false);
                if (!avoidKey && wc_.contentWindow_) wc_.contentWindow_->takeFocus();
            }
        }
        wc_.updateLayout();
        if (wc_.contentWindow_) wc_.contentWindow_->updateLayout();
        if (wc_.headerWindow_) wc_.headerWindow_->updateLayout();
        wc_.setIsAnimating(false);
    }
    animation_.reset();
    shrinkAnimation_.reset();
    if (wasDetached && !m->isDetached()) {
        // Saved now, as after a drag: a kill before the next resigning would
        // bring it back floating.
        m->setDirty(true);
        if (!wc_.closeAfterSave_) wc_.save();
    }
}

void FoldAnimator::setIsAnimating(bool animating) {
    wc_.isAnimating_ = animating;
    wc_.showAnimationWindow(wc_.isDragging_ || wc_.isAnimating_);
}

void FoldAnimator::showAnimationWindow(bool show) {
    DataModel* m = wc_.model();
    if (!m || !wc_.headerWindow_) return;
    if (!show) {
        if (m->isExpanded() && !wc_.contentWindow_) {
            platform::ScopedScreenUpdatesDisabled suspended;
            wc_.updateContentWindow(false);
            wc_.updateLayout();
        }
        wc_.headerWindow_->updateLayout();
    }
    platform::ScopedScreenUpdatesDisabled suspended;
    const double alpha = show ? 0.0 : 1.0;
    // A window at alpha 0 leaves the screen, and with it the pointer grab of
    // the press that is dragging its tab: while the tab is held, the tab
    // window stays on the screen so that the drag steps and the release keep
    // coming, all but transparent (without a compositor it then shows
    // nothing): the tab shows once, at the end of the fold under the pointer.
    // So does a tab window holding the keys typed during an opening.
    const bool held = wc_.isDragging_ || wc_.headerWindow_->holdsKeys();
    wc_.headerWindow_->setAlphaValue(show && held ? kHeldTabAlpha : alpha);
    if (m->isExpanded() && wc_.contentWindow_) wc_.contentWindow_->setAlphaValue(alpha);
    if (AnimationWindow* window = wc_.animationWindow_.get()) {
        if (show) {
            window->setAlphaValue(1.0);
            window->orderFront();
            window->restoreCachedImage();
            window->flushWindow();
            window->display();
        } else {
            window->setAlphaValue(0.0);
            window->orderOut();
        }
    }
}

void FoldAnimator::forgetAnimations() {
    if (std::shared_ptr<CollapseAnimation> running = animation_.lock()) running->setDelegate(nullptr);
    if (shrinkAnimation_) shrinkAnimation_->setDelegate(nullptr);
}
