/*
 * Works out the resize handles of an open item's window as plain frames and keeps real
 * MovableViews in step with them. There are two paths: updateLayout throws the handles away and
 * builds them anew from the model's anchor, detachment and tab size, while a change of window size
 * goes through placeSubviews, which carries the present handles along by their resizing rules.
 * That second path needs lastSize_ to hold the size the stored frames were made for. The window
 * starts without handles; they appear with the first updateLayout, which setWindowController runs.
 */
#include "docked/ContentWindow.h"

#include "windowstate/WindowLevel.h"
#include "settings/Settings.h"
#include "platform/UserDefaults.h"
#include "themes/Theme.h"

#include <QWidget>
#include <algorithm>

namespace {

constexpr double kCorner = 10; // corner handles are 10 x 10
constexpr double kEdge = 6;    // edge handles are 6 thick

// Shares delta out among the flexible parts of one axis.
void shareOut(double* parts[3], const bool flexible[3], double delta) {
    // The total is taken before anything changes, so the shares don't depend on the order of the
    // parts: lengths 30 and 10 with a delta of 20 become 45 and 15. A negative length counts as 0
    // and gets no share while another part has length.
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        total += std::max(0.0, *parts[i]);
        ++count;
    }
    if (count == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        const double share = total > 0 ? std::max(0.0, *parts[i]) / total : 1.0 / count;
        *parts[i] += delta * share;
    }
}

} // namespace

std::vector<ContentHandle> contentWindowHandles(EdgeAnchor anchor, bool detached, platform::Size bounds,
                                                platform::Size tabSize) {
    const double W = bounds.width, H = bounds.height;
    // Detaching clears all four flags, so no corner or edge is withheld; the anchor still decides
    // below which edge is split.
    const bool bottom = detached ? false : anchor == EdgeAnchorBottom;
    const bool top = detached ? false : anchor == EdgeAnchorTop;
    const bool left = detached ? false : anchor == EdgeAnchorLeft;
    const bool right = detached ? false : anchor == EdgeAnchorRight;

    std::vector<ContentHandle> out;
    auto add = [&out](platform::Rect frame, int mask, qint64 type) {
        // Pieces of no length are left out.
        if (!(frame.width() > 0 && frame.height() > 0)) return;
        out.push_back({frame, mask, type});
    };
    const qint64 T = MoveTypeResizeTop, B = MoveTypeResizeBottom, L = MoveTypeResizeLeft, R = MoveTypeResizeRight;

    // A corner needs both its sides free, so a docked edge takes two corners away. The mask names
    // the margins on the inner sides, which keeps the handle in its own corner when the window
    // grows.
    if (!bottom && !left) add({0, 0, kCorner, kCorner}, ViewMaxXMargin | ViewMaxYMargin, B | L);
    if (!bottom && !right) add({W - kCorner, 0, kCorner, kCorner}, ViewMinXMargin | ViewMaxYMargin, B | R);
    if (!top && !right) add({W - kCorner, H - kCorner, kCorner, kCorner}, ViewMinXMargin | ViewMinYMargin, T | R);
    if (!top && !left) add({0, H - kCorner, kCorner, kCorner}, ViewMaxXMargin | ViewMinYMargin, T | L);

    // The edge facing away from the docked edge is split around the tab. The
    // gap never exceeds the edge between its corners.
    const double horizontalRun = W - 2 * kCorner, verticalRun = H - 2 * kCorner;
    // At a width of 200 and a tab of 60 the run is 180, so two pieces of 60 start at 10 and 130. A
    // tab of 250 is cut to 180, leaving pieces of length 0 that add drops. Below a width of 20 the
    // run is negative, the gap becomes 0 and the edge is dropped as well.
    const double gapX = std::max(0.0, std::min(tabSize.width, horizontalRun));
    const double gapY = std::max(0.0, std::min(tabSize.height, verticalRun));
    const double pieceX = (horizontalRun - gapX) / 2, pieceY = (verticalRun - gapY) / 2;

    auto horizontalEdge = [&](double y, int mask, qint64 type, bool split) {
        if (split) {
            add({kCorner, y, pieceX, kEdge}, mask, type);
            add({kCorner + pieceX + gapX, y, pieceX, kEdge}, mask, type);
        } else {
            add({kCorner, y, horizontalRun, kEdge}, mask, type);
        }
    };
    auto verticalEdge = [&](double x, int mask, qint64 type, bool split) {
        if (split) {
            add({x, kCorner, kEdge, pieceY}, mask, type);
            add({x, kCorner + pieceY + gapY, kEdge, pieceY}, mask, type);
        } else {
            add({x, kCorner, kEdge, verticalRun}, mask, type);
        }
    };
    if (!bottom) horizontalEdge(0, ViewWidthSizable | ViewMaxYMargin, B, anchor == EdgeAnchorTop && tabSize.width > 0);
    if (!top)
        horizontalEdge(H - kEdge, ViewWidthSizable | ViewMinYMargin, T,
                       anchor == EdgeAnchorBottom && tabSize.width > 0);
    if (!left) verticalEdge(0, ViewMaxXMargin | ViewHeightSizable, L, anchor == EdgeAnchorRight && tabSize.height > 0);
    if (!right)
        verticalEdge(W - kEdge, ViewMinXMargin | ViewHeightSizable, R, anchor == EdgeAnchorLeft && tabSize.height > 0);
    return out;
}

