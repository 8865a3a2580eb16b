// Pixel checks of the Core Graphics style context: y-up bitmaps, transform
// order, state, clip, shadows, gradients, blend modes, images and text.
#include "PixelTools.h"
#include "platform/GraphicsContext.h"

#include <QFont>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using pixel_tools::at;
using platform::BlendMode;
using platform::GraphicsContext;
using platform::Rect;

namespace {
const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kNone(0, 0, 0, 0);
}

TEST(GraphicsContext, RectAtOriginLandsInTheBottomLeftOfTheImage) {
    GraphicsContext ctx(40, 30);
    ctx.setFillColor(kRed);
    ctx.fillRect(Rect(0, 0, 10, 10));
    const QImage img = ctx.makeImage();
    // QImage rows count from the top. In an image 30 high, user row y is image row 29 - y, so the
    // rectangle's rows 0 to 9 become rows 29 to 20.
    EXPECT_EQ(img.pixelColor(0, 29), kRed); // bottom-left of the QImage
    EXPECT_EQ(img.pixelColor(9, 20), kRed);
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0); // top-left untouched
    EXPECT_EQ(img.pixelColor(10, 29).alpha(), 0);
    EXPECT_EQ(img.pixelColor(0, 19).alpha(), 0);
}

TEST(GraphicsContext, TransformsConcatenateAsInCoreGraphics) {
    // translate then scale: the scale applies to user coordinates first.
    GraphicsContext ctx(60, 40);
    ctx.setFillColor(kRed);
    // The order of these two calls matters: scaling first would double the translation too and put
    // the origin at (40, 20).
    ctx.translateCTM(20, 10);
    ctx.scaleCTM(2, 2);
    ctx.fillRect(Rect(0, 0, 5, 5)); // device (20, 10) - (30, 20)
    // Pixels are half-open cells: a shape ending at x = 30 covers pixel 29 but not pixel 30.
    EXPECT_PIXEL(ctx, 20, 10, kRed);
    EXPECT_PIXEL(ctx, 29, 19, kRed);
    EXPECT_PIXEL(ctx, 30, 15, kNone);
    EXPECT_PIXEL(ctx, 19, 15, kNone);
    EXPECT_PIXEL(ctx, 25, 20, kNone);

    // rotate a quarter turn counter-clockwise about the translated origin.
    GraphicsContext r(40, 40);
    r.setFillColor(kBlue);
    // The quarter turn sends (x, y) to (-y, x). Without this shift the rectangle would land at
    // negative x, off the bitmap.
    r.translateCTM(20, 0);
    r.rotateCTM(M_PI / 2);
    r.fillRect(Rect(0, 0, 10, 5)); // device x 15..20, y 0..10
    EXPECT_PIXEL(r, 17, 5, kBlue);
    EXPECT_PIXEL(r, 22, 5, kNone);
    EXPECT_PIXEL(r, 17, 12, kNone);
}

TEST(GraphicsContext, RestoreBringsBackColourTransformAndClip) {
    GraphicsContext ctx(30, 30);
    ctx.setFillColor(kRed);
    ctx.saveGState();
    ctx.setFillColor(kBlue);
    ctx.translateCTM(15, 15);
    ctx.clipToRect(Rect(0, 0, 2, 2));
    ctx.setBlendMode(BlendMode::Clear);
    ctx.restoreGState();
    EXPECT_EQ(ctx.blendMode(), BlendMode::Normal);
    // A leaked translation would move this fill to (15, 15), and a leaked clip would confine it to
    // the 2 x 2 square there; in both cases (5, 5) would stay empty.
    ctx.fillRect(Rect(0, 0, 10, 10));
    EXPECT_PIXEL(ctx, 5, 5, kRed);
    EXPECT_PIXEL(ctx, 16, 16, kNone);
    // An unbalanced restore keeps the base state.
    ctx.restoreGState();
    ctx.fillRect(Rect(20, 20, 5, 5));
    EXPECT_PIXEL(ctx, 22, 22, kRed);
}

TEST(GraphicsContext, ClipLimitsPaintingAndPathClipConsumesThePath) {
    GraphicsContext ctx(30, 30);
    ctx.setFillColor(kRed);
    ctx.beginPath();
    ctx.addEllipseInRect(Rect(0, 0, 20, 20));
    ctx.clip();
    EXPECT_TRUE(ctx.isPathEmpty());
    // A further clip intersects with the circle instead of replacing it. What remains is the lower
    // half of the circle, x 0 to 20 and y 0 to 10, which is also the bounding box checked below.
    ctx.clipToRect(Rect(0, 0, 30, 10));
    ctx.fillRect(Rect(0, 0, 30, 30));
    EXPECT_PIXEL(ctx, 10, 5, kRed);   // inside circle and rect
    EXPECT_PIXEL(ctx, 10, 15, kNone); // inside circle, above rect
    EXPECT_PIXEL(ctx, 1, 1, kNone);   // corner outside the circle
    EXPECT_PIXEL(ctx, 25, 5, kNone);
    const Rect box = ctx.clipBoundingBox();
    EXPECT_NEAR(box.maxY(), 10, 0.5);
    EXPECT_NEAR(box.maxX(), 20, 0.5);
}

