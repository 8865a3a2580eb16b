// Fold frames rendered to pictures: the open picture exactly, the folded
// extent the panels' matrices give, bands in order, the tab at the free end,
// the shading of even and odd panels, and the fast path against the QPainter
// reference.
#include "FoldScene.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const EdgeAnchor kAnchors[] = {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight};

// A 200 x 300-point note (or 300 x 200 on the sides) at scale 2, 2 folds.
FoldScene makeScene(EdgeAnchor anchor, const QImage& picture, bool sliding = false) {
    const bool vertical = IsTopOrBottomAnchor(anchor);
    return FoldScene(anchor, vertical ? 200 : 300, vertical ? 300 : 200, 2, picture, 2.0, sliding);
}

QImage pictureFor(EdgeAnchor anchor, int bands = 4) {
    const bool vertical = IsTopOrBottomAnchor(anchor);
    return bandedPicture(vertical ? 400 : 600, vertical ? 600 : 400, bands, vertical);
}

QRect paintedBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x])) box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Where two pictures of one size first differ; (-1, -1) when they do not.
QPoint firstDifference(const QImage& a, const QImage& b) {
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x)
            if (pa.pixel(x, y) != pb.pixel(x, y)) return QPoint(x, y);
    return QPoint(-1, -1);
}

// The device rectangle the panels' picture layers cover by their matrices.
QRectF expectedPanelBox(const FoldScene& scene) {
    QRectF box;
    for (const auto& panel : scene.fold->transformLayers()) {
        const platform::Layer* image = panel->imageLayer().get();
        const QRectF r = scene.deviceTransform(image).map(QPolygonF(image->bounds())).boundingRect();
        box = box.isNull() ? r : box.united(r);
    }
    return box;
}

// Index of the band colour a pixel shows (shading darkens, hue stays).
int bandOf(QRgb px) {
    static const QRgb colours[] = {qRgb(230, 30, 30), qRgb(30, 200, 40), qRgb(40, 60, 230), qRgb(230, 210, 20)};
    const double r = qRed(px), g = qGreen(px), b = qBlue(px);
    const double n = std::max(1.0, r + g + b);
    int best = -1;
    double bestDistance = 1e9;
    for (int i = 0; i < 4; ++i) {
        const double cr = qRed(colours[i]), cg = qGreen(colours[i]), cb = qBlue(colours[i]);
        const double cn = cr + cg + cb;
        const double d = std::abs(r / n - cr / cn) + std::abs(g / n - cg / cn) + std::abs(b / n - cb / cn);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

struct Difference {
    double mean = 0;       // mean of the largest channel difference
    double largeShare = 0; // share of pixels differing by more than 24 in a channel
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    const qint64 n = qint64(a.width()) * a.height();
    qint64 large = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int diff = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                       std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            sum += diff;
            large += diff > 24;
        }
    }
    d.mean = sum / double(n);
    d.largeShare = double(large) / double(n);
    return d;
}

} // namespace

TEST(FoldRender, OpenFoldShowsTheSourcePixelsExactly) {
    for (EdgeAnchor anchor : kAnchors) {
        for (bool sliding : {false, true}) {
            SCOPED_TRACE(QString("anchor %1 sliding %2").arg(int(anchor)).arg(sliding).toStdString());
            const QImage picture = pictureFor(anchor);
            FoldScene scene = makeScene(anchor, picture, sliding);
            for (bool fast : {true, false}) {
                const QImage frame = scene.render(fast);
                ASSERT_EQ(frame.size(), picture.size());
                EXPECT_EQ(firstDifference(frame, picture), QPoint(-1, -1)) << (fast ? "fast" : "reference");
            }
            EXPECT_EQ(firstDifference(scene.render(true, true), picture), QPoint(-1, -1)) << "transposed";
        }
    }
}

