/*
 * Shows one title in bold on a rounded, shaded pill, in a top-level window that takes neither
 * focus nor mouse events. Measuring and painting share one font and one inset, so a window resized
 * to widthForTitle has room for the whole name. Setting a title repaints but leaves the size
 * alone, so the caller has to resize as well.
 */
#include "folderpopup/QVRTooltipView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
QFont tooltipFont() {
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}
} // namespace

QVRTooltipView::QVRTooltipView()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(100, kHeight);
}

void QVRTooltipView::setTitle(const QString& title) {
    title_ = title;
    update();
}

int QVRTooltipView::widthForTitle(const QString& title) const {
    // Rounding up keeps a fractional advance from being cut: 80.3 becomes 81, plus 32 for the
    // insets makes 113, and paintEvent takes the same 32 off again.
    return int(std::ceil(QFontMetricsF(tooltipFont()).horizontalAdvance(title))) + 2 * kTitleOffset;
}

void QVRTooltipView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pill sits in the upper part, leaving room for its shadow below.
    const QRectF pill = QRectF(rect()).adjusted(4, 4, -4, -8);
    QPainterPath shape;
    // At the height of 32 the pill is 20 high, from y 4 to 24, so the radius of 10 makes its ends
    // half circles. The shadow below it reaches y 26.
    shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.fillPath(shape.translated(0, 2), QColor(0, 0, 0, 70));
    QLinearGradient fill(pill.topLeft(), pill.bottomLeft());
    fill.setColorAt(0, QColor(255, 255, 250));
    fill.setColorAt(1, QColor(232, 232, 224));
    p.fillPath(shape, fill);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.drawPath(shape);
    p.setFont(tooltipFont());
    const QRectF text(kTitleOffset, pill.top(), width() - 2 * kTitleOffset, pill.height());
    // A pale copy one point lower goes down first, so the dark title over it gets a light lower
    // edge.
    p.setPen(QColor(255, 255, 255, 178));
    p.drawText(text.translated(0, 1), Qt::AlignCenter, title_);
    p.setPen(QColor::fromRgbF(0.07, 0.07, 0.07));
    p.drawText(text, Qt::AlignCenter, title_);
}
