/*
 * Turns a press, drag and release on an item's tab or resize handles into changes of the model,
 * and then brings the windows after it. The press stores the mode and a copy of the model. Each
 * dragged step either moves the tab, where the item may also open, change edge or come loose, or
 * resizes from that copy. The release chooses between opening, closing and staying, and then the
 * item is saved. State that lasts between steps, such as sticky_, stickDif_ and isDragging_, sits
 * in the controller wc_, while changingEdge_ and savedModel_ belong here.
 */
#include "docked/DragTracker.h"
#include "docked/FoldAnimator.h"
#include "platform/UserDefaults.h"
#include "docked/KXWindowController.h"
#include "docked/DismissWindow.h"
#include "windowstate/DockedDocument.h"
#include "windowstate/RimletExtension.h"
#include "settings/Settings.h"
#include "platform/Screens.h"
#include "themes/Theme.h"

#include <cmath>

namespace {
constexpr double kClickDistance = 4;     // a release nearer than this (each axis) to the press is a click
constexpr double kFlickSpeed = 200;      // points per second; faster releases flick
constexpr double kPullDistance = 50;     // across the edge, before a closed tab opens
constexpr double kEdgeChangeMargin = 25; // pointer this near another edge moves the item there
constexpr double kStickyLimit = 70;      // an open item dragged less far stays docked
constexpr double kClosingExtent = 20;    // released with less showing, the item closes
} // namespace

void DragTracker::windowDraggingMouseDown(MovableView* view) {
    if (!view || view->moveType() == MoveTypeNone) return;
    // A press on the tab takes it over from a hide or unhide still sliding:
    // whatever follows (a click, a pull, a drag) ends with the tab in place.
    if (view->moveType() == MoveTypeMove && wc_.headerWindow_) wc_.headerWindow_->stopHideAnimation();
    wc_.fold_->refreshSnapshot();
    if (view->moveType() != MoveTypeMove) wc_.setIsResizing(true);
    else wc_.setIsDragging(true);
    if (DataModel* m = wc_.model()) savedModel_ = m->copy();
}

void DragTracker::windowDraggingMouseDragged(MovableView* view, platform::Point) {
    if (!view || view->moveType() == MoveTypeNone) return;
    // To the front of its own level: the level itself stays (an edge change
    // raises it, in moveWindow).
    if (wc_.headerWindow_) wc_.headerWindow_->orderFront();
    if (view->moveType() == MoveTypeMove) wc_.moveWindow(view);
    else wc_.resizeWindow(view);
}

void DragTracker::setIsDragging(bool dragging) {
    wc_.isDragging_ = dragging;
    DataModel* m = wc_.model();
    if (dragging && m && !m->isExpanded()) return; // the tab window moves by itself
    wc_.showAnimationWindow(wc_.isDragging_ || wc_.isAnimating_);
}

void DragTracker::setIsResizing(bool resizing) {
    wc_.isResizing_ = resizing;
    if (resizing) {
        if (wc_.animationWindow_) {
            // The fold window is detached from the tab window before it goes. The move leaves
            // animationWindow_ null, which other steps take as the sign to build a new one.
            if (wc_.headerWindow_) wc_.headerWindow_->removeChildWindow(wc_.animationWindow_.get());
            dismissWindow(std::move(wc_.animationWindow_));
        }
        return;
    }
    wc_.updateHeaderWindow();
    wc_.updateAnimatingWindow(false);
    wc_.showAnimationWindow(false);
}