TEST(GraphicsContext, ShadowOffsetIsInDeviceSpaceWithYUp) {
    GraphicsContext ctx(40, 40);
    ctx.scaleCTM(2, 2); // the offset must not be scaled
    // The shadow covers device x 16 to 26 and y 14 to 24, partly under the shape. Were the
    // offset's y to point down, it would cover y 26 to 36 and colour the pixel (24, 34).
    ctx.setShadow({6, -6}, 0, QColor(0, 0, 0));
    ctx.setFillColor(QColor(255, 255, 255));
    ctx.fillRect(Rect(5, 10, 5, 5)); // device (10, 20) - (20, 30)
    EXPECT_PIXEL(ctx, 12, 22, QColor(255, 255, 255));
    EXPECT_PIXEL(ctx, 24, 16, QColor(0, 0, 0)); // shadow: right and down
    EXPECT_PIXEL(ctx, 24, 34, kNone);           // nothing above the shape
    EXPECT_PIXEL(ctx, 12, 17, kNone);

    // A blurred shadow spreads beyond the shape's edge and fades.
    GraphicsContext blurred(40, 40);
    blurred.setShadow({0, 0}, 8, QColor(0, 0, 0));
    blurred.setFillColor(QColor(255, 255, 255));
    blurred.fillRect(Rect(15, 15, 10, 10));
    // The shadow is not offset and the square ends at x = 25, so only the blur can colour pixel
    // 27.
    const QColor edge = at(blurred, 27, 20);
    EXPECT_GT(edge.alpha(), 0);
    EXPECT_LT(edge.alpha(), 255);
    blurred.clearShadow();
}

// Shadows of equal layers are shared: each drawing still gets the shadow of
// what it drew, whatever was drawn before it.
TEST(GraphicsContext, ShadowFollowsWhatIsDrawnWhenDrawingsRepeat) {
    // Each call uses a new context, so whatever is shared between drawings has to live outside the
    // context.
    const auto draw = [](Rect r, const QColor& shadow) {
        GraphicsContext ctx(40, 40);
        ctx.setShadow({0, 0}, 6, shadow);
        ctx.setFillColor(QColor(255, 255, 255));
        ctx.fillRect(r);
        return ctx.bitmap();
    };
    const QImage first = draw(Rect(10, 10, 10, 10), QColor(0, 0, 0));
    const QImage moved = draw(Rect(14, 12, 10, 10), QColor(0, 0, 0));
    const QImage red = draw(Rect(10, 10, 10, 10), QColor(255, 0, 0));
    // Moved 4 right and 2 up, the same drawing with its shadow moves along.
    EXPECT_EQ(moved.copy(8, 2, 30, 30), first.copy(4, 4, 30, 30));
    EXPECT_NE(first, red);
    // By now other positions and another colour have been drawn. Repeating each drawing shows that
    // a shared shadow is matched by both layer and colour.
    EXPECT_EQ(draw(Rect(10, 10, 10, 10), QColor(0, 0, 0)), first);
    EXPECT_EQ(draw(Rect(14, 12, 10, 10), QColor(0, 0, 0)), moved);
    EXPECT_EQ(draw(Rect(10, 10, 10, 10), QColor(255, 0, 0)), red);
}

TEST(GraphicsContext, LinearGradientStaysBetweenItsEndsUnlessExtended) {
    const QGradientStops stops{{0.0, kRed}, {1.0, kBlue}};
    struct Case {
        unsigned options;
        bool below, above;
    } cases[] = {{0, false, false},
                 {platform::GradientDrawsBeforeStart, true, false},
                 {platform::GradientDrawsAfterEnd, false, true},
                 {platform::GradientDrawsBeforeStart | platform::GradientDrawsAfterEnd, true, true}};
    // Each option extends one end only, so both are tried alone, together and not at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        GraphicsContext ctx(10, 30);
        ctx.drawLinearGradient(stops, {0, 10}, {0, 20}, c.options);
        EXPECT_PIXEL(ctx, 5, 10, QColor(242, 0, 13)); // pixel centre at 5% of the way
        EXPECT_PIXEL(ctx, 5, 19, QColor(13, 0, 242));
        // Comparing with the flag checks both directions: a row that should stay empty fails if it
        // is painted, and the reverse.
        EXPECT_EQ(at(ctx, 5, 5).alpha() == 255, c.below);
        EXPECT_EQ(at(ctx, 5, 25).alpha() == 255, c.above);
        // The extension repeats the end colour flat instead of continuing the blend: red below y =
        // 10, blue above y = 20.
        if (c.below) {
            EXPECT_PIXEL(ctx, 5, 2, kRed);
        }
        if (c.above) {
            EXPECT_PIXEL(ctx, 5, 28, kBlue);
        }
    }
}