TEST(FoldRender, PicturesCutWhileFoldedAreTheOpenSlices) {
    // A new snapshot arrives while the fold lies flat against its edge.
    for (EdgeAnchor anchor : kAnchors) {
        SCOPED_TRACE(int(anchor));
        FoldScene scene = makeScene(anchor, pictureFor(anchor, 2));
        scene.fold->setHeight(0);
        const QImage fresh = pictureFor(anchor, 4);
        QImage withRatio = fresh;
        withRatio.setDevicePixelRatio(2.0);
        scene.fold->updateImage(UIImage(withRatio), 2.0);
        scene.fold->setHeight(scene.fold->openExtent());
        EXPECT_EQ(firstDifference(scene.render(), fresh), QPoint(-1, -1));
    }
}

TEST(FoldRender, HalfFoldedExtentIsWhatThePanelMatricesGive) {
    for (EdgeAnchor anchor : kAnchors) {
        SCOPED_TRACE(int(anchor));
        FoldScene scene = makeScene(anchor, pictureFor(anchor));
        scene.fold->setProgress(0.5);
        const QRectF expected = expectedPanelBox(scene);
        const bool vertical = IsTopOrBottomAnchor(anchor);
        // The projected extent along the axis is about X cos(pi/4).
        const double X = (vertical ? 300 : 300) * 2.0;
        EXPECT_NEAR(vertical ? expected.height() : expected.width(), X * std::cos(M_PI / 4), X * 0.05);
        for (bool fast : {true, false}) {
            const QRect painted = paintedBox(scene.render(fast));
            EXPECT_NEAR(painted.left(), expected.left(), 1.0);
            EXPECT_NEAR(painted.right() + 1, expected.right(), 1.0);
            EXPECT_NEAR(painted.top(), expected.top(), 1.0);
            EXPECT_NEAR(painted.bottom() + 1, expected.bottom(), 1.0);
        }
        // The docked side stays where the open picture had it.
        const QSize full = scene.pixelSize();
        switch (anchor) {
        case EdgeAnchorBottom: EXPECT_NEAR(expected.bottom(), full.height(), 1.0); break;
        case EdgeAnchorTop: EXPECT_NEAR(expected.top(), 0, 1.0); break;
        case EdgeAnchorLeft: EXPECT_NEAR(expected.left(), 0, 1.0); break;
        default: EXPECT_NEAR(expected.right(), full.width(), 1.0); break;
        }
    }
}

TEST(FoldRender, BandsStayInOrder) {
    for (EdgeAnchor anchor : kAnchors) {
        for (double p : {0.25, 0.5, 0.75}) {
            SCOPED_TRACE(QString("anchor %1 p %2").arg(int(anchor)).arg(p).toStdString());
            FoldScene scene = makeScene(anchor, pictureFor(anchor));
            scene.fold->setProgress(p);
            const QImage frame = scene.render();
            const bool vertical = IsTopOrBottomAnchor(anchor);
            // Walk the middle line across the folds; runs of 3 pixels or more.
            std::vector<int> runs;
            int current = -1, length = 0;
            const int n = vertical ? frame.height() : frame.width();
            for (int i = 0; i < n; ++i) {
                const QRgb px = vertical ? frame.pixel(frame.width() / 2, i) : frame.pixel(i, frame.height() / 2);
                const int band = qAlpha(px) ? bandOf(px) : -1;
                length = band == current ? length + 1 : 1;
                current = band;
                if (length == 3 && band >= 0 && (runs.empty() || runs.back() != band)) runs.push_back(band);
            }
            EXPECT_EQ(runs, (std::vector<int>{0, 1, 2, 3}));
        }
    }
}

