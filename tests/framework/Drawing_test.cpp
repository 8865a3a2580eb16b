// DrawUtils gradients and erase, and the rounded-rectangle, balloon, tag and
// back-button outlines.
#include "PixelTools.h"
#include "framework/DrawUtils.h"
#include "framework/PathBuilders.h"
#include "framework/UIColor.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using pixel_tools::at;
using platform::GraphicsContext;

namespace {

const QColor kNone(0, 0, 0, 0);

// Components are given as 0 to 255 and divided by 255.0, so they stay fractions: 128 becomes about
// 0.502.
CGColorRef rgb(int r, int g, int b, int a = 255) {
    return CGColorCreate(CGColorSpaceKind::DeviceRGB, {r / 255.0, g / 255.0, b / 255.0, a / 255.0});
}

// Makes `ctx` current for the lifetime of the object.
struct Current {
    explicit Current(GraphicsContext* c) { GraphicsContext::setCurrent(c); }
    // Clears the slot instead of restoring an earlier context, so these objects must not be
    // nested. Declared after its context, the object goes first and the context is no longer
    // current when it is destroyed.
    ~Current() { GraphicsContext::setCurrent(nullptr); }
};

// Collects what a builder adds to an empty path under the identity transform. The path is returned
// by value and so outlives the local context.
QPainterPath built(const std::function<void(GraphicsContext&)>& add) {
    GraphicsContext ctx(200, 200);
    ctx.beginPath();
    add(ctx);
    return ctx.path();
}

// Goes through the context like the builders do, so that both paths come from the same machinery
// and can be compared with ==.
QPainterPath plainRect(const CGRect& r) {
    return built([&](GraphicsContext& c) { c.addRect(r); });
}

// Whether the outline's corner near (cx, cy) is a quarter ellipse of radii
// (rx, ry) whose centre is (ox, oy): points just inside are in, just outside out.
void expectCorner(const QPainterPath& p, double ox, double oy, double rx, double ry, double dirX, double dirY) {
    // Checks one point of the arc, at 45 degrees, with a margin of 5%. The signs dirX and dirY
    // choose the quadrant. For centre (20, 10), radii (20, 10) and direction (-1, -1), about (6.6,
    // 3.3) must be inside and (5.2, 2.6) outside.
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    EXPECT_TRUE(p.contains(QPointF(ox + dirX * rx * c * 0.95, oy + dirY * ry * s * 0.95)));
    EXPECT_FALSE(p.contains(QPointF(ox + dirX * rx * c * 1.05, oy + dirY * ry * s * 1.05)));
}

using Builder = void (*)(GraphicsContext*, CGRect, float, float, CGPoint, CGFloat);
// The builders share one signature, so a single loop can run them; the name only labels a failure.
const std::pair<const char*, Builder> kBalloons[] = {
    {"ToRight", addFukidashiRoundedRectToPathToRight},
    {"FromTop", addFukidashiRoundedRectFromTopToPath},
    {"FromRight", addFukidashiRoundedRectFromRightToPath},
    {"FromLeft", addFukidashiRoundedRectFromLeftToPath},
};

} // namespace

TEST(RoundedRect, ZeroOvalSizeAddsThePlainRectangle) {
    const CGRect r(10, 20, 100, 50);
    // One zero size is enough to lose the rounding, whichever of the two it is. Path equality
    // compares the elements in order, so the same shape drawn from another starting point would
    // fail.
    for (const auto& size : {std::pair{0.0f, 10.0f}, {10.0f, 0.0f}, {0.0f, 0.0f}}) {
        const float w = size.first, h = size.second;
        EXPECT_EQ(built([&](GraphicsContext& c) { addRoundedRectToPath(&c, r, w, h); }), plainRect(r));
        EXPECT_EQ(built([&](GraphicsContext& c) { DrawUtils::addRoundedRectToPath(&c, r, w, h); }), plainRect(r));
    }
}

TEST(RoundedRect, CornersAreQuarterEllipsesOfTheOvalSizes) {
    const QPainterPath p = built([](GraphicsContext& c) { addRoundedRectToPath(&c, CGRect(0, 0, 100, 50), 20, 10); });
    // The centres lie a full oval size in from the sides, at (0 + 20, 0 + 10) and (100 - 20, 50 -
    // 10), so the sizes act as radii, not as diameters.
    expectCorner(p, 20, 10, 20, 10, -1, -1);
    expectCorner(p, 80, 40, 20, 10, 1, 1);
    EXPECT_TRUE(p.contains(QPointF(50, 25)));
    EXPECT_NEAR(p.boundingRect().width(), 100, 1e-6);
    // The outline starts at the middle of the maximum-X side.
    EXPECT_NEAR(p.elementAt(0).x, 100, 1e-4);
    EXPECT_NEAR(p.elementAt(0).y, 25, 1e-4);
    // Building leaves the graphics state as it was.
    GraphicsContext ctx(10, 10);
    addRoundedRectToPath(&ctx, CGRect(0, 0, 8, 8), 2, 2);
    EXPECT_TRUE(ctx.ctm().isIdentity());
}

