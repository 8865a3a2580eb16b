// The layer tree's geometry (anchor points, sublayer perspective, flipped
// geometry), contents placement, masks and the explicit transform animation.
#include "platform/Layer.h"
#include "platform/LayerRenderer.h"
#include "platform/Scheduler.h"
#include "platform/TransformAnimation.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::Layer;
using platform::LayerRenderer;

namespace {

// The root keeps the default anchor and position; only its size and the direction of y vary.
// Unflipped, y runs upward, so a test has to subtract from the height to get device rows.
std::shared_ptr<Layer> makeRoot(double w, double h, bool flipped = false) {
    auto root = Layer::layer();
    root->setBounds(QRectF(0, 0, w, h));
    root->setGeometryFlipped(flipped);
    return root;
}

// Without a transform, the layer's frame starts at position minus anchor times size: a 20 x 10
// layer at (30, 40) with anchor (0.5, 0.5) starts at (20, 35).
std::shared_ptr<Layer> solid(const QRectF& bounds, const QPointF& position, const QPointF& anchor, QColor color) {
    auto l = Layer::layer();
    l->setBounds(bounds);
    l->setAnchorPoint(anchor);
    l->setPosition(position);
    l->setBackgroundColor(color);
    return l;
}

// The device-pixel rectangle the layer's bounds map to.
QRectF deviceRect(const Layer* layer, const Layer* root, double scale = 1.0) {
    // mapRect gives the enclosing upright box, so a turned layer is measured by its extent and not
    // by its corners.
    return LayerRenderer::deviceTransform(layer, root, scale).mapRect(layer->bounds());
}

// The bounding box of the pixels whose alpha is not 0.
QRect paintedBox(const QImage& image) {
    // Uniting a null rectangle with a pixel gives just that pixel, so the box starts at the first
    // painted one. A wholly transparent image leaves it null.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) box |= QRect(x, y, 1, 1);
    return box;
}

// Compares the four edges rather than origin and size, so an error in position and one in extent
// both show up. The tolerance absorbs the rounding of float matrices.
void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-3) {
    EXPECT_NEAR(actual.left(), expected.left(), tolerance);
    EXPECT_NEAR(actual.top(), expected.top(), tolerance);
    EXPECT_NEAR(actual.right(), expected.right(), tolerance);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance);
}

} // namespace

