#pragma once
// The pointer of the popup edit menu (KXMenuView), a flipped view (y down)
// drawn through a Core Graphics style context.
#include "framework/VeskExport.h"

#include <QImage>
#include <QWidget>

// The triangular pointer between the menu and its target.
class VESK_EXPORT KXMenuArrow : public QWidget {
    Q_OBJECT
public:
    explicit KXMenuArrow(QWidget* parent = nullptr);
    bool isTop() const { return isTop_; }
    void setIsTop(bool top) {
        isTop_ = top;
        update();
    }
    QImage render(double scale) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool isTop_ = false;
};