TEST(RoundedRect, HalfSidesGiveTheInscribedEllipse) {
    // The radii are half of 80 and half of 40, so the straight sides shrink to nothing and an
    // ellipse about (40, 20) remains.
    const QPainterPath p = built([](GraphicsContext& c) { addRoundedRectToPath(&c, CGRect(0, 0, 80, 40), 40, 20); });
    for (int k = 0; k < 12; ++k) {
        // Twelve directions 30 degrees apart; the extra 0.1 radian keeps the samples off the axes,
        // where the arcs meet.
        const double a = k * M_PI / 6 + 0.1;
        EXPECT_TRUE(p.contains(QPointF(40 + 40 * 0.97 * std::cos(a), 20 + 20 * 0.97 * std::sin(a)))) << k;
        EXPECT_FALSE(p.contains(QPointF(40 + 40 * 1.03 * std::cos(a), 20 + 20 * 1.03 * std::sin(a)))) << k;
    }
}

TEST(Balloons, TipAtOriginGivesThePlainRoundedRectangle) {
    const CGRect r(10, 10, 100, 40);
    const QPainterPath rounded = built([&](GraphicsContext& c) { addRoundedRectToPath(&c, r, 8, 20); });
    for (const auto& balloon : kBalloons) {
        SCOPED_TRACE(balloon.first);
        const Builder& build = balloon.second;
        // A tip of (0, 0) stands for "no tail", although that point lies outside the rectangle.
        // The corners then use both oval sizes, 8 x 20.
        EXPECT_EQ(built([&](GraphicsContext& c) { build(&c, r, 8, 20, {0, 0}, 5); }), rounded);
        // A zero oval size takes precedence over the tip: even with a tip at (150, 30) there is no
        // tail, just the rectangle.
        EXPECT_EQ(built([&](GraphicsContext& c) { build(&c, r, 0, 20, {150, 30}, 5); }), plainRect(r));
        EXPECT_EQ(built([&](GraphicsContext& c) { build(&c, r, 8, 0, {150, 30}, 5); }), plainRect(r));
    }
}

TEST(Balloons, TailsReachTheTipAndCornersAreCirclesOfTheOvalWidth) {
    const CGRect r(20, 20, 100, 60);
    struct Case {
        Builder build;
        CGPoint tip;
    } cases[] = {
        {addFukidashiRoundedRectFromLeftToPath, {5, 50}},
        {addFukidashiRoundedRectFromTopToPath, {70, 5}},
        {addFukidashiRoundedRectFromRightToPath, {140, 50}},
    };
    // Each tip lies beyond one side of the rectangle, which spans x 20 to 120 and y 20 to 80. The
    // "top" builder is given a tip below the minimum Y.
    for (const Case& c : cases) {
        const QPainterPath p = built([&](GraphicsContext& ctx) { c.build(&ctx, r, 8, 20, c.tip, 6); });
        const QRectF box = p.boundingRect();
        // The box is widened slightly because the tip lies on its very edge, where rounding could
        // leave it outside.
        EXPECT_TRUE(box.adjusted(-0.01, -0.01, 0.01, 0.01).contains(QPointF(c.tip.x, c.tip.y)));
        // The tip must also be the farthest point on its side, so that the tail ends there and
        // does not overshoot. For the left case the box has to start at x = 5.
        EXPECT_TRUE(std::abs(box.left() - c.tip.x) < 1e-6 || std::abs(box.right() - c.tip.x) < 1e-6 ||
                    std::abs(box.top() - c.tip.y) < 1e-6);
        // The centre is 8 in from both sides, (120 - 8, 80 - 8). With a tail the oval height of 20
        // has no influence on the corner.
        expectCorner(p, 112, 72, 8, 8, 1, 1); // the top-right corner: radius 8, not 8 x 20
    }
}