// For the centre anchor with y up, the frame covers y 35 to 45, so its upper edge lies at device
// row 100 - 45 = 55. In the flipped root the same frame starts at row 35 directly.
TEST(LayerGeometry, PositionAnchorAndFlipPlaceTheLayer) {
    struct Case {
        const char* name;
        bool rootFlipped;
        QPointF anchor;
        QRectF expectedDevice; // root 100 x 100 at scale 1, device y downward
    };
    // A 20 x 10 layer at position (30, 40).
    const Case cases[] = {
        {"centre anchor, y up", false, {0.5, 0.5}, QRectF(20, 100 - 45, 20, 10)},
        {"bottom-left anchor, y up", false, {0, 0}, QRectF(30, 100 - 50, 20, 10)},
        {"top-right anchor, y up", false, {1, 1}, QRectF(10, 100 - 40, 20, 10)},
        {"origin anchor, flipped", true, {0, 0}, QRectF(30, 40, 20, 10)},
        {"centre anchor, flipped", true, {0.5, 0.5}, QRectF(20, 35, 20, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = makeRoot(100, 100, c.rootFlipped);
        auto layer = solid(QRectF(0, 0, 20, 10), QPointF(30, 40), c.anchor, Qt::red);
        root->addSublayer(layer);
        expectRectNear(deviceRect(layer.get(), root.get()), c.expectedDevice);
        // The frame is in the superlayer's coordinates, so one formula serves all the cases,
        // flipped or not.
        EXPECT_EQ(layer->frame(), QRectF(30 - 20 * c.anchor.x(), 40 - 10 * c.anchor.y(), 20, 10));
        // The pixels follow the matrix.
        const QImage image = LayerRenderer::renderToImage(root.get(), QSize(100, 100), 1.0);
        EXPECT_EQ(paintedBox(image), c.expectedDevice.toRect());
    }
}

// The same quarter turn is measured with two anchors while the position stays at (50, 50), so the
// box can only move because the pivot within the layer moved.
TEST(LayerGeometry, TransformTurnsAboutTheAnchorPoint) {
    auto root = makeRoot(100, 100, true);
    auto layer = solid(QRectF(0, 0, 40, 10), QPointF(50, 50), QPointF(0, 0), Qt::red);
    QMatrix4x4 quarter;
    quarter.rotate(90, 0, 0, 1); // x axis onto y axis
    layer->setTransform(quarter);
    root->addSublayer(layer);
    // Turning about (0, 0) of the layer, which sits at (50, 50): the 40-point
    // side now runs down from there and the 10-point side to the left.
    expectRectNear(deviceRect(layer.get(), root.get()), QRectF(40, 50, 10, 40));
    // The layer's middle now sits at (50, 50), so the turned 10 x 40 box spans 45 to 55 across and
    // 30 to 70 down.
    layer->setAnchorPoint(QPointF(0.5, 0.5));
    layer->setPosition(QPointF(50, 50));
    expectRectNear(deviceRect(layer.get(), root.get()), QRectF(45, 30, 10, 40));
}

// The perspective is set on the parent and the depth on the child, so the child's projected points
// show both that the sublayer transform is applied and which point it is centred on.
TEST(LayerGeometry, SublayerPerspectiveActsAboutTheSuperlayersAnchor) {
    struct Case {
        const char* name;
        float z;
        QPointF anchor; // of the superlayer
    };
    const Case cases[] = {
        {"toward the viewer", 80.0f, {0.5, 0.5}},
        {"away from the viewer", -160.0f, {0.5, 0.5}},
        {"toward the viewer, corner anchor", 80.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = makeRoot(400, 400, true);
        auto parent = Layer::layer();
        parent->setAnchorPoint(c.anchor);
        parent->setBounds(QRectF(0, 0, 200, 200));
        // Moving the position along with the anchor keeps the parent over (100, 100) to (300, 300)
        // in each case. Only the centre of the perspective differs.
        parent->setPosition(QPointF(100 + 200 * c.anchor.x(), 100 + 200 * c.anchor.y()));
        QMatrix4x4 perspective;
        // Row 3, column 2 feeds z into w. A positive z makes w smaller than 1, and the division by
        // w then enlarges the child.
        perspective(3, 2) = -1.0f / 800.0f;
        parent->setSublayerTransform(perspective);
        root->addSublayer(parent);
        // With anchor and position at zero, the child's coordinates are the parent's own, so the
        // lift along z is the only difference between them.
        auto child = solid(QRectF(0, 0, 200, 200), QPointF(0, 0), QPointF(0, 0), Qt::blue);
        QMatrix4x4 lift;
        lift.translate(0, 0, c.z);
        child->setTransform(lift);
        parent->addSublayer(child);

        // w = 1 - z / 800 about the parent's anchor point.
        const double k = 1.0 / (1.0 - c.z / 800.0);
        const QPointF centre(100 + 200 * c.anchor.x(), 100 + 200 * c.anchor.y());
        const QTransform t = LayerRenderer::deviceTransform(child.get(), root.get(), 1.0);
        for (QPointF p : {QPointF(0, 0), QPointF(200, 0), QPointF(200, 200), QPointF(50, 120)}) {
            // With the centre anchor and z = 80, the child's corner (0, 0) lies at (100, 100) on
            // the root, 100 short of the centre (200, 200), and is pushed out to about 88.9 on
            // both axes.
            const QPointF onRoot = QPointF(100, 100) + p;
            const QPointF expected = centre + (onRoot - centre) * k;
            const QPointF actual = t.map(p);
            EXPECT_NEAR(actual.x(), expected.x(), 1e-2);
            EXPECT_NEAR(actual.y(), expected.y(), 1e-2);
        }
    }
}

TEST(LayerGeometry, PlainLayersFlattenTransformLayersKeepDepth) {
    // Two quarter turns about y in a row fold the grandchild back flat when
    // depth is kept; a plain middle layer squashes the first turn's depth
    // away, so the grandchild collapses to a line.
    for (bool transformLayer : {true, false}) {
        SCOPED_TRACE(transformLayer ? "transform layer" : "plain layer");
        auto root = makeRoot(200, 200, true);
        std::shared_ptr<Layer> middle = transformLayer ? std::make_shared<platform::TransformLayer>() : Layer::layer();
        middle->setBounds(QRectF(0, 0, 100, 100));
        middle->setAnchorPoint(QPointF(0, 0));
        middle->setPosition(QPointF(50, 50));
        QMatrix4x4 quarter;
        quarter.rotate(90, 0, 1, 0);
        middle->setTransform(quarter);
        root->addSublayer(middle);
        auto leaf = solid(QRectF(0, 0, 100, 100), QPointF(0, 0), QPointF(0, 0), Qt::green);
        QMatrix4x4 back;
        back.rotate(-90, 0, 1, 0);
        leaf->setTransform(back);
        middle->addSublayer(leaf);
        const QRectF r = deviceRect(leaf.get(), root.get());
        // A quarter turn about y sends x wholly into z. Kept, that depth lets the two matrices
        // cancel to the identity and the width stays 100; dropped between them, nothing is left
        // for the second turn to bring back.
        if (transformLayer) EXPECT_NEAR(r.width(), 100.0, 1e-3);
        else EXPECT_NEAR(r.width(), 0.0, 1e-3);
    }
}

TEST(LayerContents, FirstRowShowsAtTheTopWhateverTheFlip) {
    // Red above blue makes the row order visible: a picture drawn upside down would swap the two
    // colours.
    QImage picture(4, 2, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < 4; ++x) {
        picture.setPixel(x, 0, qRgb(255, 0, 0));
        picture.setPixel(x, 1, qRgb(0, 0, 255));
    }
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "y up");
        auto root = makeRoot(4, 2, flipped);
        auto layer = Layer::layer();
        layer->setFrame(QRectF(0, 0, 4, 2));
        layer->setContents(picture);
        root->addSublayer(layer);
        // Both drawing paths have to agree, since a flip handled in just one of them would show
        // the picture upside down there.
        for (bool fast : {true, false}) {
            platform::RenderOptions options;
            options.fastPath = fast;
            const QImage image = LayerRenderer::renderToImage(root.get(), QSize(4, 2), 1.0, options);
            EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 0));
            EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
        }
    }
}

