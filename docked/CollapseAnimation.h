#pragma once
// Opening and closing of an item and sliding of a tab: a ProgressAnimation
// (docked/ProgressAnimation.h) shaped as p².
//
// Main thread only, except setCurrentProgress, whose report reaches the
// delegate on the main thread whatever thread it is called on.
#include "docked/ProgressAnimation.h"
#include "platform/Geometry.h"

// Opening and closing of an item, sliding of a tab: reports v = p² (computed
// in single precision) through AnimationDelegate::collapseAnimation.
class CollapseAnimation : public ProgressAnimation {
    Q_OBJECT
public:
    CollapseAnimation() : ProgressAnimation(nullptr) {}
    explicit CollapseAnimation(AnimationDelegate* delegate) : ProgressAnimation(delegate) {}

    // Where the moved object starts and ends (global points); stored only,
    // the delegate reads them.
    platform::Point startPoint() const { return startPoint_; }
    void setStartPoint(platform::Point p) { startPoint_ = p; }
    platform::Point endPoint() const { return endPoint_; }
    void setEndPoint(platform::Point p) { endPoint_ = p; }
    // YES for a closing or a tab sliding away, NO for an opening.
    bool isCollapse() const { return isCollapse_; }
    void setIsCollapse(bool collapse) { isCollapse_ = collapse; }
    // At the end of an opening the content window is not made key.
    bool avoidMakingKeyWindow() const { return avoidMakingKeyWindow_; }
    void setAvoidMakingKeyWindow(bool avoid) { avoidMakingKeyWindow_ = avoid; }

    // Reports p² to the delegate (on the main thread: at once; from another
    // thread: queued to the main thread), then stores p.
    void setCurrentProgress(float progress) override;

    // The shaped value for the elapsed fraction p: p × p in single precision.
    static double shapedProgress(float p);

private:
    platform::Point startPoint_;
    platform::Point endPoint_;
    bool isCollapse_ = false;
    bool avoidMakingKeyWindow_ = false;
};