void DragTracker::moveWindow(MovableView* view) {
    DataModel* m = wc_.model();
    if (!m || !view) return;
    const std::optional<platform::ScreenInfo> s = RimletExtension::mouseScreen();
    const platform::Point mouse = platform::Screens::instance().mouseLocation();
    const platform::Point grab = view->mouseDownLocation();
    // Subtracting the grabbed point gives the origin that keeps it under the pointer;
    // windowShouldMoveToPoint may answer another one, and what follows uses its answer.
    const platform::Point p{mouse.x - grab.x, mouse.y - grab.y};
    const platform::Point o = wc_.windowShouldMoveToPoint(p, s);
    const platform::Point h = m->headerPositionFromHeaderOrigin(o);
    const platform::Point c = m->headerPosition();
    const EdgeAnchor anchor = m->anchor();
    if (m->isExpanded()) m->setHeaderPosition(h);
    else if (IsTopOrBottomAnchor(anchor)) m->setHeaderPosition({h.x, c.y});
    else m->setHeaderPosition({c.x, h.y});

    // The location is a fraction of the item's own screen, not of the one under the pointer. On a
    // bottom edge 1000 wide from x 0, a header at 250 gives {0.25, 0} and one at 1200 gives
    // {0.999, 0}. The clamp keeps the coordinate along the edge off the 0 and 1 used across it.
    if (std::optional<platform::ScreenInfo> own = m->screen()) {
        const platform::Rect e = RimletExtension::edgyFrame(*own);
        if (IsTopOrBottomAnchor(anchor)) {
            const double x = e.width() > 0 ? std::clamp((h.x - e.minX()) / e.width(), 0.001, 0.999) : 0.001;
            m->setLocation({x, anchor == EdgeAnchorTop ? 1.0 : 0.0});
        } else {
            const double y = e.height() > 0 ? std::clamp((h.y - e.minY()) / e.height(), 0.001, 0.999) : 0.001;
            m->setLocation({anchor == EdgeAnchorRight ? 1.0 : 0.0, y});
        }
    }

    // One edge change per drag step: the step that follows it runs on the
    // new edge without asking again.
    if (!changingEdge_ && wc_.checkChangingDirection(view)) {
        changingEdge_ = true;
        wc_.moveWindow(view);
        changingEdge_ = false;
        wc_.orderFront();
        // anchor and o still describe the old edge, so the rest of this step must not run with
        // them.
        return;
    }

    if (!m->isExpanded() && wc_.checkExpand(view)) {
        platform::ScopedScreenUpdatesDisabled suspended;
        // Set before moveWindow is called again, or that call would ask checkExpand once more.
        m->setExpanded(true);
        if (!wc_.contentWindow_) wc_.updateContentWindow(false);
        if (!wc_.animationWindow_) wc_.updateAnimatingWindow(true);
        wc_.showAnimationWindow(true);
        // The held tab now shows at the end of the fold: this same step puts
        // it under the pointer (the next step may be a while away).
        wc_.moveWindow(view);
        return;
    }

    const platform::Size cs = m->contentSize();
    const double hh = m->headerHeight();
    const platform::EdgeInsets d = wc_.descenders();
    const platform::Rect em = s ? RimletExtension::edgyFrame(*s) : platform::Rect();
    // How far the content's outer side stands off the screen edge. At the bottom, an origin at 400
    // with content 300 high and a descender of 5 gives 105 over an edge at 0, beyond the sticky
    // limit; an origin at 350 gives 55 and sticks.
    double distance = 0;
    switch (anchor) {
    case EdgeAnchorBottom: distance = (o.y - cs.height) - em.minY() + d.bottom; break;
    case EdgeAnchorTop: distance = em.maxY() - (o.y + cs.height + hh) + d.top; break;
    case EdgeAnchorLeft: distance = (o.x - cs.width) - em.minX() + d.left; break;
    case EdgeAnchorRight: distance = em.maxX() - (o.x + cs.width + hh) + d.right; break;
    default: break;
    }
    wc_.stickDif_ = std::round(float(distance));

    if (m->isExpanded() && !m->isDetached()) {
        // While excessHeight_ is 0 the distance decides between sticking and coming loose;
        // otherwise the item stays docked without sticking. A detached item doesn't enter this
        // block, so coming back under the limit doesn't dock it again here.
        if (wc_.stickDif_ < kStickyLimit && wc_.excessHeight_ == 0) {
            wc_.sticky_ = true;
        } else if (wc_.excessHeight_ == 0) {
            m->setDetached(true);
            const bool wasSticky = wc_.sticky_;
            wc_.sticky_ = false;
            if (wasSticky && wc_.animationWindow_)
                if (OrigamiLayer* fold = wc_.animationWindow_->origamiLayer()) fold->expandWith(0, true, false);
        } else {
            m->setDetached(false);
            wc_.sticky_ = false;
        }
    }
    if (wc_.excessHeight_ > 0) m->setDetached(false);

    {
        platform::ScopedScreenUpdatesDisabled suspended;
        wc_.moveViewUpdateLayout();
        // A positive distance stretches the fold by that much, so it follows the tab away from the
        // edge while the item still counts as docked.
        if (wc_.sticky_ && wc_.stickDif_ > 0 && wc_.animationWindow_) {
            if (OrigamiLayer* fold = wc_.animationWindow_->origamiLayer())
                fold->expandWith(wc_.stickDif_, false, false);
            wc_.animationWindow_->restoreCachedImage();
            wc_.animationWindow_->flushWindow();
            wc_.animationWindow_->display();
        }
    }
    m->setDirty(true);
}