// The unscaled picture leaves 40 - 10 = 30 points free across and 21 - 5 = 16 down, so centring
// starts at (15, 8). The odd height of 21 keeps that start on a whole pixel. As y runs upward, Top
// means device row 0 and Bottom row 16.
TEST(LayerContents, GravityPlacesThePictureInTheBounds) {
    // A 20 x 10-pixel picture at contents scale 2 (10 x 5 points) in a
    // 40 x 21-point layer under a root of the same size, y upward, scale 1.
    struct Case {
        platform::ContentsGravity gravity;
        QRect expected; // device pixels
    };
    // ResizeAspectFill scales by the larger of 40 / 10 and 21 / 5, which is 4.2. The 42 x 21
    // result overhangs the sides by one pixel each, outside the image, so its box equals that of
    // Resize.
    const Case cases[] = {
        {platform::ContentsGravity::Resize, QRect(0, 0, 40, 21)},
        {platform::ContentsGravity::ResizeAspectFill, QRect(0, 0, 40, 21)},
        {platform::ContentsGravity::Center, QRect(15, 8, 10, 5)},
        {platform::ContentsGravity::Top, QRect(15, 0, 10, 5)},
        {platform::ContentsGravity::Bottom, QRect(15, 16, 10, 5)},
        {platform::ContentsGravity::Left, QRect(0, 8, 10, 5)},
        {platform::ContentsGravity::Right, QRect(30, 8, 10, 5)},
        {platform::ContentsGravity::TopLeft, QRect(0, 0, 10, 5)},
        {platform::ContentsGravity::BottomRight, QRect(30, 16, 10, 5)},
    };
    QImage picture(20, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.gravity));
        auto root = makeRoot(40, 21);
        auto layer = Layer::layer();
        layer->setFrame(QRectF(0, 0, 40, 21));
        layer->setContents(picture);
        // Without this the picture would count as 20 x 10 points, and the boxes for the unscaled
        // gravities would double in size.
        layer->setContentsScale(2.0);
        layer->setContentsGravity(c.gravity);
        root->addSublayer(layer);
        for (bool fast : {true, false}) {
            platform::RenderOptions options;
            options.fastPath = fast;
            EXPECT_EQ(paintedBox(LayerRenderer::renderToImage(root.get(), QSize(40, 21), 1.0, options)), c.expected)
                << (fast ? "fast" : "reference");
        }
    }
}

