/*
 * Paints gradients into a graphics context and builds three button-like outlines. The gradient
 * functions turn their colours into stops with stops(), and most hand the result to
 * drawVertical(), which checks the context, sets blend mode and clip, and runs the gradient from
 * the rectangle's minimum to its maximum Y. The highlight, shadow and erase functions need their
 * own state and repeat that save, draw and restore pattern themselves. The path builders touch no
 * other state, so the caller begins the path and fills or clips it afterwards.
 */
#include "framework/DrawUtils.h"

#include "framework/CGColorAdditions.h"
#include "framework/PathBuilders.h"

#include <cmath>
#include <initializer_list>
#include <optional>

namespace {

using platform::GraphicsContext;

// The stops of a gradient, or nothing when a colour is unusable.
std::optional<QGradientStops> stops(std::initializer_list<std::pair<double, const CGColorRef*>> list) {
    // One invalid colour gives up the whole list, so callers draw nothing rather than a gradient
    // with a stop missing. The list holds pointers to the caller's colours and is read before the
    // call returns.
    QGradientStops out;
    for (const auto& [location, color] : list) {
        const QColor c = CGColorAdditions::colorWithCGColor(*color);
        if (!c.isValid()) return std::nullopt;
        out.append({location, c});
    }
    return out;
}

// The defaults clip to the rectangle and force normal blending. An empty blend leaves the
// context's own mode in place, which is not the same as Normal.
struct RectGradient {
    bool clip = true;
    std::optional<platform::BlendMode> blend = platform::BlendMode::Normal;
};

// With clip off, the rectangle's width has no effect: only minX, minY and maxY reach the gradient
// call, and the sideways extent is left to the context's current clip.
void drawVertical(GraphicsContext* ctx, CGRect rect, const std::optional<QGradientStops>& s, RectGradient how) {
    if (!ctx || !s) return;
    ctx->saveGState();
    if (how.blend) ctx->setBlendMode(*how.blend);
    if (how.clip) ctx->clipToRect(rect);
    ctx->drawLinearGradient(*s, {rect.minX(), rect.minY()}, {rect.minX(), rect.maxY()}, 0);
    ctx->restoreGState();
}

} // namespace

// The two stops at 0.5 put a hard edge at mid-height: the first half runs from `from` to `mid`,
// the second starts afresh at `secondMid`. Their order in the list decides which colour lies on
// which side.
void DrawUtils::drawGlassGradientInRect(CGRect rect, const CGColorRef& from, const CGColorRef& mid,
                                        const CGColorRef& secondMid, const CGColorRef& to) {
    drawVertical(GraphicsContext::current(), rect, stops({{0.0, &from}, {0.5, &mid}, {0.5, &secondMid}, {1.0, &to}}),
                 {});
}

// The step from `mid` to `to` takes one hundredth of the height, one unit in a rectangle 100 high;
// from 0.51 on the colour stays at `to`.
void DrawUtils::drawGradientInRectFromColorMidColorToColor(CGRect rect, const CGColorRef& from, const CGColorRef& mid,
                                                           const CGColorRef& to) {
    drawVertical(GraphicsContext::current(), rect, stops({{0.0, &from}, {0.5, &mid}, {0.51, &to}, {1.0, &to}}), {});
}

void DrawUtils::drawGradientInRectNoClipFromColorMidColorToColor(CGRect rect, const CGColorRef& from,
                                                                 const CGColorRef& mid, const CGColorRef& to) {
    drawVertical(GraphicsContext::current(), rect, stops({{0.0, &from}, {0.5, &mid}, {0.51, &to}, {1.0, &to}}),
                 {false, platform::BlendMode::Normal});
}

void DrawUtils::drawGradientInRectNoClipFromColorToColor(CGRect rect, const CGColorRef& from, const CGColorRef& to) {
    drawVertical(GraphicsContext::current(), rect, stops({{0.0, &from}, {1.0, &to}}),
                 {false, platform::BlendMode::Normal});
}

// Both the clip and the blend mode stay the caller's, so a caller can set a shaped clip first, as
// the checkbox cell does with a rounded rectangle.
void DrawUtils::drawGradientInRectFromColorToColorInContext(CGRect rect, const CGColorRef& from, const CGColorRef& to,
                                                            GraphicsContext* context) {
    drawVertical(context, rect, stops({{0.0, &from}, {1.0, &to}}), {false, std::nullopt});
}

