// The fold layer's stack, progress, height, sliding and stretch, the fold
// panels and the animation view's fold count and mask.
#include "FoldScene.h"

#include "docked/AnimationView.h"
#include "docked/OrigamiTransformLayer.h"
#include "docked/OrigamiLayer.h"
#include "platform/Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The frame passed here becomes the open frame, as the layer is still at progress 0. Tests keep
// their own copy of it, because setProgress later shrinks frame().
std::shared_ptr<OrigamiLayer> stack(EdgeAnchor anchor, QRectF frame, unsigned folds, const UIImage& image = UIImage()) {
    auto fold = OrigamiLayer::layer();
    fold->setAnchor(anchor);
    fold->setFrame(frame);
    fold->setImage(image);
    fold->setNumberOfFolds(folds);
    fold->setGeometryFlipped(true);
    return fold;
}

// Where each panel's leading edge lies along the folding axis, in the fold
// layer's space (panels hang inside each other).
std::vector<double> panelStarts(const OrigamiLayer& fold) {
    std::vector<double> starts;
    double at = 0;
    for (const auto& panel : fold.transformLayers()) {
        // A panel's position lies on its own leading edge and is given in the space of the panel
        // before it, so a running sum gives fold space: steps of 0, 87, 87, 87 become 0, 87, 174,
        // 261. Transforms are ignored, so this holds for an unfolded stack.
        at += fold.foldsVertically() ? panel->position().y() : panel->position().x();
        starts.push_back(at);
    }
    return starts;
}

double sliceLength(const OrigamiTransformLayer& panel, bool vertical) {
    // Measures the image layer and not the panel, since a panel with a picture reaches on to the
    // picture's far edge and would come out longer than its slice.
    const QRectF b = panel.imageLayer()->bounds();
    return vertical ? b.height() : b.width();
}

} // namespace

TEST(OrigamiStack, SlicesTheOpenExtent) {
    struct Case {
        EdgeAnchor anchor;
        double extent;
        unsigned folds;
        std::vector<double> starts;
        double lastLength;
    };
    // Each fold makes two panels. The extent is divided by the panel count and rounded to the
    // nearest whole number, and the last panel takes what is left: 347 / 4 = 86.75 gives 87, 87,
    // 87 and 86, while 345 / 4 = 86.25 gives 86, 86, 86 and 87.
    const Case cases[] = {
        {EdgeAnchorBottom, 347, 2, {0, 87, 174, 261}, 86},
        {EdgeAnchorTop, 345, 2, {0, 86, 172, 258}, 87},
        {EdgeAnchorLeft, 347, 2, {0, 87, 174, 261}, 86},
        {EdgeAnchorRight, 600, 4, {0, 75, 150, 225, 300, 375, 450, 525}, 75},
        {EdgeAnchorBottom, 300, 1, {0, 150}, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extent);
        const bool vertical = IsTopOrBottomAnchor(c.anchor);
        auto fold = stack(c.anchor, vertical ? QRectF(10, 20, 200, c.extent) : QRectF(10, 20, c.extent, 200), c.folds);
        ASSERT_EQ(fold->transformLayers().size(), 2 * c.folds);
        EXPECT_EQ(panelStarts(*fold), c.starts);
        const auto& panels = fold->transformLayers();
        for (size_t i = 0; i + 1 < panels.size(); ++i) EXPECT_EQ(sliceLength(*panels[i], vertical), c.starts[1]);
        EXPECT_EQ(sliceLength(*panels.back(), vertical), c.lastLength);
        // Every panel hangs inside the one before it.
        for (size_t i = 1; i < panels.size(); ++i) EXPECT_EQ(panels[i]->superlayer(), panels[i - 1].get());
        EXPECT_EQ(panels[0]->superlayer(), fold.get());
        // Indexes count from the picture's top or left.
        for (size_t i = 0; i < panels.size(); ++i) EXPECT_EQ(panels[i]->index(), i);
    }
}