TEST(LayerMask, OnlyTheMasksOpaquePartShows) {
    // A rectangular mask clips; a mask with a picture composites.
    for (bool rectangular : {true, false}) {
        SCOPED_TRACE(rectangular ? "rectangle" : "picture");
        auto root = makeRoot(20, 20, true);
        auto layer = solid(QRectF(0, 0, 20, 20), QPointF(0, 0), QPointF(0, 0), Qt::red);
        root->addSublayer(layer);
        auto mask = Layer::layer();
        mask->setAnchorPoint(QPointF(0, 0));
        if (rectangular) {
            mask->setFrame(QRectF(5, 5, 10, 5));
            mask->setBackgroundColor(Qt::black);
        } else {
            mask->setFrame(QRectF(0, 0, 20, 20));
            QImage m(20, 20, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so the part outside the rectangle has to be
            // cleared before it can mask anything out.
            m.fill(Qt::transparent);
            // The temporary painter is destroyed at the end of this statement, so it has let go of
            // the image before setContents takes it.
            QPainter(&m).fillRect(QRect(5, 5, 10, 5), Qt::black);
            mask->setContents(m);
        }
        QRectF clip;
        // Makes sure that the two rounds really take different routes: a plain filled layer is
        // recognised as a clip, one with contents is not.
        EXPECT_EQ(mask->isRectangularMask(&clip), rectangular);
        layer->setMask(mask);
        // The transposed option must not change the result. The mask is 10 wide and 5 high, so a
        // picture returned with its axes swapped would fail the box check.
        for (bool transposed : {false, true}) {
            platform::RenderOptions options;
            options.transposed = transposed;
            const QImage image = LayerRenderer::renderToImage(root.get(), QSize(20, 20), 1.0, options);
            EXPECT_EQ(paintedBox(image), QRect(5, 5, 10, 5)) << transposed;
            // Pure red inside the mask shows that only the mask's alpha counts and its black does
            // not tint the layer.
            EXPECT_EQ(image.pixel(7, 7), qRgb(255, 0, 0)) << transposed;
        }
    }
}

TEST(LayerMask, AShadowedLayerWithAPictureMaskIsDrawnWholeNotInBands) {
    // Its shadow is blurred from the whole masked picture: a frame large
    // enough to be drawn in several bands comes out as the reference draws
    // it at once, without seams where the bands would meet.
    auto root = makeRoot(600, 600, true);
    auto layer = solid(QRectF(0, 0, 500, 500), QPointF(50, 50), QPointF(0, 0), Qt::red);
    layer->setShadowColor(Qt::black);
    layer->setShadowOpacity(0.8f);
    layer->setShadowRadius(8.0);
    layer->setShadowOffset(QSizeF(0, 10));
    root->addSublayer(layer);
    auto mask = Layer::layer();
    mask->setAnchorPoint(QPointF(0, 0));
    mask->setFrame(QRectF(0, 0, 500, 500));
    QImage m(500, 500, QImage::Format_ARGB32_Premultiplied);
    m.fill(Qt::transparent);
    {
        QPainter p(&m);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        p.drawEllipse(QRect(20, 20, 460, 460));
    }
    mask->setContents(m);
    layer->setMask(mask);
    // The reference is drawn once with the fast path off; both fast renderings below are measured
    // against it.
    platform::RenderOptions reference;
    reference.fastPath = false;
    const QImage expected = LayerRenderer::renderToImage(root.get(), QSize(600, 600), 1.0, reference);
    for (bool transposed : {false, true}) {
        platform::RenderOptions options;
        options.transposed = transposed;
        const QImage image = LayerRenderer::renderToImage(root.get(), QSize(600, 600), 1.0, options);
        // The scene holds only red and a black shadow, so comparing alpha and red covers what can
        // differ. The worst pixel decides, because a seam touches few pixels and an average would
        // hide it.
        int largest = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 600; ++x) {
                const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
                largest = std::max({largest, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b))});
            }
        // Two steps out of 255 leave room for rounding in the blur and the blending.
        EXPECT_LE(largest, 2) << transposed;
    }
}