void DrawUtils::drawGradientInRectFromColorToColorHighlightColor(CGRect rect, const CGColorRef& from,
                                                                 const CGColorRef& to, const CGColorRef& highlight) {
    GraphicsContext* ctx = GraphicsContext::current();
    const auto s = stops({{0.0, &from}, {1.0, &to}});
    if (!ctx || !s) return;
    ctx->saveGState();
    ctx->setBlendMode(platform::BlendMode::Normal);
    ctx->clipToRect(rect);
    ctx->drawLinearGradient(*s, {rect.minX(), rect.minY()}, {rect.minX(), rect.maxY()}, 0);
    const QColor line = CGColorAdditions::colorWithCGColor(highlight);
    // An unusable highlight drops just the line; the gradient is already painted by then.
    if (line.isValid()) {
        // The stroke is centred on the minY edge, so the clip set above cuts off its outer half
        // and 1 of the 2 units remains visible.
        ctx->setLineWidth(2.0);
        ctx->setStrokeColor(line);
        ctx->strokeLineSegment({rect.minX(), rect.minY()}, {rect.maxX(), rect.minY()});
    }
    ctx->restoreGState();
}

void DrawUtils::drawShadowGradientInRect(CGPoint start, const CGColorRef& from, CGPoint end, const CGColorRef& to) {
    GraphicsContext* ctx = GraphicsContext::current();
    const auto s = stops({{0.0, &from}, {1.0, &to}});
    if (!ctx || !s) return;
    ctx->saveGState();
    // Multiply can only darken what is already there: white stops leave it unchanged.
    ctx->setBlendMode(platform::BlendMode::Multiply);
    ctx->drawLinearGradient(*s, start, end, 0);
    ctx->restoreGState();
}

void DrawUtils::eraseEdgeFrom(CGPoint from, CGPoint to) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    ctx->saveGState();
    // DestinationIn keeps the existing pixels in proportion to the source's alpha, so the black of
    // the stops never shows. Halfway between the points about half of the picture's opacity is
    // left. The two flags carry full alpha back before `from` and zero alpha on past `to`.
    ctx->setBlendMode(platform::BlendMode::DestinationIn);
    ctx->drawLinearGradient({{0.0, QColor(0, 0, 0, 255)}, {1.0, QColor(0, 0, 0, 0)}}, from, to,
                            platform::GradientDrawsBeforeStart | platform::GradientDrawsAfterEnd);
    ctx->restoreGState();
}

// The leading :: in the body selects the free function from PathBuilders; without it the call
// would find this method again and recurse without end.
void DrawUtils::addRoundedRectToPath(GraphicsContext* context, CGRect rect, float ovalWidth, float ovalHeight) {
    ::addRoundedRectToPath(context, rect, ovalWidth, ovalHeight);
}

void DrawUtils::addRoundedRectWithArrowToPath(GraphicsContext* ctx, CGRect rect) {
    if (!ctx) return;
    const double x = rect.minX(), y = rect.minY(), w = rect.width(), h = rect.height();
    // For a height of 30, half is 15 and dx is 10 (30 / 2.8 = 10.7, floored), so the tip is at y +
    // 16 and the slanted edges start 10 units left of it. The outline runs from y + 1 to y + h +
    // 1.
    const double half = std::floor(h * 0.5), dx = std::floor(h / 2.8), right = x + w;
    ctx->moveToPoint(right, y + half + 1);
    ctx->addArcToPoint(right - dx, y + h + 1, x, y + h + 1, 10);
    ctx->addArcToPoint(x, y + h + 1, x, y + 1, 5);
    ctx->addArcToPoint(x, y + 1, right - dx, y + 1, 5);
    ctx->addArcToPoint(right - dx, y + 1, right, y + half + 1, 10);
    // The last arc ends where it touches the slanted edge, short of the tip; this line brings the
    // path back to its starting point.
    ctx->addLineToPoint(right, y + half + 1);
}

// The mirror image of the arrow above, with the tip at the left. The rectangle's origin is not
// used: the shape starts at x = 0 and offsetY alone places it vertically, so callers translate the
// context for any other position.
void DrawUtils::addBackButtonPathWithArrowToPath(GraphicsContext* ctx, CGRect rect, CGFloat offsetY) {
    if (!ctx) return;
    const double w = rect.width(), h = rect.height();
    const double half = std::floor(h * 0.5), dx = std::floor(h / 2.8);
    ctx->moveToPoint(0, offsetY + half);
    ctx->addArcToPoint(dx, offsetY + h, w, offsetY + h, 7.5);
    ctx->addArcToPoint(w, offsetY + h, w, offsetY, 5);
    ctx->addArcToPoint(w, offsetY, dx, offsetY, 5);
    ctx->addArcToPoint(dx, offsetY, 0, offsetY + half, 7.5);
    ctx->addLineToPoint(0, offsetY + half);
}
