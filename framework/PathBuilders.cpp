/*
 * Builds closed outlines in a context's current path, with corners made by addArcToPoint, which
 * also draws the straight edge leading up to each arc. The four balloon functions differ only in
 * the Tail value they pass to balloon, which falls back to addRoundedRectToPath when there is no
 * tip.
 */
#include "framework/PathBuilders.h"

namespace {

enum class Tail { ToRight, FromLeft, FromTop, FromRight };

// Goes round from the right side through the maximum-Y edge, the left side and the minimum-Y edge
// back to the right. ovalHeight is only tested for zero; ovalWidth is the radius in both
// directions.
void balloon(platform::GraphicsContext* ctx, CGRect rect, float ovalWidth, float ovalHeight, CGPoint tip, CGFloat d,
             Tail tail) {
    if (!ctx) return;
    if (tip.x == 0 && tip.y == 0) return addRoundedRectToPath(ctx, rect, ovalWidth, ovalHeight);
    if (ovalWidth == 0 || ovalHeight == 0) return ctx->addRect(rect);
    const double x0 = rect.minX(), y0 = rect.minY();
    const float W = float(rect.width()), H = float(rect.height());
    const double x1 = x0 + W, y1 = y0 + H;
    const double ym = y0 + double(H / 2.0f);
    const double r = ovalWidth;
    const double px = tip.x, py = tip.y;
    ctx->saveGState();
    // This tail comes last in the outline, so the path starts at the tail's upper base point,
    // where it will also end.
    if (tail == Tail::FromRight) ctx->moveToPoint(x1, py + d);
    else ctx->moveToPoint(x1, ym);
    ctx->addArcToPoint(x1, y1, x1 - r, y1, r);
    ctx->addArcToPoint(x0, y1, x0, ym, r);
    switch (tail) {
    case Tail::ToRight:
    case Tail::FromLeft: {
        const double base = tail == Tail::ToRight ? 0.0 : x0;
        // The base points follow the direction of travel, here downwards: py + d, the tip, then py
        // - d. The other order would make the outline cross itself.
        ctx->addLineToPoint(base, py + d);
        ctx->addLineToPoint(px, py);
        ctx->addLineToPoint(base, py - d);
        ctx->addArcToPoint(x0, y0, x1 - r, y0, r);
        ctx->addArcToPoint(x1, y0, x1, ym, r);
        break;
    }
    case Tail::FromTop:
        ctx->addArcToPoint(x0, y0, x1 - r, y0, r);
        ctx->addLineToPoint(px - d, y0);
        ctx->addLineToPoint(px, py);
        ctx->addLineToPoint(px + d, y0);
        ctx->addArcToPoint(x1, y0, x1, ym, r);
        break;
    case Tail::FromRight:
        ctx->addArcToPoint(x0, y0, x1 - r, y0, r);
        ctx->addArcToPoint(x1, y0, x1, ym, r);
        ctx->addLineToPoint(rect.maxX(), py - d);
        ctx->addLineToPoint(px, py);
        ctx->addLineToPoint(rect.maxX(), py + d);
        break;
    }
    ctx->closePath();
    ctx->restoreGState();
}

} // namespace

void addRoundedRectToPath(platform::GraphicsContext* ctx, CGRect rect, float ovalWidth, float ovalHeight) {
    if (!ctx) return;
    if (ovalWidth == 0 || ovalHeight == 0) return ctx->addRect(rect);
    ctx->saveGState();
    ctx->translateCTM(rect.minX(), rect.minY());
    // One unit now equals one oval size, so arcs of radius 1 come out as quarter ellipses. A 100
    // by 50 rectangle with ovals 20 and 10 is drawn as 5 by 5 units. The zero test above also
    // keeps the divisions below valid.
    ctx->scaleCTM(ovalWidth, ovalHeight);
    const float fw = float(rect.width() / ovalWidth);
    const float fh = float(rect.height() / ovalHeight);
    ctx->moveToPoint(fw, fh / 2);
    ctx->addArcToPoint(fw, fh, fw / 2, fh, 1);
    ctx->addArcToPoint(0, fh, 0, fh / 2, 1);
    ctx->addArcToPoint(0, 0, fw / 2, 0, 1);
    ctx->addArcToPoint(fw, 0, fw, fh / 2, 1);
    ctx->closePath();
    ctx->restoreGState();
}

void addFukidashiRoundedRectToPathToRight(platform::GraphicsContext* ctx, CGRect rect, float ow, float oh, CGPoint tip,
                                          CGFloat d) {
    balloon(ctx, rect, ow, oh, tip, d, Tail::ToRight);
}
void addFukidashiRoundedRectFromTopToPath(platform::GraphicsContext* ctx, CGRect rect, float ow, float oh, CGPoint tip,
                                          CGFloat d) {
    balloon(ctx, rect, ow, oh, tip, d, Tail::FromTop);
}
void addFukidashiRoundedRectFromRightToPath(platform::GraphicsContext* ctx, CGRect rect, float ow, float oh,
                                            CGPoint tip, CGFloat d) {
    balloon(ctx, rect, ow, oh, tip, d, Tail::FromRight);
}
void addFukidashiRoundedRectFromLeftToPath(platform::GraphicsContext* ctx, CGRect rect, float ow, float oh, CGPoint tip,
                                           CGFloat d) {
    balloon(ctx, rect, ow, oh, tip, d, Tail::FromLeft);
}
