#pragma once
// A button of the popup edit menu's row (KXMenuView), a flipped view (y down)
// drawn through a Core Graphics style context.
#include "framework/KXMenuItem.h"
#include "framework/VeskExport.h"

#include <QImage>
#include <QWidget>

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