// The ends have to be exact, or an animation would start or stop beside its target. In between the
// curve may pass 1, so callers cannot treat its value as a fraction within [0, 1].
TEST(TimingFunction, OvershootingCurveLeavesAndReturns) {
    const platform::TimingFunction spring(0.8, 2.3, 0.6, 0.5);
    EXPECT_DOUBLE_EQ(spring.valueAt(0.0), 0.0);
    EXPECT_DOUBLE_EQ(spring.valueAt(1.0), 1.0);
    double highest = 0;
    // Samples 0.01 to 0.99; the ends are left out because they are checked exactly above. Clamping
    // the result to 1 would fail the check that follows.
    for (int i = 1; i < 100; ++i) highest = std::max(highest, spring.valueAt(i / 100.0));
    EXPECT_GT(highest, 1.05);
    // The linear curve is the identity on [0, 1] and clamps outside.
    const platform::TimingFunction linear;
    for (double x : {-0.5, 0.0, 0.3, 0.75, 1.0, 2.0}) EXPECT_DOUBLE_EQ(linear.valueAt(x), std::clamp(x, 0.0, 1.0));
}

TEST(TransformAnimation, RunsOnTheSchedulersClockAndRemovesItself) {
    // Time moves only through advance, so the values below are exact and do not depend on the
    // machine's speed. Declared first, the clock is also destroyed last, after the layer and its
    // animation.
    platform::ScopedManualScheduler clock;
    auto layer = Layer::layer();
    QMatrix4x4 from;
    from.scale(1.0f, 2.0f);
    auto animation = std::make_shared<platform::TransformAnimation>(from, QMatrix4x4(), 0.5);
    int completions = 0;
    animation->setCompletion([&] { ++completions; });
    layer->addAnimation(animation, QStringLiteral("spring"));
    EXPECT_EQ(layer->presentationTransform(), from);
    clock->advance(0.25);
    // Halfway through 0.5 seconds the vertical scale has gone from 2 half the way to 1, which is
    // 1.5.
    EXPECT_NEAR(layer->presentationTransform()(1, 1), 1.5f, 1e-5);
    EXPECT_EQ(layer->transform(), QMatrix4x4()); // the model never changes
    // The total of 0.55 seconds passes the end. The animation has then left its key, the layer
    // shows its own transform again and the completion has run exactly once.
    clock->advance(0.3);
    EXPECT_EQ(layer->animationForKey(QStringLiteral("spring")), nullptr);
    EXPECT_EQ(layer->presentationTransform(), QMatrix4x4());
    EXPECT_EQ(completions, 1);
}

// NaN fails each ordered comparison, so a test for negative values alone would let it through, and
// infinity would never end. All four inputs have to read back as 0.
TEST(TransformAnimation, UnusableDurationsCountAsZero) {
    platform::ScopedManualScheduler clock;
    for (double d : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0}) {
        SCOPED_TRACE(d);
        auto layer = Layer::layer();
        QMatrix4x4 from;
        from.translate(10, 0);
        auto animation = std::make_shared<platform::TransformAnimation>(from, QMatrix4x4(), d);
        EXPECT_EQ(animation->duration(), 0.0);
        bool done = false;
        animation->setCompletion([&] { done = true; });
        layer->addAnimation(animation, QStringLiteral("a"));
        // Time is not advanced: a zero duration has to finish with the work already due, and still
        // call its completion.
        clock->runPending();
        EXPECT_TRUE(done);
        EXPECT_FALSE(layer->hasAnimations());
        EXPECT_EQ(layer->presentationTransform(), QMatrix4x4());
    }
}

