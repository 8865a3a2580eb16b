#pragma once
// The popup edit menu: one row of buttons (titles or pictures) in a small
// borderless window that floats above or below a target rectangle of a host
// window, with a pointer towards the target. Items carry their work as
// blocks; a second set of items can be shown as a second page through paging
// buttons. Rows wider than the screen allows are narrowed in two steps.
//
// Geometry follows the system: the menu window's content has y growing
// upwards (buttons 40 high at y 20, from x 20); the buttons and the pointer
// are flipped views (y down) drawn through a Core Graphics style context.
// A hidden menu has alpha 0, which takes the window off the screen and out of
// the input.
#include "framework/KXMenuArrow.h"
#include "framework/KXMenuItem.h"
#include "framework/KXMenuItemButton.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/Window.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VESK_EXPORT KXMenuView : public platform::Window {
    Q_OBJECT
public:
    explicit KXMenuView(const CGRect& frame);
    ~KXMenuView() override;

    // The one shared menu, created at first use and kept for the process.
    static KXMenuView* sharedMenuView();

    void hide();
    void hideWithAnimation();
    void setHidden(bool hidden);
    void setItems(const std::vector<KXMenuItemRef>& items);
    void setItemsAndSecondaryItems(const std::vector<KXMenuItemRef>& items,
                                   const std::optional<std::vector<KXMenuItemRef>>& secondary);
    void setTargetRect(const CGRect& rect);
    void showPrimaryItems();
    void showSecondaryItems();
    void updateUI();
    void updateLocation(bool unused = true);

    CGRect targetRect() const { return targetRect_; }
    platform::Window* window() const { return window_.data(); }
    void setWindow(platform::Window* w) { window_ = w; }
    const std::vector<KXMenuItemRef>& items() const { return items_; }
    const std::optional<std::vector<KXMenuItemRef>>& secondaryItems() const { return secondaryItems_; }
    void setSecondaryItems(const std::optional<std::vector<KXMenuItemRef>>& s) { secondaryItems_ = s; }
    const std::vector<KXMenuItemRef>& truncatedItems() const { return truncatedItems_; }
    void setTruncatedItems(const std::vector<KXMenuItemRef>& t) { truncatedItems_ = t; }
    const std::function<void()>& cancelAction() const { return cancelAction_; }
    void setCancelAction(std::function<void()> a) { cancelAction_ = std::move(a); }
    quint64 itemIndex() const { return itemIndex_; }

    // The views of the current layout (buttons in row order, and the pointer).
    std::vector<KXMenuItemButton*> buttons() const;
    KXMenuArrow* arrow() const { return arrow_.data(); }
    // Frames of the views in the window's y-up coordinates.
    CGRect frameOfView(const QWidget* view) const;

private:
    void placeView(QWidget* view, const CGRect& frame);
    CGRect targetRect_;
    QPointer<platform::Window> window_;
    quint64 itemIndex_ = 0;
    std::vector<KXMenuItemRef> items_;
    std::optional<std::vector<KXMenuItemRef>> secondaryItems_;
    std::function<void()> cancelAction_;
    QPointer<KXMenuArrow> arrow_;
    std::vector<KXMenuItemRef> truncatedItems_;
    std::vector<QPointer<KXMenuItemButton>> buttons_;
};