// Answers whether a closed tab has been pulled far enough, and on yes also rewrites the press
// point. The pull counts in both directions across the edge and must exceed 50: exactly 50 doesn't
// open. Movement along the edge plays no part.
bool DragTracker::checkExpand(MovableView* view) {
    DataModel* m = wc_.model();
    if (!m || !view) return false;
    const platform::Point ds = view->mouseDownLocationInScreen();
    const platform::Point mouse = platform::Screens::instance().mouseLocation();
    const std::optional<platform::ScreenInfo> s = RimletExtension::mouseScreen();
    const platform::Rect e = s ? RimletExtension::edgyFrame(*s) : platform::Rect();
    const double hh = m->headerHeight();
    platform::Point press = view->mouseDownLocation();
    switch (m->anchor()) {
    case EdgeAnchorBottom:
        if (std::abs(ds.y - mouse.y) <= kPullDistance) return false;
        press.y = ds.y - e.minY();
        break;
    case EdgeAnchorTop:
        if (std::abs(ds.y - mouse.y) <= kPullDistance) return false;
        // The press is reckoned as if the tab stood flush with the edge: with the top at 900, a
        // tab 30 high and a press at 890, the point is 20 above the tab's lower side. The other
        // coordinate is kept.
        press.y = ds.y - e.maxY() + hh;
        break;
    case EdgeAnchorLeft:
        if (std::abs(ds.x - mouse.x) <= kPullDistance) return false;
        press.x = ds.x - e.minX();
        break;
    case EdgeAnchorRight:
        if (std::abs(ds.x - mouse.x) <= kPullDistance) return false;
        press.x = ds.x - e.maxX() + hh;
        break;
    default: return false;
    }
    view->setMouseDownLocation(press);
    return true;
}

bool DragTracker::checkChangingDirection(MovableView* view) {
    DataModel* m = wc_.model();
    if (!m || !view || !m->isExpanded() || wc_.isAnimating_) return false;
    const std::optional<platform::ScreenInfo> s = RimletExtension::mouseScreen();
    if (!s) return false;
    const platform::Rect e = RimletExtension::edgyFrame(*s);
    const platform::Rect f = s->frame;
    const platform::Point mouse = platform::Screens::instance().mouseLocation();
    const EdgeAnchor anchor = m->anchor();
    // The pointer must be under 25 from the edge of e, or past it, but still strictly inside f.
    // Later tests overwrite earlier ones, so in a corner a side edge wins over top or bottom: an
    // item at the bottom with the pointer near top and left goes left.
    std::optional<EdgeAnchor> candidate;
    if (anchor != EdgeAnchorBottom && mouse.y - e.minY() < kEdgeChangeMargin && mouse.y - f.minY() > 0)
        candidate = EdgeAnchorBottom;
    if (anchor != EdgeAnchorTop && e.maxY() - mouse.y < kEdgeChangeMargin && f.maxY() - mouse.y > 0)
        candidate = EdgeAnchorTop;
    if (anchor != EdgeAnchorLeft && mouse.x - e.minX() < kEdgeChangeMargin && mouse.x - f.minX() > 0)
        candidate = EdgeAnchorLeft;
    if (anchor != EdgeAnchorRight && e.maxX() - mouse.x < kEdgeChangeMargin && f.maxX() - mouse.x > 0)
        candidate = EdgeAnchorRight;

    const std::optional<platform::ScreenInfo> own = m->screen();
    // On a change of screen the item is first handed to the new one and false is returned, even
    // when a candidate was found; the edge can change at a later step. A screen that isn't found
    // (index below 0) becomes screen 0.
    if (!own || !(*own == *s)) {
        const qsizetype index = RimletExtension::indexOfScreen(*s);
        m->setScreenIndex(index < 0 ? 0 : quint64(index));
        m->setExpanded(true);
        wc_.excessHeight_ = 0;
        if (!wc_.animationWindow_) wc_.updateAnimatingWindow(false);
        if (OrigamiLayer* fold = wc_.animationWindow_ ? wc_.animationWindow_->origamiLayer() : nullptr)
            fold->setHeight(wc_.extent());
        return false;
    }
    if (!candidate) return false;
    const platform::Size cs = m->contentSize();
    const double hh = m->headerHeight();
    // The old grab point doesn't fit a tab turned to another edge, so the pointer takes the tab's
    // middle: with content 300 by 200 and a header height of 30 that is {150, 15} at top or bottom
    // and {15, 100} at a side.
    view->setMouseDownLocation(IsTopOrBottomAnchor(*candidate) ? platform::Point{cs.width / 2, hh / 2}
                                                               : platform::Point{hh / 2, cs.height / 2});
    m->setNearestLocationTo(mouse, s, *candidate);
    platform::ScopedScreenUpdatesDisabled suspended;
    wc_.updateAnimatingWindow(true);
    wc_.updateHeaderWindow();
    return true;
}

