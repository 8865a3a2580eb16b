/*
 * Paints a translucent backdrop with a light top edge and a dark bottom edge, and keeps its child
 * widgets at its own size.
 */
#include "folderpopup/QVRBackgroundView.h"

#include <QLinearGradient>
#include <QPainter>

QVRBackgroundView::QVRBackgroundView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(100, 100);
}

void QVRBackgroundView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF b = rect();
    p.fillRect(b, QColor::fromRgbF(0, 0, 0, 0.7));
    // 4-point shades at the top and bottom edges.
    QLinearGradient top(b.topLeft(), b.topLeft() + QPointF(0, 4));
    top.setColorAt(0, QColor(255, 255, 255, 70));
    top.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(b.x(), b.y(), b.width(), 4), top);
    QLinearGradient bottom(b.bottomLeft(), b.bottomLeft() - QPointF(0, 4));
    bottom.setColorAt(0, QColor(0, 0, 0, 120));
    bottom.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(b.x(), b.bottom() - 4, b.width(), 4), bottom);
}

// The screens are in no layout, so their size is kept here. Child windows are left alone, since
// their geometry is in screen coordinates.
void QVRBackgroundView::resizeEvent(QResizeEvent*) {
    // Screens fill the backdrop.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) w->setGeometry(rect());
}