TEST(GraphicsContext, RadialGradientPaintsBetweenItsCircles) {
    const QGradientStops stops{{0.0, kRed}, {1.0, kBlue}};
    GraphicsContext plain(40, 40);
    // The circles share a centre and have radii 4 and 12. The samples lie at the centre, about 8.5
    // away in the ring, and about 16.5 away outside it.
    plain.drawRadialGradient(stops, {20, 20}, 4, {20, 20}, 12, 0);
    EXPECT_PIXEL(plain, 20, 20, kNone); // inside the start circle
    EXPECT_GT(at(plain, 28, 20).alpha(), 200);
    EXPECT_PIXEL(plain, 36, 20, kNone); // beyond the end circle

    GraphicsContext extended(40, 40);
    extended.drawRadialGradient(stops, {20, 20}, 4, {20, 20}, 12,
                                platform::GradientDrawsBeforeStart | platform::GradientDrawsAfterEnd);
    EXPECT_PIXEL(extended, 20, 20, kRed);
    EXPECT_PIXEL(extended, 38, 38, kBlue);
}

TEST(GraphicsContext, BlendModesCombineWithWhatIsDrawn) {
    // The expected colours follow from opaque red beneath. Multiply gives 255 * 128 / 255 = 128 in
    // red and 0 elsewhere; Darken and Lighten take the smaller or larger value per channel. Copy
    // with a transparent source replaces the red with nothing, DestinationIn keeps red only by the
    // source's alpha of 0, and DestinationOver leaves the opaque red in front.
    struct Case {
        BlendMode mode;
        QColor source, expected;
    } cases[] = {
        {BlendMode::Normal, kBlue, kBlue},
        {BlendMode::Multiply, QColor(128, 128, 128), QColor(128, 0, 0)},
        {BlendMode::Screen, kBlue, QColor(255, 0, 255)},
        {BlendMode::Darken, QColor(128, 128, 128), QColor(128, 0, 0)},
        {BlendMode::Lighten, QColor(128, 128, 128), QColor(255, 128, 128)},
        {BlendMode::Clear, kBlue, kNone},
        {BlendMode::Copy, QColor(0, 0, 255, 0), kNone},
        {BlendMode::DestinationOut, kBlue, kNone},
        {BlendMode::DestinationIn, QColor(0, 0, 0, 0), kNone},
        {BlendMode::SourceIn, kBlue, kBlue},
        {BlendMode::DestinationOver, kBlue, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        GraphicsContext ctx(10, 10);
        // The red base has to be painted before the mode is set, or it would itself be combined
        // with the empty bitmap.
        ctx.setFillColor(kRed);
        ctx.fillRect(Rect(0, 0, 10, 10));
        ctx.setBlendMode(c.mode);
        ctx.setFillColor(c.source);
        ctx.fillRect(Rect(0, 0, 5, 10));
        EXPECT_PIXEL(ctx, 2, 5, c.expected);
        // SourceIn, DestinationIn and Copy would wipe this half if they were applied to the whole
        // bitmap rather than within the filled shape.
        EXPECT_PIXEL(ctx, 7, 5, kRed); // outside the shape nothing changes
    }
}

TEST(GraphicsContext, ImagesAppearUpright) {
    QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
    picture.setPixelColor(0, 0, kRed);
    picture.setPixelColor(1, 0, kRed); // top row red
    picture.setPixelColor(0, 1, kBlue);
    picture.setPixelColor(1, 1, kBlue); // bottom row blue
    GraphicsContext ctx(20, 20);
    // Each picture pixel covers 5 x 5 units, so the colours meet at y = 5. Rows 8 and 1 lie well
    // away from that join, where scaling could mix them.
    ctx.drawImage(Rect(0, 0, 10, 10), picture);
    EXPECT_PIXEL(ctx, 5, 8, kRed);
    EXPECT_PIXEL(ctx, 5, 1, kBlue);
    EXPECT_PIXEL(ctx, 15, 15, kNone);
    // Still upright under a transform.
    GraphicsContext moved(20, 20);
    moved.translateCTM(10, 10);
    moved.drawImage(Rect(0, 0, 10, 10), picture);
    EXPECT_PIXEL(moved, 15, 18, kRed);
    EXPECT_PIXEL(moved, 15, 11, kBlue);
}

TEST(GraphicsContext, DrawsIntoAnExistingImage) {
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The context paints straight into the caller's image, so the image has to outlive it. The
        // inner block ends the context before the pixels are read.
        GraphicsContext ctx(&target);
        ctx.setFillColor(kRed);
        ctx.fillRect(Rect(0, 0, 3, 3));
    }
    EXPECT_EQ(target.pixelColor(0, 9), kRed);
    EXPECT_EQ(target.pixelColor(9, 0), QColor(Qt::white));
}

