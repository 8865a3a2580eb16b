/*
 * Lays out a row of item buttons in a small window and places it, with its pointer, beside a
 * target rectangle of the host window. Showing runs updateUI(), which picks the page, narrows the
 * items, sizes the window and creates the views, and updateLocation(), which moves the window and
 * the pointer; the alpha is raised last. The page index, the two item lists, the target and the
 * host are the shared state behind both steps. The host and the target should be set before
 * showing, since the width limit comes from the host's screen.
 */
#include "framework/KXMenuView.h"

#include "framework/DrawUtils.h"
#include "framework/VeskResources.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace {

constexpr double kMenuHeight = 80;
constexpr double kButtonHeight = 40;
constexpr double kPagingWidth = 36;
constexpr double kArrowSize = 25;

} // namespace

KXMenuView::KXMenuView(const CGRect& frame) : platform::Window(frame) {
    setOpaque(false);
    setBackgroundColor(Qt::transparent);
    setHasShadow(true);
    // Ordered in from the start, but at alpha 0: off the screen and out of
    // the input until shown.
    setAlphaValue(0);
    orderFront();
}

KXMenuView::~KXMenuView() = default;

KXMenuView* KXMenuView::sharedMenuView() {
    static KXMenuView* shared = new KXMenuView({0, 0, 200, 60});
    return shared;
}

void KXMenuView::hide() { setAlphaValue(0); }
void KXMenuView::hideWithAnimation() { setHidden(true); }

void KXMenuView::setHidden(bool hidden) {
    display();
    if (hidden) {
        // The next plain showing starts on the first page. A paging button sets its index after
        // this hide, so its page survives.
        itemIndex_ = 0;
        hide();
        return;
    }
    // The row comes first because it sets the window's width, which the placing needs.
    updateUI();
    updateLocation(true);
    setHasShadow(true);
    if (arrow_) arrow_->setVisible(true);
    setAlphaValue(1);
    display();
}

void KXMenuView::setItems(const std::vector<KXMenuItemRef>& items) {
    items_ = items;
    secondaryItems_.reset();
    cancelAction_ = nullptr;
    if (isVisible()) updateUI();
}

void KXMenuView::setItemsAndSecondaryItems(const std::vector<KXMenuItemRef>& items,
                                           const std::optional<std::vector<KXMenuItemRef>>& secondary) {
    items_ = items;
    secondaryItems_ = secondary;
    cancelAction_ = nullptr;
    if (isVisible()) updateUI();
}

void KXMenuView::setTargetRect(const CGRect& rect) {
    targetRect_ = rect;
    if (isVisible()) updateLocation(true);
}

void KXMenuView::showPrimaryItems() {
    itemIndex_ = 0;
    setHidden(false);
}

void KXMenuView::showSecondaryItems() {
    itemIndex_ = 1;
    setHidden(false);
}

void KXMenuView::placeView(QWidget* view, const CGRect& f) {
    // Turns a y-up frame into widget geometry: in a window 80 high, a pointer 25 high at y 0 gets
    // widget y 55. The result depends on the window's height, so the window is sized before its
    // views are placed.
    view->setGeometry(QRect(int(std::round(f.minX())), int(std::round(frame().height() - f.maxY())),
                            int(std::round(f.width())), int(std::round(f.height()))));
}

CGRect KXMenuView::frameOfView(const QWidget* view) const {
    const QRect g = view->geometry();
    return {double(g.x()), frame().height() - g.y() - g.height(), double(g.width()), double(g.height())};
}

std::vector<KXMenuItemButton*> KXMenuView::buttons() const {
    std::vector<KXMenuItemButton*> out;
    for (const auto& b : buttons_)
        if (b) out.push_back(b.data());
    return out;
}