void DragTracker::windowDraggingMouseUp(MovableView* view) {
    if (!view || view->moveType() == MoveTypeNone || !wc_.model()) return;
    // The controller may be gone after the release, so the guard is taken before it and tested
    // before wc_ is used again.
    const QPointer<KXWindowController> alive(&wc_);
    releaseDragOrResize(view);
    // The new place is saved now, as resigning would: whether Quiver is the
    // active application says nothing of when the next resigning comes (the
    // press on a tab may itself have made Quiver active), and a kill before
    // it would lose the move. (An item closing on its save has asked for it
    // already.)
    if (alive && !wc_.closeAfterSave_) wc_.save();
}

void DragTracker::releaseDragOrResize(MovableView* view) {
    DataModel* m = wc_.model();
    if (wc_.contentWindow_ && wc_.headerWindow_)
        wc_.headerWindow_->addChildWindow(wc_.contentWindow_.get(), platform::WindowOrderingMode::Below);
    if (view->moveType() != MoveTypeMove) {
        wc_.setIsResizing(false);
        if (wc_.contentWindow_) wc_.contentWindow_->updateLayout();
        return;
    }
    if (wc_.sticky_ && !m->isDetached()) {
        wc_.shrink();
        wc_.setIsDragging(false);
        return;
    }
    platform::ScopedScreenUpdatesDisabled suspended;
    wc_.setIsDragging(false);
    if (m->isExpanded() && wc_.contentWindow_) wc_.contentWindow_->updateLayout();
    const bool wasAnimating = wc_.isAnimating_;

    // Just the speed across the edge counts, with y upwards: at the bottom 250 points per second
    // up is away, 250 down is toward, and exactly 200 is neither.
    const platform::Point v = view->mouseSpeed();
    bool away = false, toward = false;
    switch (m->anchor()) {
    case EdgeAnchorBottom:
        away = v.y > kFlickSpeed;
        toward = v.y < -kFlickSpeed;
        break;
    case EdgeAnchorTop:
        away = v.y < -kFlickSpeed;
        toward = v.y > kFlickSpeed;
        break;
    case EdgeAnchorLeft:
        away = v.x > kFlickSpeed;
        toward = v.x < -kFlickSpeed;
        break;
    case EdgeAnchorRight:
        away = v.x < -kFlickSpeed;
        toward = v.x > kFlickSpeed;
        break;
    default: break;
    }
    if (m->isDetached()) toward = false;
    const platform::Point ds = view->mouseDownLocationInScreen();
    const platform::Point now = platform::Screens::instance().mouseLocation();
    // The press and release points are compared, not the path, so a drag that returns to its start
    // is a click. A click opens a closed item and closes an open one.
    const bool click = std::abs(ds.x - now.x) < kClickDistance && std::abs(ds.y - now.y) < kClickDistance;
    const bool open = away || (click && !m->isExpanded());
    const bool close = toward || (click && m->isExpanded());
    if (!m->isExpanded() && !open) return; // moved along the edge only

    if (close || (!open && wc_.visibleExtent() < kClosingExtent)) {
        wc_.collapse(nullptr);
    } else if (!m->isExpanded() || !m->isDetached()) {
        // A docked item released partly open settles open; a detached open one stays where it was
        // dropped.
        wc_.expand(nullptr);
    }
    if (wasAnimating) wc_.expand(nullptr);
}