TEST(GraphicsContext, StrokeWidthIsInUserSpace) {
    GraphicsContext ctx(40, 40);
    ctx.scaleCTM(4, 4);
    ctx.setStrokeColor(kRed);
    ctx.setLineWidth(2); // 8 pixels
    // The line's centre is at device y = 5 * 4 = 20 and it reaches 4 pixels to each side, 16 to
    // 24. A width of 2 device pixels would miss rows 17 and 23.
    ctx.strokeLineSegment({0, 5}, {10, 5});
    EXPECT_PIXEL(ctx, 20, 17, kRed);
    EXPECT_PIXEL(ctx, 20, 23, kRed);
    EXPECT_PIXEL(ctx, 20, 26, kNone);
}

TEST(GraphicsContext, ArcToPointRoundsACorner) {
    GraphicsContext ctx(40, 40);
    ctx.moveToPoint(0, 0);
    // The circle of radius 10 touching both lines is centred on (20, 10). The path runs straight
    // to (20, 0) and then along the arc to (30, 10).
    ctx.addArcToPoint(30, 0, 30, 30, 10);
    // The arc ends where it meets the second line, one radius above the corner.
    const platform::Point p = ctx.pathCurrentPoint();
    EXPECT_NEAR(p.x, 30, 1e-6);
    EXPECT_NEAR(p.y, 10, 1e-6);
    ctx.addLineToPoint(30, 30);
    ctx.addLineToPoint(0, 30);
    ctx.closePath();
    const QPainterPath path = ctx.path();
    // (25, 5) is about 7.1 from the arc's centre, within the radius of 10; (29.5, 0.5) is about
    // 13.4 away and so beyond the arc.
    EXPECT_TRUE(path.contains(QPointF(25, 5)));
    EXPECT_FALSE(path.contains(QPointF(29.5, 0.5))); // the corner is cut off
}

TEST(GraphicsContext, TextIsUprightInPlainAndFlippedUserSpace) {
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped);
        GraphicsContext ctx(60, 60);
        ctx.setFillColor(Qt::black);
        QFont font;
        font.setPixelSize(40);
        if (flipped) {
            // User space with y down, text matrix turning glyphs upright again.
            ctx.translateCTM(0, 60);
            ctx.scaleCTM(1, -1);
            ctx.setTextMatrix(QTransform::fromScale(1, -1));
            // The baseline y = 50 in flipped space is 60 - 50 = 10 above the bottom of the bitmap.
            ctx.drawTextAtBaseline(QStringLiteral("T"), {10, 50}, font);
        } else {
            ctx.drawText(QStringLiteral("T"), {10, 5}, font);
        }
        const QImage img = ctx.makeImage();
        // Rows are read from the bottom up, so the first inked row found is the glyph's bottom and
        // the last one its top.
        int top = -1, bottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if (at(img, x, y).alpha() > 128) {
                    if (bottom < 0) bottom = y;
                    top = y;
                }
        // Without a usable font no pixel is inked and top stays -1, which says nothing about
        // orientation.
        if (top < 0) GTEST_SKIP() << "no font draws on this system";
        auto inked = [&](int y) {
            int n = 0;
            for (int x = 0; x < 60; ++x) n += at(img, x, y).alpha() > 128;
            return n;
        };
        EXPECT_GT(bottom, 5); // above the line box's bottom / the baseline
        EXPECT_LT(top, 55);
        // A T is wide at one end only, so an upside-down glyph would reverse this comparison. The
        // rows are taken slightly inside the glyph, away from its faint edges.
        EXPECT_GT(inked(top - 1), inked(bottom + 2)); // the bar of the T is at the top
    }
}

TEST(GraphicsContext, CurrentSlotIsClearedWhenItsContextDies) {
    auto ctx = std::make_unique<GraphicsContext>(4, 4);
    GraphicsContext::setCurrent(ctx.get());
    EXPECT_EQ(GraphicsContext::current(), ctx.get());
    // Taken while ctx still points to the context. The handle does not keep the context alive, so
    // it can report its end after the reset.
    const auto alive = ctx->liveness();
    ctx.reset();
    // If the destructor left the slot alone, current() would return a dangling pointer.
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    EXPECT_TRUE(alive.expired());
}