// The far margins are worked out to take part in the sharing and are then dropped, as the returned
// frame implies them. A right-edge handle at x 194, 6 wide, in a width of 200 has just its left
// margin flexible: at 300 it moves to 294 and stays 6 wide.
platform::Rect autoresizedFrame(const platform::Rect& frame, int mask, platform::Size oldSize, platform::Size newSize) {
    double x = frame.minX(), w = frame.width(), rightMargin = oldSize.width - frame.maxX();
    double* horizontal[3] = {&x, &w, &rightMargin};
    const bool flexX[3] = {bool(mask & ViewMinXMargin), bool(mask & ViewWidthSizable), bool(mask & ViewMaxXMargin)};
    shareOut(horizontal, flexX, newSize.width - oldSize.width);

    double y = frame.minY(), h = frame.height(), topMargin = oldSize.height - frame.maxY();
    double* vertical[3] = {&y, &h, &topMargin};
    const bool flexY[3] = {bool(mask & ViewMinYMargin), bool(mask & ViewHeightSizable), bool(mask & ViewMaxYMargin)};
    shareOut(vertical, flexY, newSize.height - oldSize.height);
    return {x, y, w, h};
}

// ---------------------------------------------------------------- ContentWindow

ContentWindow::ContentWindow(const std::optional<platform::ScreenInfo>& screen, DataModel* model, QWidget* contentView,
                             platform::Window* parentWindow)
    // Made on the given screen, so that a snapshot taken before the window
    // controller places it is at that screen's scale already.
    : platform::Window(platform::Rect(screen ? screen->frame.origin : platform::Point{0, 0},
                                      model ? model->contentSize() : platform::Size{})),
      movingWindow_(parentWindow),
      model_(model) {
    setBackgroundColor(Qt::transparent);
    setOpaque(false);
    if (contentView) {
        contentView->setParent(this->contentView());
        mainContentView_ = contentView;
        // Qt hides a widget when its parent changes, so it must be shown again.
        contentView->show();
    }
    setHasShadow(true);
    lastSize_ = frame().size;
    placeSubviews(lastSize_, lastSize_);
    connect(this, &platform::Window::frameChanged, this, [this] {
        const platform::Size size = frame().size;
        if (size == lastSize_) return;
        const platform::Size old = lastSize_;
        lastSize_ = size;
        placeSubviews(old, size);
    });
}

// The handle views can outlast this body and were given a plain pointer to the controller, so it
// is taken from them first.
ContentWindow::~ContentWindow() {
    for (Handle& h : movableViews_)
        if (h.view) h.view->setDelegate(nullptr);
}

QImage ContentWindow::imageWithSubviews() const {
    QWidget* view = mainContentView_.data();
    if (!view) return QImage();
    return snapshot(view);
}

void ContentWindow::setWindowController(MovableViewDelegate* controller) {
    windowController_ = controller;
    updateLayout();
}

