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
#include "framework/UIImage.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/Window.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class VESK_EXPORT KXMenuItem {
public:
    KXMenuItem() = default;

    static std::shared_ptr<KXMenuItem> moreItem();
    static std::shared_ptr<KXMenuItem> showSecondaryItem();
    static std::shared_ptr<KXMenuItem> showPrimaryItem();

    // With a picture its width + 16, else the title's width in the 14-point
    // system font + 24.
    CGFloat standardWidth() const;
    // Level 1: at most 200 wide; level 2: at most 100, from the picture's or
    // the 12-point title's width + 12.
    void setTruncateLevel(quint64 level);
    quint64 truncateLevel() const { return truncateLevel_; }

    QString title() const { return title_; }
    void setTitle(const QString& t) { title_ = t; }
    const UIImage& image() const { return image_; }
    void setImage(const UIImage& i) { image_ = i; }
    bool disabled() const { return disabled_; }
    void setDisabled(bool d) { disabled_ = d; }
    const std::function<void()>& action() const { return action_; }
    void setAction(std::function<void()> a) { action_ = std::move(a); }
    bool hideWhenTapped() const { return hideWhenTapped_; }
    void setHideWhenTapped(bool h) { hideWhenTapped_ = h; }
    CGFloat displayWidth() const { return displayWidth_; }
    void setDisplayWidth(CGFloat w) { displayWidth_ = w; }

private:
    QString title_;
    UIImage image_;
    bool disabled_ = false;
    std::function<void()> action_;
    bool hideWhenTapped_ = true;
    CGFloat displayWidth_ = 0;
    quint64 truncateLevel_ = 0;
};
using KXMenuItemRef = std::shared_ptr<KXMenuItem>;

// One segment of the menu's row: draws its item and turns a click into the
// item's action.
class VESK_EXPORT KXMenuItemButton : public QWidget {
    Q_OBJECT
public:
    explicit KXMenuItemButton(QWidget* parent = nullptr);

    bool isLeft() const { return isLeft_; }
    void setIsLeft(bool v) { isLeft_ = v; }
    bool isRight() const { return isRight_; }
    void setIsRight(bool v) { isRight_ = v; }
    const KXMenuItemRef& menuItem() const { return item_; }
    void setMenuItem(const KXMenuItemRef& item) { item_ = item; }
    void setSelected(bool selected);
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }

    // The button drawn in its own coordinates (y down), at a scale.
    QImage render(double scale) const;
    // Hides the menu (or returns to the normal colours) and runs the item's action.
    void action();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    bool isLeft_ = false, isRight_ = false;
    KXMenuItemRef item_;
    bool tapped_ = false, selected_ = false, highlighted_ = false;
};

// The triangular pointer between the menu and its target.
class VESK_EXPORT KXMenuArrow : public QWidget {
    Q_OBJECT
public:
    explicit KXMenuArrow(QWidget* parent = nullptr);
    bool isTop() const { return isTop_; }
    void setIsTop(bool top) { isTop_ = top; update(); }
    QImage render(double scale) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool isTop_ = false;
};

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