TEST(Balloons, ToRightTailBaseLiesOnTheLineXZero) {
    auto toRight = [](CGRect r) {
        return built([&](GraphicsContext& c) { addFukidashiRoundedRectToPathToRight(&c, r, 8, 8, {-20, 30}, 5); });
    };
    auto fromLeft = [](CGRect r) {
        return built([&](GraphicsContext& c) { addFukidashiRoundedRectFromLeftToPath(&c, r, 8, 8, {-20, 30}, 5); });
    };
    // At x = 0 the rectangle's left side is the line x = 0, so both builders agree. At x = 30 only
    // the FromLeft tail moves along with the side.
    EXPECT_EQ(toRight(CGRect(0, 10, 100, 40)), fromLeft(CGRect(0, 10, 100, 40)));
    EXPECT_NE(toRight(CGRect(30, 10, 100, 40)), fromLeft(CGRect(30, 10, 100, 40)));
}

TEST(DrawUtilsPaths, BackButtonIgnoresTheRectangleOrigin) {
    auto back = [](CGRect r) {
        return built([&](GraphicsContext& c) { DrawUtils::addBackButtonPathWithArrowToPath(&c, r, 3); });
    };
    const QPainterPath p = back(CGRect(0, 0, 60, 30));
    // Only the size counts, so a caller has to move the context to place the button elsewhere.
    EXPECT_EQ(p, back(CGRect(100, 100, 60, 30)));
    EXPECT_NEAR(p.boundingRect().left(), 0, 1e-6);
    EXPECT_NEAR(p.boundingRect().top(), 3, 1e-6);
    EXPECT_NEAR(p.boundingRect().bottom(), 33, 1e-6);

    const QPainterPath tag = built(
        [](GraphicsContext& c) { DrawUtils::addRoundedRectWithArrowToPath(&c, CGRect(10, 10, 80, 28)); });
    // Unlike the back button, this outline follows the rectangle's origin: its right end is 10 +
    // 80.
    EXPECT_NEAR(tag.boundingRect().right(), 90, 1e-6); // the point faces right
    EXPECT_NEAR(tag.boundingRect().top(), 11, 1e-6);   // shifted by one point
    EXPECT_NEAR(tag.boundingRect().bottom(), 39, 1e-6);
}

TEST(DrawUtilsGradients, NoClipGradientFillsTheBandAcrossTheClip) {
    GraphicsContext ctx(40, 40);
    Current cur(&ctx);
    DrawUtils::drawGradientInRectNoClipFromColorToColor(CGRect(10, 10, 5, 20), rgb(255, 0, 0), rgb(0, 0, 255));
    // The centre of row 10 is y = 10.5, which is 0.5 / 20 = 2.5% of the way: red 255 * 0.975 = 249
    // and blue 255 * 0.025 = 6.
    EXPECT_PIXEL(ctx, 1, 10, QColor(249, 0, 6)); // beyond the rectangle's sides
    EXPECT_PIXEL(ctx, 38, 29, QColor(6, 0, 249));
    EXPECT_PIXEL(ctx, 12, 8, kNone);  // below min Y
    EXPECT_PIXEL(ctx, 12, 31, kNone); // above max Y
    EXPECT_EQ(ctx.blendMode(), platform::BlendMode::Normal);
}

TEST(DrawUtilsGradients, ThreeColourGradientKeepsTheLastColourFlat) {
    GraphicsContext ctx(20, 100);
    Current cur(&ctx);
    DrawUtils::drawGradientInRectFromColorMidColorToColor(CGRect(5, 0, 10, 100), rgb(255, 0, 0), rgb(0, 255, 0),
                                                          rgb(0, 0, 255));
    // The middle colour is reached at y = 50. Row 0 is at 0.5 / 50 = 1%, row 49 at 99%; from 50
    // upwards the third colour starts at once, without a blend from green.
    EXPECT_PIXEL(ctx, 10, 0, QColor(252, 3, 0));
    EXPECT_PIXEL(ctx, 10, 49, QColor(3, 252, 0));
    for (int y = 52; y < 100; y += 6) {
        EXPECT_PIXEL(ctx, 10, y, QColor(0, 0, 255));
    }
    EXPECT_PIXEL(ctx, 2, 60, kNone); // clipped to the rectangle
}

TEST(DrawUtilsGradients, GlassGradientStepsAtTheMiddle) {
    GraphicsContext ctx(10, 100);
    Current cur(&ctx);
    DrawUtils::drawGlassGradientInRect(CGRect(0, 0, 10, 100), rgb(255, 255, 255), rgb(200, 200, 200), rgb(0, 0, 0),
                                       rgb(100, 100, 100));
    // Each half is a gradient of its own. Row 49 is 99% of the way from 255 to 200, about 201; row
    // 50 is 1% of the way from 0 to 100, so 1.
    EXPECT_PIXEL(ctx, 5, 49, QColor(201, 201, 201));
    EXPECT_PIXEL(ctx, 5, 50, QColor(1, 1, 1));
}