long ContentWindow::openLevelForAnchor(EdgeAnchor anchor) { return windowLevelForAnchor(long(anchor)); }

unsigned ContentWindow::openCollectionBehavior() {
    // One setting picks between two behaviours and the other adds to whichever was picked. Both
    // are read at each call, so a change takes effect when the parent's state is next applied.
    unsigned behavior = settings::boolValue(QLatin1String(Settings::KXShowInMissionControl))
                            ? platform::kWindowCollectionBehaviorManaged
                            : platform::kWindowCollectionBehaviorTransient;
    if (settings::boolValue(QLatin1String(Settings::KXCanJoinAllSpaces)))
        behavior |= platform::kWindowCollectionBehaviorCanJoinAllSpaces;
    return behavior;
}

void ContentWindow::applyOpenStateToParent(platform::Window* parent) {
    if (!parent || !model_) return;
    parent->setLevel(openLevelForAnchor(model_->anchor()));
    parent->setCollectionBehavior(openCollectionBehavior());
}

void ContentWindow::setParentWindow(platform::Window* parent) {
    if (parent) applyOpenStateToParent(parent);
    platform::Window::setParentWindow(parent);
}

void ContentWindow::updateLayout() {
    applyOpenStateToParent(parentWindow());
    // Once the model is gone, the anchor matches none of the four edges and the tab is empty,
    // which gives the full set of unsplit handles.
    const EdgeAnchor anchor = model_ ? model_->anchor() : EdgeAnchorNotFound;
    const platform::Size tab = model_ && model_->theme() ? model_->theme()->sizeForAnchor(anchor) : platform::Size{};
    for (Handle& h : movableViews_)
        if (h.view) h.view->removeFromSuperview();
    movableViews_.clear();

    const platform::Size bounds = frame().size;
    const bool detached = model_ && model_->isDetached();
    for (const ContentHandle& shape : contentWindowHandles(anchor, detached, bounds, tab)) {
        auto* view = new MovableView(contentView());
        // The frame counts y from the bottom and Qt from the top, so the height goes along for the
        // conversion.
        view->setFrame(shape.frame, bounds.height);
        view->setMovingWindow(movingWindow_.data());
        view->setDelegate(windowController_);
        view->setMoveType(shape.moveType);
        view->show();
        // Corner handles are 10 points and the border is 6, so they reach 4 points over the
        // content view and must lie above it to get the pointer there.
        view->raise();
        movableViews_.push_back({view, shape});
    }
}

void ContentWindow::placeSubviews(platform::Size oldSize, platform::Size newSize) {
    if (QWidget* content = mainContentView_.data()) {
        // A window of 200 by 100 gives a content view of 188 by 88. Fractional sizes are rounded
        // outwards to whole numbers.
        const double b = outsideBorder();
        content->setGeometry(QRectF(b, b, newSize.width - 2 * b, newSize.height - 2 * b).toAlignedRect());
    }
    if (oldSize == newSize) return;
    for (Handle& h : movableViews_) {
        // The result is stored back, as the next resize starts from it and handles reports it.
        h.shape.frame = autoresizedFrame(h.shape.frame, h.shape.autoresizingMask, oldSize, newSize);
        if (h.view) h.view->setFrame(h.shape.frame, newSize.height);
    }
}

std::vector<ContentHandle> ContentWindow::handles() const {
    std::vector<ContentHandle> out;
    for (const Handle& h : movableViews_) out.push_back(h.shape);
    return out;
}

QRegion ContentWindow::inputAreas() const {
    QRegion areas;
    for (const Handle& h : movableViews_)
        if (h.view && h.view->isVisibleTo(widget()))
            areas += QRect(h.view->mapTo(widget(), QPoint(0, 0)), h.view->size());
    return areas;
}

std::vector<MovableView*> ContentWindow::movableViews() const {
    std::vector<MovableView*> out;
    // A view destroyed elsewhere is skipped, so this list can be shorter than the one from
    // handles.
    for (const Handle& h : movableViews_)
        if (h.view) out.push_back(h.view.data());
    return out;
}
