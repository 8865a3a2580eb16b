/*
 * Paints a small triangular arrow whose tip is the widget's centre, in one of two styles chosen by
 * isTop_. paintEvent asks render for a picture at the current pixel ratio and draws it at the
 * widget's corner.
 */
#include "framework/KXMenuArrow.h"

#include "framework/DrawUtils.h"
#include "framework/KXMenuDrawing.h"
#include "framework/UIColor.h"

#include <QPainter>
#include <cmath>

using platform::GraphicsContext;
using namespace kxmenu;

// Only the triangle is painted, so the background has to be translucent for the rest to show what
// lies behind.
KXMenuArrow::KXMenuArrow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

QImage KXMenuArrow::render(double scale) const {
    const double w = width(), h = height();
    return drawFlipped(w, h, scale, [&](GraphicsContext* c) {
        const double cx = w / 2, cy = h / 2;
        c->saveGState();
        c->clearShadow();
        if (isTop_) {
            c->beginPath();
            c->moveToPoint(cx - 11, cy + 12);
            c->addLineToPoint(cx, cy);
            c->addLineToPoint(cx + 11, cy + 12);
            c->closePath();
            // The gradient is given the whole widget rectangle, and this clip cuts it to the
            // triangle. It also trims the two edge lines stroked below, and lasts until
            // restoreGState. In a 40 x 24 widget the corners are (9, 24), (20, 12) and (31, 24).
            c->clip();
            DrawUtils::drawGradientInRectFromColorMidColorToColor({0, 0, w, h}, grey(112), grey(92), grey(92));
            c->setLineWidth(0.5);
            c->setStrokeColor(qgrey(60));
            c->beginPath();
            c->moveToPoint(cx - 11, cy + 11);
            c->addLineToPoint(cx, cy);
            c->addLineToPoint(cx + 11, cy + 11);
            c->strokePath();
            c->setStrokeColor(qgrey(160));
            c->beginPath();
            // The light line runs 1 unit inside the dark one at the tip.
            c->moveToPoint(cx - 11, cy + 12);
            c->addLineToPoint(cx, cy + 1);
            c->addLineToPoint(cx + 11, cy + 12);
            c->strokePath();
        } else {
            c->setFillColor(qgrey(16));
            c->beginPath();
            c->moveToPoint(cx - 11, cy - 11);
            c->addLineToPoint(cx, cy);
            c->addLineToPoint(cx + 11, cy - 11);
            c->fillPath();
            // Only the two slanted sides are stroked; the path stays open along the base.
            c->setStrokeColor(qgrey(50));
            c->setLineWidth(1);
            c->beginPath();
            c->moveToPoint(cx - 11, cy - 11);
            c->addLineToPoint(cx, cy);
            c->addLineToPoint(cx + 11, cy - 11);
            c->strokePath();
        }
        c->restoreGState();
    });
}

void KXMenuArrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Rendering afresh on each paint means a new size or pixel ratio needs no cached picture to be
    // dropped.
    p.drawImage(QPointF(0, 0), render(devicePixelRatioF()));
}
