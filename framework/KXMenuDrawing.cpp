/*
 * Measures titles, makes opaque greys and gives a callback a bitmap to draw in with y running
 * down.
 */
#include "framework/KXMenuDrawing.h"

#include "framework/AttributedString.h"
#include "framework/UIColor.h"

#include <algorithm>
#include <cmath>

using platform::GraphicsContext;

namespace kxmenu {

CGSize titleSize(const QString& title, double size) {
    return AttributedString(title, {{attr::kCTFont, CTFontCreateSystemFont(size)}}).size();
}

CGColorRef grey(int n) { return UIColor::colorWithRed(n / 255.0, n / 255.0, n / 255.0, 1).CGColor(); }
QColor qgrey(int n) { return QColor(n, n, n); }

QImage drawFlipped(double w, double h, double scale, const std::function<void(GraphicsContext*)>& draw) {
    // Rounding up keeps a partly covered last pixel, and the minimum of 1 still gives a zero-sized
    // view a bitmap.
    const int pw = std::max(1, int(std::ceil(w * scale))), ph = std::max(1, int(std::ceil(h * scale)));
    GraphicsContext ctx(pw, ph);
    ctx.scaleCTM(scale, scale);
    ctx.translateCTM(0, h);
    ctx.scaleCTM(1, -1);
    // The previous current context comes back after the callback, so a drawing started inside
    // another one leaves it in place.
    GraphicsContext* saved = GraphicsContext::current();
    GraphicsContext::setCurrent(&ctx);
    draw(&ctx);
    GraphicsContext::setCurrent(saved);
    QImage image = ctx.makeImage();
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace kxmenu
