/*
 * Paints a scroll bar as a faint rounded slot with a brighter knob on top, while range, dragging
 * and knob position stay with QScrollBar and the widget style. paintEvent asks the style for the
 * slider rectangle, lets the static helpers cut slot and knob into bands, and joins the end caps
 * again into one rounded shape. The geometry is worked out for a vertical bar; a horizontal one
 * turns the painter and swaps the knob's axes first.
 */
#include "folderpopup/QVRScroller.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

QVRScroller::QVRScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize QVRScroller::sizeHint() const { return orientation() == Qt::Vertical ? QSize(kWidth, 100) : QSize(100, kWidth); }

// The caps take c points from either end and the middle gets the rest. A plain knob 40 high in a
// 17-point scroller gives caps of 8 and a middle of 24; an overlay knob 6 wide keeps its x and
// width and has caps of 4.
QVRScroller::KnobPieces QVRScroller::knobPieces(const QRectF& k, double scrollerWidth, bool overlay) {
    double x = 1, w = scrollerWidth, c = 8;
    if (overlay && k.width() < 10) {
        x = k.x();
        w = k.width();
        c = 4;
    } else if (overlay) {
        x = 0;
    }
    return {QRectF(x, k.y(), w, c), QRectF(x, k.y() + c, w, k.height() - 2 * c),
            QRectF(x, k.y() + k.height() - c, w, c)};
}

QVRScroller::KnobPieces QVRScroller::slotPieces(const QRectF& s) {
    KnobPieces pieces{QRectF(s.x(), s.y() + 2, s.width(), 8), QRectF(),
                      QRectF(s.x(), s.y() + s.height() - 10, s.width(), 8)};
    // A slot 100 high has caps at 2 to 10 and 90 to 98 with the middle between them; at exactly 20
    // the caps touch and the middle stays empty.
    if (s.height() - 20 > 0) pieces.middle = QRectF(s.x(), s.y() + 10, s.width(), s.height() - 20);
    return pieces;
}

void QVRScroller::paintEvent(QPaintEvent*) {
    // With nothing to scroll the bar stays fully transparent but keeps its place.
    if (maximum() <= minimum()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRectF knob = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    const bool vertical = orientation() == Qt::Vertical;
    // Pieces are laid out along a vertical scroller; a horizontal one is
    // drawn transposed.
    if (!vertical) {
        p.translate(0, height());
        p.rotate(-90);
        // After the turn, y runs along the bar and x upwards from its bottom edge. A knob at x 20,
        // 50 wide and 17 high in a 17-point bar becomes x 0, y 20, 17 wide, 50 high.
        knob = QRectF(height() - knob.bottom(), knob.x(), knob.height(), knob.width());
    }
    const double thickness = vertical ? width() : height();
    const double length = vertical ? height() : width();
    const KnobPieces slot = slotPieces(QRectF(0, 0, thickness, length));
    QPainterPath slotPath;
    slotPath.addRoundedRect(slot.top.united(slot.bottom).adjusted(4, 0, -4, 0), 4, 4);
    p.fillPath(slotPath, QColor(255, 255, 255, 30));
    const KnobPieces k = knobPieces(knob, thickness, false);
    QPainterPath knobPath;
    knobPath.addRoundedRect(k.top.united(k.bottom).adjusted(4, 1, -4, -1), 4, 4);
    p.fillPath(knobPath, QColor(255, 255, 255, 140));
}