void KXMenuView::updateUI() {
    for (const auto& b : buttons_)
        if (b) b->hide(), b->deleteLater(); // a button may be running its own action
    buttons_.clear();
    truncatedItems_.clear();

    const platform::Window* host = window_.data();
    const auto screen = host ? host->screen() : std::nullopt;
    // Without a host or a screen this is -20, so both narrowing levels apply and the window
    // becomes 20 wide.
    const double M = (screen ? screen->frame.width() : 0) - 20;

    std::vector<KXMenuItemRef> row;
    if (itemIndex_ != 0) {
        if (secondaryItems_) row = *secondaryItems_;
    } else {
        row = items_;
    }
    double S = 0;
    for (const auto& item : row) {
        // Undoes the narrowing of an earlier layout, since the items are shared objects that keep
        // their widths, and gives level 1 a width to cap.
        item->setDisplayWidth(item->standardWidth());
        item->setTruncateLevel(0);
        S += item->standardWidth();
    }
    // Level 2 is tried if level 1 is not enough. With M at 1004, five titles 250 wide need 1250;
    // level 1 makes them 200 each, and 1000 fits.
    for (quint64 level : {1u, 2u}) {
        if (!(S > M)) break;
        S = 0;
        for (const auto& item : row) {
            item->setTruncateLevel(level);
            S += item->displayWidth();
        }
    }
    if (secondaryItems_) {
        if (itemIndex_ != 0) {
            auto paging = KXMenuItem::showPrimaryItem();
            paging->setAction([this] { showPrimaryItems(); });
            // Replaces the narrower width that the paging item was created with.
            paging->setDisplayWidth(kPagingWidth);
            row.insert(row.begin(), paging);
        } else {
            auto paging = KXMenuItem::showSecondaryItem();
            paging->setAction([this] { showSecondaryItems(); });
            paging->setDisplayWidth(kPagingWidth);
            row.push_back(paging);
        }
        S += kPagingWidth;
    }
    // Adds the margin of 20 at both ends of the row, matching the start at x 20: buttons 300 wide
    // in sum give a window of 340.
    const double width = std::round(float(std::min(M, S) + 40));
    const CGRect f = frame();
    setFrame({f.minX(), f.minY(), width, std::round(float(kMenuHeight))});
    updateLocation(true);

    if (arrow_) arrow_->deleteLater();
    arrow_ = new KXMenuArrow(contentView());
    placeView(arrow_, {0, 0, kArrowSize, kArrowSize});
    arrow_->setVisible(false); // alpha 0 until shown

    double x = 20;
    for (size_t i = 0; i < row.size(); ++i) {
        auto* button = new KXMenuItemButton(contentView());
        placeView(button, {x, 20, row[i]->displayWidth(), kButtonHeight});
        button->setMenuItem(row[i]);
        button->setIsLeft(i == 0);
        button->setIsRight(i + 1 == row.size());
        button->show();
        buttons_.push_back(button);
        x += row[i]->displayWidth();
    }
    // Repeated because the new pointer did not exist at the first call.
    updateLocation(true);
}

void KXMenuView::updateLocation(bool) {
    platform::Window* host = window_.data();
    if (!host) return;
    const CGRect T = host->convertRectToScreen(targetRect_);
    const CGRect W = host->frame();
    const auto screen = host->screen();
    const CGRect F = screen ? screen->frame : CGRect();
    // Keeps the pointer's centre 35 inside the screen's sides: on a screen starting at 0, a target
    // centred at 10 gives 35.
    float ax = std::min(float(F.maxX() - 35), std::max(float(F.minX() + 35), float(T.midX())));
    bool above = true;
    float ay = float(T.maxY() - 15);
    // Above is preferred unless the menu would pass the top of the host window. With that top at
    // 800, a target ending at 700 gives 795 and stays above, with the window's bottom at 690 and
    // the buttons' at 710.
    if (T.maxY() + 95 > W.maxY()) {
        ay = float(T.minY() - 15);
        above = false;
    }
    ax = std::round(ax);
    ay = std::round(ay);
    const CGRect current = frame();
    float x = float(ax - current.width() / 2);
    x = std::max(float(F.minX()), x);
    // Applied last, so the right edge wins when the menu is wider than the screen.
    x = std::min(float(F.maxX() - current.width()), x);
    const double y = above ? ay + 5 : ay - 56;
    const CGRect placed(std::floor(x), std::floor(y), std::ceil(current.width()), std::ceil(current.height()));
    if (parentWindow() != host) host->addChildWindow(this, platform::WindowOrderingMode::Above);
    setFrame(placed);
    setHasShadow(true);
    if (!std::isfinite(ax) || !std::isfinite(ay) || !arrow_) return;
    arrow_->setIsTop(!above);
    // Converted after setFrame(), as the point is relative to the window's new place. The pointer
    // thus stays at the target even when the window was pushed in from the screen's edge.
    const CGPoint p = convertPointFromScreen({ax, ay});
    const CGRect af = frameOfView(arrow_);
    placeView(arrow_, {std::floor(p.x - af.width() / 2), std::floor(above ? p.y : p.y + 2), af.width(), af.height()});
    arrow_->update();
}
