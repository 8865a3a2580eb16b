#pragma once
// The tab window of a docked note or folder: borderless, transparent, without
// shadow, carrying one HeaderImageView. It is the parent of the item's content
// and animation windows, so that those move, order and hide with it. It slides
// the tab picture off its edge and back for hiding and unhiding (the window
// keeps its frame; only the view's slide offset moves).
// Main thread only.
#include "docked/CollapseAnimation.h"
#include "windowstate/DataModel.h"
#include "docked/HeaderImageView.h"
#include "platform/Window.h"

#include <QPointer>
#include <memory>

class MovableViewDelegate;

class HeaderWindow : public platform::Window, public AnimationDelegate {
    Q_OBJECT
public:
    // A tab window with the content rectangle for the model; its tab view
    // reports to `controller` and moves `movingTarget` (this window when
    // null). isAccessory is not used.
    HeaderWindow(const platform::Rect& contentRect, DataModel* model, MovableViewDelegate* controller, bool isAccessory,
                 platform::Window* movingTarget);
    ~HeaderWindow() override;

    bool canBecomeKeyWindow() const override { return true; }
    // A click on a tab leaves the keyboard where it is: the item it opens
    // takes the focus at the end of the opening (and gives it back).
    bool takesFocusOnClick() const override { return false; }

    DataModel* model() const { return model_.data(); }
    void setModel(DataModel* model);
    HeaderImageView* movableView() const { return movableView_.data(); }

    // Gives the view the model and fits it to the tab picture.
    void updateLayout();
    // Redraws the tab view.
    void displayHeader();
    // Plays the tab's animation frames.
    void startAnimation();

    // Slides the picture off its edge ("KXHideAnimationSpeed" seconds); the
    // window's alpha becomes 0 at the end.
    void hideWithAnimation();
    // Slides it back, only when the window is hidden (alpha exactly 0) or a
    // hide is still sliding (then it turns back from where the picture is).
    void unhideWithAnimation();
    // Ends a running hide or unhide where it is, for an opening, pull or drag
    // that takes the tab over: the slide runs on without effect (its end
    // leaves the window alone), the picture is back in its place and the
    // window shows. Nothing happens while no slide runs.
    void stopHideAnimation();
    // The running hide or unhide, or null.
    CollapseAnimation* hideAnimation() const { return hideAnimation_.get(); }

    // Animation delegate.
    void collapseAnimation(CollapseAnimation* animation, double progressAt) override;
    void animationDidEnd(ProgressAnimation* animation) override;

    // Collection behaviour of a closed tab: Stationary when
    // "KXShowInMissionControl", else Transient; plus CanJoinAllSpaces with
    // "KXCanJoinAllSpaces".
    static unsigned long closedCollectionBehavior();
    // Where a hide ends for a window frame size on the anchor's edge.
    static platform::Point hiddenOffset(EdgeAnchor anchor, platform::Size frameSize);

private:
    void disownHideAnimation();
    void startSlide(platform::Point start, platform::Point end, bool collapse, double duration);

    QPointer<HeaderImageView> movableView_;
    std::shared_ptr<CollapseAnimation> hideAnimation_;
    QPointer<DataModel> model_;
};
