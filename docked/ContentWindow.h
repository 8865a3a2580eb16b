#pragma once
// The window of an open docked note or folder: borderless, transparent and
// shadowed, holding the content view inside a 6-point border, with invisible
// resize handles (MovableViews) in that border. The docked edge and its two
// corners get no handles unless the item is detached; the edge where the tab
// sits gets a handle split around the tab. Attached below the tab window, the
// content window also sets the tab window's level and collection behaviour
// for the open state. Its snapshot is what the fold animation draws.
//
// Frames of handles are in the window's content view with the origin at the
// bottom left, y up. Main thread only.
#include "windowstate/DataModel.h"
#include "docked/MovableView.h"
#include "platform/Geometry.h"
#include "platform/Window.h"
#include "themes/EdgeAnchor.h"

#include <QImage>
#include <QPointer>
#include <vector>

class MovableViewDelegate;

// Resizing rules of views: which margins and sizes follow the superview.
enum AutoresizingMask : int {
    ViewMinXMargin = 1,
    ViewWidthSizable = 2,
    ViewMaxXMargin = 4,
    ViewMinYMargin = 8,
    ViewHeightSizable = 16,
    ViewMaxYMargin = 32,
};

// One resize handle of a content window.
struct ContentHandle {
    platform::Rect frame; // content-view points, bottom-left origin
    int autoresizingMask = 0;
    qint64 moveType = MoveTypeNone;
    bool operator==(const ContentHandle&) const = default;
};

// The handles of a content view of the size for an item docked to the anchor
// (every handle when detached) with a tab of the size. The edge facing away
// from the docked edge is split around the tab; the gap is the tab's extent,
// but never more than the edge less its two 10-point corners. Handles of no
// length are left out. Order: the four corners (bottom-left, bottom-right,
// top-right, top-left), then bottom, top, left and right edge pieces.
std::vector<ContentHandle> contentWindowHandles(EdgeAnchor anchor, bool detached, platform::Size bounds,
                                                platform::Size tabSize);

// A frame (bottom-left origin) carried from a superview of oldSize to one of
// newSize by its resizing rules: the change along each axis is shared out
// among that axis' flexible parts in proportion to their current lengths
// (equally when they are all 0).
platform::Rect autoresizedFrame(const platform::Rect& frame, int mask, platform::Size oldSize, platform::Size newSize);

class ContentWindow : public platform::Window {
    Q_OBJECT
public:
    // The width of the border around the content view on every side.
    static double outsideBorder() { return 6.0; }

    // A window for the model holding the content view (re-parented into the
    // window, inset by the border), whose handles move `parentWindow` (the
    // tab window). The window does not attach itself to the tab window.
    ContentWindow(const std::optional<platform::ScreenInfo>& screen, DataModel* model, QWidget* contentView,
                  platform::Window* parentWindow);
    ~ContentWindow() override;

    // Snapshot of the content view (without border, shadow or handles); its
    // size in points is the content view's size.
    QImage imageWithSubviews() const;
    QImage image() const { return imageWithSubviews(); }

    bool canBecomeKeyWindow() const override { return true; }

    // The handles' delegate (the window controller), then the layout.
    void setWindowController(MovableViewDelegate* controller);
    MovableViewDelegate* windowController() const { return windowController_; }

    // Attaches to (or detaches from) a parent; a new parent first gets the
    // open-state level and collection behaviour.
    void setParentWindow(platform::Window* parent) override;

    // Applies the parent's open-state level and behaviour again and rebuilds
    // the handles.
    void updateLayout();

    QWidget* mainContentView() const { return mainContentView_.data(); }
    void setMainContentView(QWidget* view) { mainContentView_ = view; }

    // The handles as they stand now (frames follow live resizes).
    std::vector<ContentHandle> handles() const;
    std::vector<MovableView*> movableViews() const;
    // The resize handles take the pointer though they draw nothing.
    QRegion inputAreas() const override;

    // Level and collection behaviour of an open item's tab window.
    static long openLevelForAnchor(EdgeAnchor anchor);
    static unsigned openCollectionBehavior();

private:
    void applyOpenStateToParent(platform::Window* parent);
    void placeSubviews(platform::Size oldSize, platform::Size newSize);

    struct Handle {
        QPointer<MovableView> view;
        ContentHandle shape;
    };
    QPointer<platform::Window> movingWindow_;
    QPointer<DataModel> model_;
    std::vector<Handle> movableViews_;
    QPointer<QWidget> mainContentView_;
    MovableViewDelegate* windowController_ = nullptr;
    platform::Size lastSize_;
};
