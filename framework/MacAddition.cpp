/*
 * Keeps sizes in QVariants, and measures a string, drawing it as well if a graphics context is
 * current.
 */
#include "framework/MacAddition.h"

#include "platform/GraphicsContext.h"

#include <QFontMetricsF>
#include <QImage>
#include <QSizeF>

CGSize MacAddition::CGSizeValue(const QVariant& value) {
    const QSizeF s = value.toSizeF();
    return {s.width(), s.height()};
}

QVariant MacAddition::valueWithCGSize(CGSize size) { return QVariant(QSizeF(size.width, size.height)); }

CGSize MacAddition::drawAtPoint(const QString& string, CGPoint point, const QFont& font) {
    // Measured at 72 dots per inch: one point of the font is one unit.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch divided by 0.0254 metres per inch is 2834.6, rounded to 2835 dots per
    // metre.
    probe.setDotsPerMeterX(2835);
    probe.setDotsPerMeterY(2835);
    const QFontMetricsF fm(font, &probe);
    const CGSize size{fm.horizontalAdvance(string), fm.height()};
    // Without a current context nothing is drawn, but the size is still answered.
    if (platform::GraphicsContext* ctx = platform::GraphicsContext::current()) {
        ctx->saveGState();
        ctx->setFillColor(Qt::black);
        ctx->drawText(string, point, font);
        ctx->restoreGState();
    }
    return size;
}
