/*
 * Paints one shape in the widget's rectangle at the stored opacity: a frame in fullscreen mode,
 * which wins over list mode, else a square bar or a rounded box.
 */
#include "folderpopup/QVRHighlightView.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kAlternateSelectedControlColor(10, 95, 215);
const QColor kSelectedMenuItemColor(48, 110, 210);
} // namespace

QVRHighlightView::QVRHighlightView(QWidget* parent) : QWidget(parent) {
    // Clicks pass through to the widget beneath, so the highlight cannot block its item.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void QVRHighlightView::setFullscreenMode(bool on) {
    fullscreenMode_ = on;
    update();
}
void QVRHighlightView::setListMode(bool on) {
    listMode_ = on;
    update();
}
void QVRHighlightView::setAlpha(double alpha) {
    alpha_ = alpha;
    update();
}

void QVRHighlightView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_);
    const QRectF b = rect();
    if (fullscreenMode_) {
        p.setPen(QPen(kAlternateSelectedControlColor, 4));
        p.setBrush(Qt::NoBrush);
        // The 4-wide pen is centred on this rectangle, so an inset of 3 leaves 1 clear at the edge
        // and clips nothing.
        p.drawRect(b.adjusted(3, 3, -3, -3));
    } else if (listMode_) {
        p.fillRect(b, kSelectedMenuItemColor);
    } else {
        QPainterPath path;
        path.addRoundedRect(b, 8, 8);
        p.fillPath(path, kAlternateSelectedControlColor);
    }
}