TEST(FoldRender, TabSitsOnTheFreeEnd) {
    const double tw = 60, th = 20, d = 5, o = 70;
    for (EdgeAnchor anchor : {EdgeAnchorBottom, EdgeAnchorTop}) {
        SCOPED_TRACE(int(anchor));
        FoldScene scene = makeScene(anchor, pictureFor(anchor));
        QImage tabPicture(int(tw * 2), int(th * 2), QImage::Format_ARGB32_Premultiplied);
        tabPicture.fill(QColor(255, 0, 255));
        auto tab = platform::Layer::layer();
        tab->setBounds(QRectF(0, 0, tw, th));
        tab->setContents(tabPicture);
        tab->setContentsScale(2);
        scene.fold->setHeaderDescender(d);
        scene.fold->setHeaderOffset(o);
        scene.fold->setHeaderLayer(tab);
        scene.fold->setProgress(0.5);
        const QImage frame = scene.render();
        QRect magenta;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (frame.pixel(x, y) == qRgb(255, 0, 255)) magenta |= QRect(x, y, 1, 1);
        // The free end of the folded picture: its top for the bottom edge,
        // its bottom for the top edge (device rows, y downward).
        const QRectF folded = expectedPanelBox(scene);
        const double s = 2.0;
        const QRectF expected = anchor == EdgeAnchorBottom ? QRectF(o * s, folded.top() - (th - d) * s, tw * s, th * s)
                                                           : QRectF(o * s, folded.bottom() - d * s, tw * s, th * s);
        EXPECT_NEAR(magenta.left(), expected.left(), 1.0);
        EXPECT_NEAR(magenta.right() + 1, expected.right(), 1.0);
        EXPECT_NEAR(magenta.top(), std::max(0.0, expected.top()), 1.0);
        EXPECT_NEAR(magenta.bottom() + 1, std::min<double>(frame.height(), expected.bottom()), 1.0);
    }
}

