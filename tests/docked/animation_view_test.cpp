// The animation view built from a window-state model: where the fold layer
// lies, how many folds it gets, and the tab layer on each edge.
#include "docked/AnimationView.h"
#include "windowstate/DataModel.h"
#include "themes/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A theme with a fixed tab size and descender 3 on every edge; its pictures
// are plain and as long as asked.
class TabTheme : public Theme {
public:
    explicit TabTheme(platform::Size size) : size_(size) {
        setScale(1.0);
        QImage source(8, 8, QImage::Format_ARGB32_Premultiplied);
        source.fill(Qt::darkCyan);
        for (EdgeAnchor a : {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight})
            setImage(source, 3.0, a);
    }
    platform::Size sizeForAnchor(EdgeAnchor) const override { return size_; }
    QImage createScaledImageForAnchor(EdgeAnchor anchor, double width) const override {
        const bool along = IsTopOrBottomAnchor(anchor);
        QImage image(int(along ? width : size_.width), int(along ? size_.height : width),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        return image;
    }
    std::unique_ptr<Theme> copy() const override { return std::make_unique<TabTheme>(size_); }

private:
    platform::Size size_;
};

platform::Point locationOn(EdgeAnchor anchor) {
    switch (anchor) {
    case EdgeAnchorTop: return {0.5, 1};
    case EdgeAnchorLeft: return {0, 0.5};
    case EdgeAnchorRight: return {1, 0.5};
    default: return {0.5, 0};
    }
}

} // namespace

TEST(AnimationViewModel, FoldLayerLiesOverTheContent) {
    for (EdgeAnchor anchor : {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight}) {
        SCOPED_TRACE(int(anchor));
        DataModel model;
        model.setWindowSize({460, 610});
        model.setLocation(locationOn(anchor));
        TabTheme theme({100, 30});
        model.setTheme(&theme);
        AnimationView view(&model, UIImage(), 2.0, true);
        OrigamiLayer* fold = view.origamiLayer();
        const platform::EdgeInsets insets = model.windowContentInsetForAnimationWindow();
        EXPECT_EQ(fold->openFrame(), QRectF(insets.left, insets.bottom, 450, 600));
        EXPECT_EQ(fold->anchor(), anchor);
        // 610 / 150 on the bottom and top edges, 460 / 150 on the sides.
        EXPECT_EQ(fold->numberOfFolds(), IsTopOrBottomAnchor(anchor) ? 4u : 3u);
        EXPECT_EQ(fold->superlayer(), view.contentLayer());
    }
}

TEST(AnimationViewModel, TabLayerIsCentredAndShortenedToTheContent) {
    struct Case {
        EdgeAnchor anchor;
        platform::Size window; // content is 10 points smaller each way
        platform::Size tab;
        QSizeF tabLayer;
        double offset;
        platform::ContentsGravity gravity;
    };
    using G = platform::ContentsGravity;
    const Case cases[] = {
        {EdgeAnchorBottom, {311, 400}, {100, 30}, {100, 30}, 100, G::Top}, // 100.5 rounds down
        {EdgeAnchorTop, {311, 400}, {100, 30}, {100, 30}, 100, G::Bottom},
        {EdgeAnchorLeft, {400, 311}, {30, 100}, {30, 100}, 101, G::Left}, // 100.5 rounds up
        {EdgeAnchorRight, {400, 311}, {30, 100}, {30, 100}, 101, G::Right},
        {EdgeAnchorBottom, {300, 400}, {400, 30}, {290, 30}, 0, G::Top}, // longer than the content
        {EdgeAnchorLeft, {400, 300}, {30, 500}, {30, 290}, 0, G::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("anchor %1 tab %2").arg(int(c.anchor)).arg(c.tab.width).toStdString());
        DataModel model;
        model.setWindowSize(c.window);
        model.setLocation(locationOn(c.anchor));
        TabTheme theme(c.tab);
        model.setTheme(&theme);
        AnimationView view(&model, UIImage(), 1.0, false);
        OrigamiLayer* fold = view.origamiLayer();
        platform::Layer* tab = fold->headerLayer();
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->bounds().size(), c.tabLayer);
        EXPECT_EQ(fold->headerOffset(), c.offset);
        EXPECT_EQ(fold->headerDescender(), 3.0);
        EXPECT_EQ(tab->contentsGravity(), c.gravity);
        EXPECT_FALSE(tab->contents().isNull());
        // The picture was asked at the shortened length.
        const QSize px = tab->contents().size();
        EXPECT_EQ(IsTopOrBottomAnchor(c.anchor) ? px.width() : px.height(),
                  int(IsTopOrBottomAnchor(c.anchor) ? c.tabLayer.width() : c.tabLayer.height()));
    }
}

