/*
 * Paints a scroll bar as a plain coloured slot with one translucent black knob. The knob's extent
 * along the bar is worked out in paintEvent from the range, page step and value, and knobForRect
 * then insets it across the other axis. The colour and the axis flag are read at each paint, so
 * their setters need only ask for a repaint.
 */
#include "notes/ColorScroller.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>
#include <algorithm>

ColorScroller::ColorScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    if (orientation == Qt::Vertical) setFixedWidth(kThickness);
    else setFixedHeight(kThickness);
}

ColorScroller::Knob ColorScroller::knobForRect(const QRectF& r, bool vertical, bool overlay) {
    Knob knob{r, 0.2, 0};
    const double thickness = vertical ? r.height() : r.width();
    double move = 4, shrink = 6;
    if (overlay) {
        move = 2;
        shrink = thickness > 10 ? 4 : 3;
        knob.alpha = thickness > 10 ? 0.5 : 0.2;
    }
    if (vertical) {
        // setY and setX move one edge and keep the opposite one, so the size must be set
        // afterwards from r. A knob 11 wide in overlay form starts at 2, is 7 wide and has radius
        // 3.5.
        knob.rect.setY(r.y() + move);
        knob.rect.setHeight(r.height() - shrink);
        knob.radius = float(knob.rect.height() / 2);
    } else {
        knob.rect.setX(r.x() + move);
        knob.rect.setWidth(r.width() - shrink);
        knob.radius = float(knob.rect.width() / 2);
    }
    return knob;
}

void ColorScroller::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_.isValid() ? color_ : QColor(Qt::white));
    if (maximum() <= minimum()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // The knob runs the whole length of the scroller (no arrows).
    const int length = orientation() == Qt::Vertical ? height() : width();
    const int span = maximum() - minimum() + pageStep();
    const int knobLength = std::max(20, int(double(length) * pageStep() / std::max(1, span)));
    // With length 200, range 0 to 300 and page 100, the knob is 50 long; value 150 puts it at 75,
    // and the maximum ends it flush at 200.
    const int start = int(double(length - knobLength) * (value() - minimum()) / std::max(1, maximum() - minimum()));
    if (orientation() == Qt::Vertical) slider = QRect(0, start, width(), knobLength);
    else slider = QRect(start, 0, knobLength, height());
    const Knob knob = knobForRect(slider, vertical_, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(knob.rect, knob.radius, knob.radius);
    QColor black(Qt::black);
    black.setAlphaF(knob.alpha);
    painter.fillPath(path, black);
}