void DragTracker::resizeWindow(MovableView* view) {
    DataModel* m = wc_.model();
    if (!m || !view || !savedModel_) return;
    const platform::Point ds = view->mouseDownLocationInScreen();
    const platform::Point mouse = platform::Screens::instance().mouseLocation();
    // Whole points measured from the press, not from the last step, so rounding doesn't add up and
    // dragging back undoes a resize that hit the minimum.
    const double dx = std::round(float(mouse.x - ds.x));
    const double dy = std::round(float(mouse.y - ds.y));

    const DataModel& saved = *savedModel_;
    const platform::Point o = saved.headerOrigin();
    const platform::Size c0 = saved.contentSize();
    const double hh0 = saved.headerHeight();
    platform::EdgeInsets d;
    if (Theme* theme = saved.theme()) {
        d.bottom = theme->descenderForBottom();
        d.top = theme->descenderForTop();
        d.left = theme->descenderForLeft();
        d.right = theme->descenderForRight();
    }
    // The content's sides at the press, in global points with y up. The descender is how far
    // content and tab overlap: at the bottom with origin 300, content 250 high and descender 4,
    // top is 304 and bottom 54.
    double left = 0, top = 0, right = 0, bottom = 0;
    const EdgeAnchor anchor = m->anchor();
    switch (anchor) {
    case EdgeAnchorRight:
        left = o.x + hh0 - d.right;
        top = o.y + c0.height;
        right = o.x + hh0 + c0.width - d.right;
        bottom = o.y;
        break;
    case EdgeAnchorLeft:
        left = o.x - c0.width + d.left;
        top = o.y + c0.height;
        right = o.x + d.left;
        bottom = o.y;
        break;
    case EdgeAnchorBottom:
        left = o.x;
        top = o.y + d.bottom;
        right = o.x + c0.width;
        bottom = o.y - c0.height + d.bottom;
        break;
    case EdgeAnchorTop:
        left = o.x;
        top = o.y + hh0 + c0.height - d.top;
        right = o.x + c0.width;
        bottom = o.y + hh0 - d.top;
        break;
    default: break;
    }
    if (anchor == EdgeAnchorRight || anchor == EdgeAnchorLeft || anchor == EdgeAnchorBottom ||
        anchor == EdgeAnchorTop) {
        const qint64 type = view->moveType();
        const double minH = DataModel::minimumHeight(), minW = DataModel::minimumWidth();
        // The side opposite the dragged one holds still and the limit is set against it: with top
        // 500, bottom 300, a minimum of 100 and dy 150, bottom stops at 400 instead of 450. A
        // corner sets two bits and so runs two of these lines.
        if (type & MoveTypeResizeBottom) bottom = std::min(bottom + dy, top - minH);
        if (type & MoveTypeResizeTop) top = std::max(top + dy, bottom + minH);
        if (type & MoveTypeResizeLeft) left = std::min(left + dx, right - minW);
        if (type & MoveTypeResizeRight) right = std::max(right + dx, left + minW);
        const platform::EdgeInsets inset = saved.windowContentInset();
        m->setWindowSize({right - left + inset.left + inset.right, top - bottom + inset.top + inset.bottom});
        wc_.updateHeaderWindow();
        // Rich text has a key of its own for the remembered size; without a document object the
        // type is empty and the general key is used. The size is written at each step, so the last
        // one stays.
        const QString type_ = wc_.document_ && !wc_.documentObject_.isNull() ? wc_.document_->fileType() : QString();
        const char* key = (type_ == kRTFDocumentType || type_ == kRTFDDocumentType)
                              ? Settings::DataModelWindowSizeRTFDocumentType
                              : Settings::DataModelWindowSize;
        settings::store().setObject(QVariant(platform::stringFromSize(m->windowSize())), QLatin1String(key));
        m->setDirty(true);

        // Read back from the model, which may hold other sizes than those just asked for; the
        // position is built on its answer.
        const platform::Size cs = m->contentSize();
        const double hh = m->headerHeight();
        auto whole = [](double x) { return double(std::round(float(x))); };
        const bool bottomMoved = type & MoveTypeResizeBottom;
        platform::Point pos;
        switch (anchor) {
        case EdgeAnchorRight:
            pos = {right - cs.width - hh / 2, bottomMoved ? bottom + cs.height / 2 : top - cs.height / 2};
            break;
        case EdgeAnchorLeft: pos = {right + hh / 2, bottomMoved ? bottom + cs.height / 2 : top - cs.height / 2}; break;
        case EdgeAnchorBottom:
            pos = bottomMoved ? platform::Point{whole(left + cs.width / 2), saved.headerPosition().y}
                              : platform::Point{whole(right - cs.width / 2), whole(bottom + cs.height + hh / 2)};
            break;
        default:
            pos = bottomMoved ? platform::Point{whole(left + cs.width / 2), top - cs.height - hh / 2}
                              : platform::Point{whole(right - cs.width / 2), whole(bottom - hh / 2)};
            break;
        }
        m->setHeaderPosition(pos);
        // The anchor is passed in, so a resize keeps the item on its edge while its location is
        // worked out afresh.
        if (!m->expandedHeaderOriginAdjusted()) m->setNearestLocationTo(pos, m->screen(), anchor);
    }
    wc_.updateLayout();
    wc_.updateHeaderWindow();
}