TEST(DrawUtilsGradients, HighlightLineShowsOnePointInsideTheRectangle) {
    for (bool withLine : {false, true}) {
        SCOPED_TRACE(withLine);
        GraphicsContext ctx(30, 30);
        Current cur(&ctx);
        // Black to black makes the fill uniform, so a white pixel can come only from the line. A
        // null highlight colour means no line.
        DrawUtils::drawGradientInRectFromColorToColorHighlightColor(CGRect(5, 10, 20, 10), rgb(0, 0, 0), rgb(0, 0, 0),
                                                                    withLine ? rgb(255, 255, 255) : nullptr);
        EXPECT_PIXEL(ctx, 15, 10, withLine ? QColor(255, 255, 255) : QColor(0, 0, 0));
        EXPECT_PIXEL(ctx, 15, 11, QColor(0, 0, 0));
        EXPECT_PIXEL(ctx, 15, 9, kNone);
        EXPECT_EQ(ctx.lineWidth(), 1.0);
    }
}

TEST(DrawUtilsGradients, InContextGradientKeepsTheContextBlendMode) {
    GraphicsContext ctx(10, 10);
    ctx.setFillColor(QColor(255, 0, 0));
    ctx.fillRect(CGRect(0, 0, 10, 10));
    ctx.setBlendMode(platform::BlendMode::Multiply);
    DrawUtils::drawGradientInRectFromColorToColorInContext(CGRect(0, 0, 10, 10), rgb(128, 128, 128), rgb(128, 128, 128),
                                                           &ctx);
    // Multiplying red by the grey gives 255 * 128 / 255 = 128 and leaves the zero channels at 0;
    // Normal blending would have shown plain grey.
    EXPECT_PIXEL(ctx, 5, 5, QColor(128, 0, 0));
    EXPECT_EQ(ctx.blendMode(), platform::BlendMode::Multiply);
}

TEST(DrawUtilsGradients, ShadowGradientMultiplies) {
    GraphicsContext ctx(10, 20);
    ctx.setFillColor(QColor(255, 0, 0));
    ctx.fillRect(CGRect(0, 0, 10, 20));
    Current cur(&ctx);
    // The context is still in Normal mode here, so the multiplying comes from the function itself.
    DrawUtils::drawShadowGradientInRect({0, 0}, rgb(128, 128, 128), {0, 10}, rgb(128, 128, 128));
    EXPECT_PIXEL(ctx, 5, 5, QColor(128, 0, 0));
    EXPECT_PIXEL(ctx, 5, 15, QColor(255, 0, 0)); // no extension past the end
}

TEST(DrawUtilsGradients, GreyColoursAreConvertedAndUnusableOnesDrawNothing) {
    GraphicsContext ctx(10, 10);
    Current cur(&ctx);
    const CGColorRef grey = CGColorCreate(CGColorSpaceKind::DeviceGray, {0.5, 1.0});
    DrawUtils::drawGradientInRectNoClipFromColorToColor(CGRect(0, 0, 10, 5), grey, grey);
    EXPECT_PIXEL(ctx, 5, 2, QColor(128, 128, 128));
    // One unusable end colour is enough to draw nothing: first a null one, then a grey with a
    // single component and no alpha.
    DrawUtils::drawGradientInRectNoClipFromColorToColor(CGRect(0, 5, 10, 5), nullptr, grey);
    DrawUtils::drawGradientInRectNoClipFromColorToColor(CGRect(0, 5, 10, 5),
                                                        CGColorCreate(CGColorSpaceKind::DeviceGray, {0.5}), grey);
    EXPECT_PIXEL(ctx, 5, 7, kNone);
}

TEST(DrawUtilsErase, EdgeFadesBetweenThePoints) {
    GraphicsContext ctx(10, 40);
    ctx.setFillColor(QColor(0, 0, 255));
    ctx.fillRect(CGRect(0, 0, 10, 40));
    // The shift leaves ten rows below the first point, which shows that nothing before it is
    // erased.
    ctx.translateCTM(0, 10); // user y = 0 is device row 10
    Current cur(&ctx);
    DrawUtils::eraseEdgeFrom({0, 0}, {0, 10});
    EXPECT_PIXEL(ctx, 5, 5, QColor(0, 0, 255));  // before the first point: kept
    EXPECT_NEAR(at(ctx, 5, 15).alpha(), 115, 4); // y = 5.5 of 10: alpha 0.45
    EXPECT_EQ(at(ctx, 5, 20).alpha(), 0);        // at and beyond the second point: erased
    EXPECT_EQ(at(ctx, 5, 39).alpha(), 0);
}
