#pragma once
// Opening and closing of one docked item with the fold, for its
// KXWindowController (which owns this helper and forwards its hooks here).
// Owns the running animations and the logic of the animation window's
// snapshot, the expand, collapse, spring-back and shrink animations, their
// end steps (guarded by the animation generation), and a dirty item's save
// before it closes. The windows and the shared flags stay on the
// controller; this helper reaches them (and every hook) through it, so a
// subclass's overrides are always honoured.
//
// Main thread only; every delayed step is bound to the controller.
#include "docked/CollapseAnimation.h"
#include "docked/ShrinkAnimation.h"
#include "docked/AnimationWindow.h"
#include "platform/Geometry.h"

#include <QObject>
#include <memory>
#include <optional>

class KXWindowController;

class FoldAnimator {
public:
    explicit FoldAnimator(KXWindowController& controller) : wc_(controller) {}

    std::unique_ptr<AnimationWindow> generateAnimationWindowInScreen(const std::optional<platform::ScreenInfo>& screen,
                                                                     const UIImage& image);
    void updateAnimatingWindow(bool fold);
    void expand(QObject* sender);
    void expandWithRefreshing();
    void expandWithoutMakingKeyWindow(bool withoutKey);
    void springBackExpand();
    void collapse(QObject* sender);
    void collapeWithRefreshing();
    void springBackCollapse();
    void shrink();
    void collapseAnimation(CollapseAnimation* animation, double progressAt);
    void shrinkAnimation(ShrinkAnimation* animation, double progressAt);
    platform::Point windowShouldMoveToPoint(platform::Point p, const std::optional<platform::ScreenInfo>& screen);
    void moveViewUpdateLayout();
    void animationDidEnd(ProgressAnimation* animation);
    void setIsAnimating(bool animating);
    void showAnimationWindow(bool show);
    // A fresh snapshot of the content in the animation window, if any.
    void refreshSnapshot();
    // Every animation forgets its delegate (the controller is going away).
    void forgetAnimations();

    std::shared_ptr<CollapseAnimation> currentAnimation() const { return animation_.lock(); }
    quint64 animationGeneration() const { return animationGeneration_; }

private:
    static double foldAnimationDuration();
    // A new CollapseAnimation held in animation_ (the previous one
    // forgets its delegate); raises the generation.
    std::shared_ptr<CollapseAnimation> newCollapseAnimation();
    platform::Point springBackStartPoint();
    void springBack(bool toCollapse);
    void finishAnimation(quint64 generation, bool isCollapseAnimation, bool isCollapse, bool avoidKey);
    void saveThenClose();

    KXWindowController& wc_;
    std::weak_ptr<CollapseAnimation> animation_; // the running opening or closing
    std::shared_ptr<ShrinkAnimation> shrinkAnimation_;
    quint64 animationGeneration_ = 0; // raised by every new animation
};