TEST(AnimationViewModel, RebuildingTheTabOpensTheFold) {
    DataModel model;
    model.setWindowSize({300, 400});
    model.setLocation(locationOn(EdgeAnchorTop));
    TabTheme theme({100, 30});
    model.setTheme(&theme);
    AnimationView view(&model, UIImage(), 1.0, false);
    OrigamiLayer* fold = view.origamiLayer();
    platform::Layer* before = fold->headerLayer();
    fold->setHeight(100);
    ASSERT_GT(fold->progress(), 0.0);
    view.updateHeaderLayer();
    EXPECT_EQ(fold->progress(), 0.0);
    EXPECT_EQ(fold->frame(), fold->openFrame());
    EXPECT_NE(fold->headerLayer(), before);
    ASSERT_EQ(fold->sublayers().size(), 2u); // panel 0 and the one tab
}

namespace {

// Tab pictures with a soft rim: the outer three pixels are 30% opaque.
class SoftTabTheme : public TabTheme {
public:
    explicit SoftTabTheme(platform::Size size) : TabTheme(size), size_(size) {}
    std::unique_ptr<Theme> copy() const override { return std::make_unique<SoftTabTheme>(size_); }
    QImage createScaledImageForAnchor(EdgeAnchor anchor, double width) const override {
        QImage image = TabTheme::createScaledImageForAnchor(anchor, width);
        const QRgb rim = qPremultiply(qRgba(0, 139, 139, 77));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (std::min({x, y, image.width() - 1 - x, image.height() - 1 - y}) < 3) image.setPixel(x, y, rim);
        return image;
    }

private:
    platform::Size size_;
};

} // namespace

// Without a compositor the window shows only the pixels that are at least
// half opaque, unblended: the fold's shadow cannot show there, and under the
// tab's soft rim it would only darken the rim into the window's shape.
TEST(AnimationViewModel, WithoutCompositorTheFoldCastsNoShadow) {
    for (EdgeAnchor anchor : {EdgeAnchorBottom, EdgeAnchorLeft}) {
        SCOPED_TRACE(int(anchor));
        DataModel model;
        model.setWindowSize({210, 260});
        model.setLocation(locationOn(anchor));
        SoftTabTheme theme({100, 30});
        model.setTheme(&theme);
        QImage snapshot(200, 250, QImage::Format_ARGB32_Premultiplied);
        snapshot.fill(QColor(250, 240, 200));
        const platform::EdgeInsets insets = model.windowContentInsetForAnimationWindow();
        const platform::Size content = model.contentSize();
        const platform::Rect frame(0, 0, insets.left + content.width + insets.right,
                                   insets.bottom + content.height + insets.top);
        AnimationView shadowed(&model, UIImage(snapshot), 1.0, true);
        AnimationView plain(&model, UIImage(snapshot), 1.0, false);
        for (AnimationView* view : {&shadowed, &plain}) {
            view->setWindowFrame(frame, platform::Rect(-1000, -1000, 3000, 3000));
            view->origamiLayer()->setProgress(0.3);
        }
        const QImage withShadow = shadowed.renderFrame(1.0, true);
        const QImage without = plain.renderFrame(1.0, true);
        ASSERT_FALSE(without.isNull());

        int shadowOnly = 0, rimDarkened = 0;
        for (int y = 0; y < without.height(); ++y) {
            for (int x = 0; x < without.width(); ++x) {
                const int bare = qAlpha(without.pixel(x, y)), shaded = qAlpha(withShadow.pixel(x, y));
                if (bare == 0 && shaded > 0) {
                    ++shadowOnly;
                    EXPECT_LT(shaded, 128) << x << "," << y; // the shape would leave it out
                }
                if (bare < 128 && shaded >= 128) ++rimDarkened;
            }
        }
        EXPECT_GT(shadowOnly, 0);  // the compositor shows the shadow
        EXPECT_GT(rimDarkened, 0); // which pulls the soft rim into the shape
        // Drawn for a screen without a compositor, the shadowed fold is the
        // plain one.
        EXPECT_EQ(shadowed.renderFrame(1.0, false), without);
    }
}