TEST(FoldRender, EvenAndOddPanelsShadeTheirOwnWay) {
    QImage white(400, 600, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    FoldScene scene(EdgeAnchorBottom, 200, 300, 2, white, 2.0);
    scene.fold->setProgress(0.5);
    const QImage frame = scene.render();
    const auto& panels = scene.fold->transformLayers();
    struct Case {
        size_t panel;
        double strength; // shading opacity at p = 0.5
        double from, to; // shading alpha at the leading and far edge
    };
    // Even: "OrigamiShadowTop.png" (0.10 to 0.45) at 0.5; odd:
    // "OrigamiShadowBottom.png" (0.40 to 0.05) at 0.4.
    for (const Case& c : {Case{0, 0.5, 0.10, 0.45}, Case{1, 0.4, 0.40, 0.05}, Case{2, 0.5, 0.10, 0.45}}) {
        SCOPED_TRACE(c.panel);
        const platform::Layer* image = panels[c.panel]->imageLayer().get();
        const QTransform t = scene.deviceTransform(image);
        const QRectF b = image->bounds();
        for (double f : {0.2, 0.5, 0.8}) {
            const QPointF at = t.map(QPointF(b.width() / 2, b.height() * f));
            const QRgb px = frame.pixel(int(at.x()), int(at.y()));
            const double expected = 255.0 * (1.0 - c.strength * (c.from + (c.to - c.from) * f));
            EXPECT_NEAR(qRed(px), expected, 4.0) << f;
            EXPECT_EQ(qRed(px), qBlue(px));
        }
    }
}

TEST(FoldRender, FastPathMatchesTheReference) {
    struct Case {
        EdgeAnchor anchor;
        double p;
        bool sliding;
    };
    std::vector<Case> cases;
    for (EdgeAnchor anchor : kAnchors)
        for (double p : {0.25, 0.5, 0.75}) cases.push_back({anchor, p, false});
    cases.push_back({EdgeAnchorTop, 0.5, true});
    cases.push_back({EdgeAnchorRight, 0.3, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("anchor %1 p %2 sliding %3").arg(int(c.anchor)).arg(c.p).arg(c.sliding).toStdString());
        FoldScene scene = makeScene(c.anchor, pictureFor(c.anchor, 6), c.sliding);
        scene.fold->setProgress(c.p);
        const QImage reference = scene.render(false);
        // Drawn as it is, and drawn with x and y exchanged and turned back.
        for (bool transposed : {false, true}) {
            const Difference d = compare(scene.render(true, transposed), reference);
            EXPECT_LT(d.mean, 1.0) << transposed;
            EXPECT_LT(d.largeShare, 0.01) << transposed;
        }
    }
    // And while stretched.
    FoldScene stretched = makeScene(EdgeAnchorBottom, pictureFor(EdgeAnchorBottom));
    stretched.fold->expandWith(-40, false, false);
    const Difference d = compare(stretched.render(true), stretched.render(false));
    EXPECT_LT(d.mean, 1.0);
    EXPECT_LT(d.largeShare, 0.01);
}

TEST(FoldRender, ShadowFallsOutsideThePictureAndMatchesTheReference) {
    struct Case {
        EdgeAnchor anchor;
        float opacity;
    };
    for (const Case& c : {Case{EdgeAnchorBottom, 1.0f}, Case{EdgeAnchorLeft, 1.0f}, Case{EdgeAnchorTop, 0.5f}}) {
        const EdgeAnchor anchor = c.anchor;
        SCOPED_TRACE(QString("anchor %1 opacity %2").arg(int(anchor)).arg(c.opacity).toStdString());
        // Room around the fold for its shadow.
        const QImage picture = pictureFor(anchor);
        FoldScene scene = makeScene(anchor, picture);
        scene.root->setBounds(QRectF(0, 0, scene.root->bounds().width() + 40, scene.root->bounds().height() + 40));
        scene.fold->setPosition(scene.fold->position() + QPointF(20, 20));
        scene.fold->setShadowColor(Qt::black);
        scene.fold->setShadowRadius(4.0);
        scene.fold->setShadowOpacity(0.4f);
        scene.fold->setShadowOffset(QSizeF(0, 5));
        scene.fold->setOpacity(c.opacity);
        scene.fold->setProgress(0.5);
        const QImage reference = scene.render(false);
        // Drawn as it is and, as the side edges are, with x and y exchanged.
        const QImage fast = scene.render(true), transposed = scene.render(true, true);
        for (const QImage& frame : {fast, transposed}) {
            const Difference d = compare(frame, reference);
            // See-through, the fast path lays each layer down at the opacity
            // where the reference lays the finished group: the shading over
            // the picture comes out a little different.
            EXPECT_LT(d.mean, c.opacity < 1.0f ? 4.0 : 1.0);
            EXPECT_LT(d.largeShare, 0.01);
        }
        // Offset upward by 5 points (y up outside the fold layer): a dark
        // band just above the picture's top edge, nothing far from it.
        const QRectF box = expectedPanelBox(scene);
        for (const QImage& frame : {fast, transposed, reference}) {
            const QRgb above = frame.pixel(int(box.center().x()), int(box.top()) - 6);
            EXPECT_GT(qAlpha(above), 40 * c.opacity);
            EXPECT_EQ(qRed(above), 0);
            EXPECT_EQ(qAlpha(frame.pixel(int(box.center().x()), int(box.top()) - 40)), 0);
        }
    }
}

TEST(FoldRender, TheShadowIsTheSameInEveryBandAndAsStrongAsTheReference) {
    // A quarter of the way the shadow shows in the notches where the panels
    // meet and beyond the free end; with no room around the fold the frame's
    // edges cut it. The fast path draws a frame in bands of rows (two to
    // three here), and with x and y exchanged in bands of columns: where no
    // paper lies over it, the shadow comes out the same both ways, and in all
    // as strong as the reference draws it at full size.
    for (EdgeAnchor anchor : kAnchors) {
        for (int room : {0, 20}) {
            SCOPED_TRACE(QString("anchor %1 room %2").arg(int(anchor)).arg(room).toStdString());
            FoldScene scene = makeScene(anchor, pictureFor(anchor));
            const QRectF b = scene.root->bounds();
            scene.root->setBounds(QRectF(0, 0, b.width() + 2 * room, b.height() + 2 * room));
            scene.fold->setPosition(scene.fold->position() + QPointF(room, room));
            scene.fold->setShadowColor(Qt::black);
            scene.fold->setShadowRadius(4.0);
            scene.fold->setShadowOpacity(0.4f);
            scene.fold->setShadowOffset(QSizeF(0, 5));
            scene.fold->setProgress(0.25);
            const QImage reference = scene.render(false);
            const QImage rows = scene.render(true, false), columns = scene.render(true, true);
            int largest = 0;
            qint64 shadowed = 0, strength = 0, referenceStrength = 0;
            for (int y = 0; y < reference.height(); ++y) {
                for (int x = 0; x < reference.width(); ++x) {
                    const int a = qAlpha(rows.pixel(x, y)), c = qAlpha(columns.pixel(x, y));
                    const int r = qAlpha(reference.pixel(x, y));
                    strength += a < 255 ? a : 0;
                    referenceStrength += r < 255 ? r : 0;
                    if (a == 255 || c == 255 || (a == 0 && c == 0)) continue;
                    ++shadowed;
                    largest = std::max(largest, std::abs(a - c));
                }
            }
            ASSERT_GT(shadowed, 1000) << "no shadow";
            EXPECT_LE(largest, 12);
            EXPECT_NEAR(double(strength) / double(referenceStrength), 1.0, 0.25);
        }
    }
}

TEST(FoldRender, BandsDrawnOnSeveralThreadsMakeTheFrameOneThreadMakes) {
    // Several threads draw the bands of a frame at the same time: the shadow
    // is made once, by the band that reaches it first, and a mask that sends
    // the frame back to be drawn whole stops every thread. Whichever thread
    // draws a band, the frame is the one the calling thread alone draws.
    for (EdgeAnchor anchor : kAnchors) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(QString("anchor %1 masked %2").arg(int(anchor)).arg(masked).toStdString());
            FoldScene scene = makeScene(anchor, pictureFor(anchor));
            const QRectF b = scene.root->bounds();
            scene.root->setBounds(QRectF(0, 0, b.width() + 40, b.height() + 40));
            scene.fold->setPosition(scene.fold->position() + QPointF(20, 20));
            scene.fold->setShadowColor(Qt::black);
            scene.fold->setShadowRadius(4.0);
            scene.fold->setShadowOpacity(0.4f);
            scene.fold->setShadowOffset(QSizeF(0, 5));
            if (masked) {
                auto mask = platform::Layer::layer();
                mask->setAnchorPoint(QPointF(0, 0));
                mask->setFrame(QRectF(QPointF(0, 0), b.size()));
                QImage m(b.size().toSize(), QImage::Format_ARGB32_Premultiplied);
                m.fill(Qt::transparent);
                {
                    QPainter p(&m);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setBrush(Qt::black);
                    p.drawEllipse(m.rect().adjusted(10, 10, -10, -10));
                }
                mask->setContents(m);
                scene.fold->setMask(mask);
            }
            for (double p : {0.25, 0.5, 0.75}) {
                scene.fold->setProgress(p);
                platform::RenderOptions one;
                one.transposed = !IsTopOrBottomAnchor(anchor);
                one.threads = 1;
                platform::RenderOptions several = one;
                several.threads = 3;
                const QImage alone = platform::LayerRenderer::renderToImage(scene.root.get(), scene.pixelSize(),
                                                                            scene.scale, one);
                for (int run = 0; run < 3; ++run) {
                    const QImage shared = platform::LayerRenderer::renderToImage(scene.root.get(), scene.pixelSize(),
                                                                                 scene.scale, several);
                    EXPECT_EQ(firstDifference(shared, alone), QPoint(-1, -1)) << "progress " << p;
                }
            }
        }
    }
}