// Both settings are needed here: the animation must stay attached after its end, and it must keep
// supplying its last value. The layer's own transform is still the identity, so the 7-point shift
// can come only from the animation.
TEST(TransformAnimation, FillForwardsKeepsTheEndValue) {
    platform::ScopedManualScheduler clock;
    auto layer = Layer::layer();
    QMatrix4x4 to;
    to.translate(0, 7);
    auto animation = std::make_shared<platform::TransformAnimation>(QMatrix4x4(), to, 0.1);
    animation->setRemovedOnCompletion(false);
    animation->setFillMode(platform::TransformAnimation::FillMode::Forwards);
    layer->addAnimation(animation, QStringLiteral("a"));
    clock->advance(1.0);
    EXPECT_NE(layer->animationForKey(QStringLiteral("a")), nullptr);
    EXPECT_EQ(layer->presentationTransform(), to);
}

TEST(LayerTree, SublayersMoveBetweenSuperlayersAndAutoresize) {
    auto a = Layer::layer();
    auto b = Layer::layer();
    auto child = Layer::layer();
    a->addSublayer(child);
    // Adding a layer that already has a superlayer takes it out of the old one first, so it is
    // never in two trees at once.
    b->addSublayer(child);
    EXPECT_TRUE(a->sublayers().empty());
    ASSERT_EQ(b->sublayers().size(), 1u);
    EXPECT_EQ(child->superlayer(), b.get());

    b->setBounds(QRectF(0, 0, 100, 50));
    child->setAnchorPoint(QPointF(0, 0));
    child->setFrame(QRectF(10, 10, 80, 30));
    // Set before the second setBounds, since resizing acts on the change in the superlayer's size:
    // 20 wider and 10 lower turns 80 x 30 into 100 x 20. The margins are not flexible, so the
    // origin stays at (10, 10).
    child->setAutoresizingMask(platform::LayerWidthSizable | platform::LayerHeightSizable);
    b->setBounds(QRectF(0, 0, 120, 40));
    EXPECT_EQ(child->frame(), QRectF(10, 10, 100, 20));

    int redraws = 0;
    // The handler sits on the superlayer while the change is made to the child, so the request has
    // to travel up the tree. Just the fact of a redraw is checked, not how many there were.
    b->setRedrawHandler([&] { ++redraws; });
    child->setOpacity(0.5f);
    EXPECT_GT(redraws, 0);
    child->removeFromSuperlayer();
    EXPECT_EQ(child->superlayer(), nullptr);
}

// At ratio 2 the 60 x 40 pixels are 30 x 20 points, so the layer at (4, 6) measuring 10 x 5 lands
// on pixel (8, 12) and covers 20 x 10.
TEST(LayerRender, PainterGetsTheRootAtItsDevicePixelRatio) {
    auto root = makeRoot(30, 20, true);
    root->addSublayer(solid(QRectF(0, 0, 10, 5), QPointF(4, 6), QPointF(0, 0), Qt::blue));
    QImage device(60, 40, QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(2.0);
    device.fill(Qt::transparent);
    {
        QPainter painter(&device);
        LayerRenderer::render(&painter, root.get());
    }
    EXPECT_EQ(paintedBox(device), QRect(8, 12, 20, 10));
    // Here the size is given in pixels and the scale separately; drawing through a painter takes
    // the scale from the device, and both must give the same box.
    const QImage direct = LayerRenderer::renderToImage(root.get(), QSize(60, 40), 2.0);
    EXPECT_EQ(paintedBox(direct), QRect(8, 12, 20, 10));
}