TEST(OrigamiStack, EndAnglesAndShadingFollowThePanelsPlace) {
    struct Case {
        EdgeAnchor anchor;
        unsigned folds;
        std::vector<double> endAngles;
        std::vector<QString> shading;
    };
    // Angles add up along the chain of nested panels. For the bottom edge -90, +180, -180, +180
    // degrees give total turns of -90, +90, -90, +90, so at progress 1 the stack stands edge-on as
    // a zigzag. At progress p each panel is tilted by 90p degrees one way or the other, which
    // matches a frame extent that shrinks with cos(p * pi / 2). The side edges turn with opposite
    // signs.
    const double pi = M_PI;
    const Case cases[] = {
        {EdgeAnchorBottom,
         2,
         {-pi / 2, pi, -pi, pi},
         {"OrigamiShadowTop.png", "OrigamiShadowBottom.png", "OrigamiShadowTop.png", "OrigamiShadowBottom.png"}},
        {EdgeAnchorLeft,
         2,
         {pi / 2, -pi, pi, -pi},
         {"OrigamiShadowBottomLeft.png", "OrigamiShadowTopLeft.png", "OrigamiShadowBottomLeft.png",
          "OrigamiShadowTopLeft.png"}},
        {EdgeAnchorRight,
         2,
         {pi / 2, -pi, pi, -pi},
         {"OrigamiShadowTopRight.png", "OrigamiShadowBottomRight.png", "OrigamiShadowTopRight.png",
          "OrigamiShadowBottomRight.png"}},
        {EdgeAnchorTop, 1, {-pi / 2, pi}, {"OrigamiShadowTopDarker.png", "OrigamiShadowBottom.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.anchor));
        auto fold = stack(c.anchor, QRectF(0, 0, 300, 300), c.folds);
        const auto& panels = fold->transformLayers();
        ASSERT_EQ(panels.size(), c.endAngles.size());
        for (size_t i = 0; i < panels.size(); ++i) {
            EXPECT_EQ(panels[i]->startAngle(), 0.0);
            EXPECT_DOUBLE_EQ(panels[i]->endAngle(), c.endAngles[i]);
            EXPECT_EQ(panels[i]->horizontal(), !IsTopOrBottomAnchor(c.anchor));
            const QImage expected = OrigamiTransformLayer::shadingImageNamed(c.shading[i]);
            // A missing resource would give a null image, and two null images compare equal, so
            // without this check the comparison below could pass with no shading at all.
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(panels[i]->shadowLayer()->contents(), expected) << i;
        }
    }
}

TEST(FoldPanel, ProgressTurnsAndShades) {
    auto fold = stack(EdgeAnchorBottom, QRectF(0, 0, 200, 400), 2);
    const auto& panels = fold->transformLayers();
    struct Case {
        double p;
        float evenShade, oddShade;
    };
    // One fold goes through all three values, so setProgress has to set the turn and shade
    // outright and not add to the last ones. Even panels darken with p itself, odd ones with 0.8
    // p: at 0.5 that is 0.5 and 0.4.
    for (const Case& c : {Case{0.0, 0.0f, 0.0f}, Case{0.5, 0.5f, 0.4f}, Case{1.0, 1.0f, 0.8f}}) {
        SCOPED_TRACE(c.p);
        fold->setProgress(c.p);
        for (const auto& panel : panels) {
            QMatrix4x4 expected;
            // rotate takes degrees while endAngle is in radians. Panel 0 at p 0.5 turns by 0.5 *
            // -90 = -45 degrees.
            expected.rotate(float(c.p * panel->endAngle() * 180 / M_PI), 1, 0, 0);
            EXPECT_TRUE(qFuzzyCompare(panel->transform(), expected));
            EXPECT_FLOAT_EQ(panel->shadowLayer()->opacity(), panel->index() % 2 ? c.oddShade : c.evenShade);
        }
    }
}

TEST(FoldPanel, PanelWithoutPictureIsWhiteAndAsLongAsItsSlice) {
    auto panel = OrigamiTransformLayer::transformLayerFromImage(UIImage(), UIImage(), QRectF(0, 90, 200, 90),
                                                                QPointF(0.5, 0), 0, M_PI, false, 0);
    EXPECT_EQ(panel->bounds().size(), QSizeF(200, 90));
    EXPECT_EQ(panel->imageLayer()->backgroundColor(), QColor(Qt::white));
    EXPECT_TRUE(panel->imageLayer()->contents().isNull());
    // The slice starts one slice length down, 90 / 90, so it is the second. Its position is where
    // the anchor point (0.5, 0) falls: x = 0.5 * 200 = 100, y = 90.
    EXPECT_EQ(panel->index(), 1u);
    EXPECT_EQ(panel->position(), QPointF(100, 90));
    // With a picture the panel reaches to the picture's far edge.
    QImage pixels(200, 360, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::gray);
    auto withPicture = OrigamiTransformLayer::transformLayerFromImage(UIImage(pixels), UIImage(),
                                                                      QRectF(0, 90, 200, 90), QPointF(0.5, 0), 0, M_PI,
                                                                      false, 0);
    // The bounds run from the slice's start to the picture's end, 360 - 90 = 270, while the image
    // layer still holds just its own 90 rows.
    EXPECT_EQ(withPicture->bounds().size(), QSizeF(200, 270));
    EXPECT_EQ(withPicture->imageLayer()->contents().size(), QSize(200, 90));
}

TEST(OrigamiStack, EmptyExtentFoldsNothing) {
    auto fold = stack(EdgeAnchorBottom, QRectF(0, 0, 200, 0), 2);
    EXPECT_TRUE(fold->transformLayers().empty());
    // With an open extent of 0 there is no ratio of height to extent to turn into an angle, so the
    // progress stays 0.
    fold->setHeight(10);
    EXPECT_EQ(fold->progress(), 0.0);
    fold->expandWith(20, false, false);
    fold->updateImage(UIImage(QImage(10, 10, QImage::Format_ARGB32_Premultiplied)), 2.0);
    // An extent smaller than the panel count gives empty slices; their
    // indexes still alternate.
    auto thin = stack(EdgeAnchorBottom, QRectF(0, 0, 200, 1), 2);
    ASSERT_EQ(thin->transformLayers().size(), 4u);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(thin->transformLayers()[i]->index(), i);
}

TEST(OrigamiProgress, FrameKeepsTheDockedSide) {
    const double X = 400;
    const QRectF open(50, 60, 300, 400);
    const QRectF openSide(50, 60, 400, 300);
    struct Case {
        EdgeAnchor anchor;
        double p;
    };
    for (EdgeAnchor anchor : {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight}) {
        for (double p : {0.0, 0.25, 0.5, 1.0}) {
            SCOPED_TRACE(QString("anchor %1 p %2").arg(int(anchor)).arg(p).toStdString());
            const bool vertical = IsTopOrBottomAnchor(anchor);
            auto fold = stack(anchor, vertical ? open : openSide, 2);
            fold->setProgress(p);
            const QRectF f = fold->frame();
            // The length left after folding: 400 at p 0, about 369.6 at 0.25, 282.8 at 0.5 and 0
            // at 1. In doubles cos(pi / 2) is tiny but not zero, so the comparisons need a
            // tolerance.
            const double extent = X * std::cos(p * M_PI / 2);
            const QRectF o = vertical ? open : openSide;
            // One side of the frame stays put while the opposite one moves. The bottom edge keeps
            // the frame's smallest y and the top edge its largest, so y grows upward in these
            // frames. Inside the fold layer, whose geometry is flipped, it runs the other way:
            // there the bottom edge's free end is y 0.
            switch (anchor) {
            case EdgeAnchorBottom:
                EXPECT_NEAR(f.y(), o.y(), 1e-9);
                EXPECT_NEAR(f.height(), extent, 1e-9);
                break;
            case EdgeAnchorTop:
                EXPECT_NEAR(f.y() + f.height(), o.y() + o.height(), 1e-9);
                EXPECT_NEAR(f.height(), extent, 1e-9);
                break;
            case EdgeAnchorLeft:
                EXPECT_NEAR(f.x(), o.x(), 1e-9);
                EXPECT_NEAR(f.width(), extent, 1e-9);
                break;
            default:
                EXPECT_NEAR(f.x() + f.width(), o.x() + o.width(), 1e-9);
                EXPECT_NEAR(f.width(), extent, 1e-9);
                break;
            }
        }
    }
    // Docked at the top, half way raises the bottom by X (1 - cos(pi/4)).
    auto top = stack(EdgeAnchorTop, open, 2);
    top->setProgress(0.5);
    EXPECT_NEAR(top->frame().y() - open.y(), X * (1 - std::cos(M_PI / 4)), 1e-9);
}

TEST(OrigamiProgress, NegativeProgressChangesOnlyTheFrame) {
    auto fold = stack(EdgeAnchorBottom, QRectF(0, 0, 200, 400), 2);
    // Starts from a folded state so that the transforms are not the identity; otherwise panels
    // left alone could not be told from panels reset to flat.
    fold->setProgress(0.3);
    std::vector<QMatrix4x4> before;
    for (const auto& p : fold->transformLayers()) before.push_back(p->transform());
    fold->setProgress(-0.5);
    EXPECT_NEAR(fold->frame().height(), 400 * std::cos(-0.25 * M_PI), 1e-9);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(fold->transformLayers()[i]->transform(), before[i]);
}

TEST(OrigamiHeight, HeightsMapToProgress) {
    struct Case {
        double h;
        double storedHeight;
        double progress;
    };
    const double X = 400;
    // The height is rounded up to a whole number and kept from going below 0, then turned into
    // progress by inverting the frame's cosine. For 12.2 that is 13, and acos(13 / 400) / (pi / 2)
    // is about 0.979. A height of X or more means fully open, progress 0.
    const Case cases[] = {
        {0, 0, 1.0}, {X, X, 0.0}, {12.2, 13, std::acos(13.0 / X) / (M_PI / 2)}, {-7, 0, 1.0}, {X + 50, X + 50, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        auto fold = stack(EdgeAnchorBottom, QRectF(0, 0, 200, X), 2);
        fold->setHeight(c.h);
        EXPECT_EQ(fold->currentHeight(), c.storedHeight);
        EXPECT_EQ(fold->valueForKey(QStringLiteral("currentHeight_")).toDouble(), c.storedHeight);
        EXPECT_NEAR(fold->progress(), c.progress, 1e-6);
        EXPECT_NEAR(fold->frame().height(), std::min(c.storedHeight, X), 1e-3);
    }
}

// Anchor point and position together make the tab overlap the fold by the descender and stand out
// past the free end by the rest. For the bottom edge the tab, 20 high, has its far side at y 6, so
// it covers -14 to 6; for the right edge, 80 wide, it covers x -74 to 6.
TEST(OrigamiTab, RidesOnTheFreeEnd) {
    struct Case {
        EdgeAnchor anchor;
        QPointF anchorPoint;
    };
    const double d = 6, o = 40;
    for (const Case& c : {Case{EdgeAnchorBottom, {0, 1}}, Case{EdgeAnchorTop, {0, 0}}, Case{EdgeAnchorLeft, {0, 0}},
                          Case{EdgeAnchorRight, {1, 0}}}) {
        SCOPED_TRACE(int(c.anchor));
        auto fold = stack(c.anchor, QRectF(0, 0, 300, 300), 2);
        fold->setHeaderDescender(d);
        fold->setHeaderOffset(o);
        auto tab = platform::Layer::layer();
        tab->setBounds(QRectF(0, 0, 80, 20));
        fold->setHeaderLayer(tab);
        EXPECT_EQ(tab->superlayer(), fold.get());
        EXPECT_EQ(fold->sublayers().back().get(), tab.get()); // above the panels
        EXPECT_EQ(tab->anchorPoint(), c.anchorPoint);
        EXPECT_TRUE(tab->hasNullAction(QStringLiteral("position")));
        fold->setProgress(0.5);
        // Read after setProgress, because the top and left edges place the tab from the shrunken
        // bounds: 300 * cos(pi / 4) is about 212.1, which puts the top edge's tab at y 206.1.
        const QRectF B = fold->bounds();
        const QPointF expected = c.anchor == EdgeAnchorBottom ? QPointF(o, d)
                                 : c.anchor == EdgeAnchorTop  ? QPointF(o, B.height() - d)
                                 : c.anchor == EdgeAnchorLeft ? QPointF(B.width() - d, o)
                                                              : QPointF(d, o);
        EXPECT_EQ(tab->position(), expected);
        // A new tab replaces the old one.
        auto other = platform::Layer::layer();
        fold->setHeaderLayer(other);
        EXPECT_EQ(tab->superlayer(), nullptr);
    }
}

TEST(OrigamiSliding, MovesTheFlatPictureOutOfTheEdge) {
    struct Case {
        EdgeAnchor anchor;
        double p;
        double panelZero; // along the axis
    };
    const double X = 400;
    // The flat picture is shifted so that its free end meets the frame's free end. For the top
    // edge at 0.5 the frame is about 282.8 high and panel 0 sits at -117.2, so the picture ends at
    // -117.2 + 400 = 282.8. For the bottom and right edges the free end is the fold's origin, so
    // nothing has to shift.
    const Case cases[] = {
        {EdgeAnchorTop, 1.0, -X},
        {EdgeAnchorTop, 0.5, -(X - X * std::cos(M_PI / 4))},
        {EdgeAnchorLeft, 0.5, -(X - X * std::cos(M_PI / 4))},
        {EdgeAnchorBottom, 0.5, 0.0},
        {EdgeAnchorRight, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("anchor %1 p %2").arg(int(c.anchor)).arg(c.p).toStdString());
        const bool vertical = IsTopOrBottomAnchor(c.anchor);
        auto fold = stack(c.anchor, vertical ? QRectF(0, 0, 300, X) : QRectF(0, 0, X, 300), 2);
        fold->setSlidingAnimation(true);
        fold->setProgress(c.p);
        const auto& panel0 = fold->transformLayers().front();
        EXPECT_NEAR(vertical ? panel0->position().y() : panel0->position().x(), c.panelZero, 1e-9);
        for (const auto& panel : fold->transformLayers()) EXPECT_EQ(panel->transform(), QMatrix4x4());
        EXPECT_NEAR(vertical ? fold->frame().height() : fold->frame().width(), X * std::cos(c.p * M_PI / 2), 1e-9);
    }
}

TEST(OrigamiStretch, ScalesPanelZeroAndMovesTheTab) {
    struct Case {
        EdgeAnchor anchor;
        double E;
        QPointF freeEndMoves; // of the picture's free-end point, in fold space
        QPointF tabMove;
    };
    const double X = 400;
    // The picture is scaled by (X + E) / X, and the sign of E decides which end stays. For the
    // bottom edge E 40 maps y to 1.1 y, so the free end rests at 0 and the docked end goes to 440.
    // E -40 maps y to 0.9 y + 40, so the docked end rests at 400 and the free end, with the tab,
    // moves to 40.
    const Case cases[] = {
        {EdgeAnchorBottom, 40, {0, 0}, {0, 0}}, {EdgeAnchorBottom, -40, {0, 40}, {0, 40}},
        {EdgeAnchorTop, 40, {0, 0}, {0, 0}},    {EdgeAnchorTop, -40, {0, -40}, {0, -40}},
        {EdgeAnchorLeft, 40, {0, 0}, {0, 0}},   {EdgeAnchorLeft, -40, {-40, 0}, {-40, 0}},
        {EdgeAnchorRight, 40, {0, 0}, {0, 0}},  {EdgeAnchorRight, -40, {40, 0}, {40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("anchor %1 E %2").arg(int(c.anchor)).arg(c.E).toStdString());
        const bool vertical = IsTopOrBottomAnchor(c.anchor);
        auto fold = stack(c.anchor, vertical ? QRectF(0, 0, 300, X) : QRectF(0, 0, X, 300), 2);
        auto tab = platform::Layer::layer();
        fold->setHeaderLayer(tab);
        // Begins partly folded to show that a stretch opens the fold: the progress expected
        // afterwards is 0, and the new length is measured against the full X.
        fold->setProgress(0.4);
        fold->expandWith(c.E, false, false);
        EXPECT_EQ(fold->progress(), 0.0);
        const QMatrix4x4 m = fold->transformLayers().front()->transform();
        // In panel 0's space (about its leading edge): the picture's length
        // becomes X + E.
        const QVector3D far = vertical ? QVector3D(0, X, 0) : QVector3D(X, 0, 0);
        // Subtracting the mapped origin takes out the translation and leaves the scaled length.
        // For the bottom edge at E -40 the ends map to 400 and 40, so it is 360.
        const QVector3D mappedFar = m.map(far) - m.map(QVector3D(0, 0, 0));
        EXPECT_NEAR(vertical ? mappedFar.y() : mappedFar.x(), X + c.E, 1e-3);
        // The free end: top (y 0) for the bottom edge, bottom (y X) for the top
        // edge, right (x X) for the left edge, left (x 0) for the right edge.
        const QVector3D freeEnd = c.anchor == EdgeAnchorBottom ? QVector3D(0, 0, 0)
                                  : c.anchor == EdgeAnchorTop  ? QVector3D(0, X, 0)
                                  : c.anchor == EdgeAnchorLeft ? QVector3D(X, 0, 0)
                                                               : QVector3D(0, 0, 0);
        const QVector3D moved = m.map(freeEnd) - freeEnd;
        EXPECT_NEAR(moved.x(), c.freeEndMoves.x(), 1e-3);
        EXPECT_NEAR(moved.y(), c.freeEndMoves.y(), 1e-3);
        const QVector3D tabMoved = tab->transform().map(QVector3D(0, 0, 0));
        EXPECT_NEAR(tabMoved.x(), c.tabMove.x(), 1e-3);
        EXPECT_NEAR(tabMoved.y(), c.tabMove.y(), 1e-3);
    }
    auto fold = stack(EdgeAnchorBottom, QRectF(0, 0, 300, X), 2);
    fold->expandWith(0, false, false);
    for (const auto& panel : fold->transformLayers()) EXPECT_EQ(panel->transform(), QMatrix4x4());
}

TEST(OrigamiStretch, SpringsBackWithAnOvershootAndEndsAtIdentity) {
    platform::ScopedManualScheduler clock;
    const double X = 400;
    auto fold = stack(EdgeAnchorBottom, QRectF(0, 0, 300, X), 2);
    fold->expandWith(80, false, false);
    OrigamiTransformLayer* panel0 = fold->transformLayers().front().get();
    const float k = float((X + 80) / X);
    EXPECT_FLOAT_EQ(panel0->transform()(1, 1), k);

    fold->expandWith(0, true, false);
    EXPECT_EQ(panel0->transform(), QMatrix4x4()); // the model is already home
    // The animation plays over the model in the presentation value, which therefore still begins
    // at the stretched scale, 480 / 400 = 1.2.
    ASSERT_NE(panel0->animationForKey(OrigamiLayer::springBackAnimationKey()), nullptr);
    EXPECT_FLOAT_EQ(panel0->presentationTransform()(1, 1), k);
    float lowest = k;
    // Nineteen steps of 0.01 stop at 0.19 seconds, short of the end at 0.2, so the animation is
    // still attached when its begin time is read below.
    for (int step = 0; step < 19; ++step) {
        clock->advance(0.01);
        lowest = std::min(lowest, panel0->presentationTransform()(1, 1));
    }
    // The curve's overshoot carries the stretch past rest (a squeeze).
    EXPECT_LT(lowest, 0.97f);
    // At 0.2 seconds it is home, and the next tick removes the animation.
    const double begin = panel0->animationForKey(OrigamiLayer::springBackAnimationKey())->beginTime();
    // Reaches the end by way of the animation's own begin time, since a sum of many 0.01 steps
    // need not be exact in floating point.
    clock->advance(begin + 0.2 - clock->now());
    EXPECT_EQ(panel0->presentationTransform(), QMatrix4x4());
    clock->advance(1.0 / 60.0);
    EXPECT_EQ(panel0->animationForKey(OrigamiLayer::springBackAnimationKey()), nullptr);
    EXPECT_EQ(panel0->presentationTransform(), QMatrix4x4());
}

TEST(AnimationView, WithoutModelOrImageIsEmptyAndOpen) {
    AnimationView view(nullptr, UIImage(), 1.0, true);
    OrigamiLayer* fold = view.origamiLayer();
    ASSERT_NE(fold, nullptr);
    EXPECT_TRUE(fold->isGeometryFlipped());
    EXPECT_EQ(fold->numberOfFolds(), 2u);
    EXPECT_EQ(fold->progress(), 0.0);
    // The last constructor argument switches the shadow: opacity 0.4 here, 0 for the second view.
    EXPECT_FLOAT_EQ(fold->shadowOpacity(), 0.4f);
    ASSERT_NE(fold->headerLayer(), nullptr);
    EXPECT_TRUE(fold->headerLayer()->contents().isNull());
    AnimationView plain(nullptr, UIImage(), 1.0, false);
    EXPECT_EQ(plain.origamiLayer()->shadowOpacity(), 0.0f);
}
