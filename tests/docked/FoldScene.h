/*
 * The constructor puts a fold layer with its picture into a root layer of the same size and leaves
 * it open, at progress 0. A caller can then change the fold and draw the scene or ask where a
 * layer lands; both go through the same root and scale, so their results can be compared. The
 * banded picture gives such drawings pixels that tell where they came from.
 */
#pragma once
// A fold layer set up as the animation window sets it up: inside a root
// layer of its own size, flipped, its picture cut at the given scale.
#include "docked/OrigamiLayer.h"
#include "platform/Layer.h"
#include "platform/LayerRenderer.h"

#include <QImage>
#include <memory>

struct FoldScene {
    std::shared_ptr<platform::Layer> root = platform::Layer::layer();
    std::shared_ptr<OrigamiLayer> fold = OrigamiLayer::layer();
    QImage picture; // pixels
    double scale = 1.0;

    FoldScene(EdgeAnchor anchor, double width, double height, unsigned folds, const QImage& pixels, double scale_,
              bool sliding = false)
        : picture(pixels), scale(scale_) {
        root->setBounds(QRectF(0, 0, width, height));
        QImage withRatio = pixels;
        // Setting the ratio detaches this copy, so the picture member keeps the ratio it came
        // with. At scale 2, 200 x 100 pixels count as 100 x 50 points.
        withRatio.setDevicePixelRatio(scale);
        const UIImage image(withRatio);
        fold->setAnchor(anchor);
        fold->setFrame(QRectF(0, 0, width, height));
        fold->setImage(image);
        fold->setNumberOfFolds(folds);
        fold->updateImage(image, scale);
        fold->setGeometryFlipped(true);
        root->addSublayer(fold);
        fold->setSlidingAnimation(sliding);
        fold->setProgress(0);
    }

    // Fractions are cut off: 101 points at scale 1.5 give 151 pixels, not 152.
    QSize pixelSize() const { return QSize(int(root->bounds().width() * scale), int(root->bounds().height() * scale)); }

    QImage render(bool fast = true, bool transposed = false) const {
        platform::RenderOptions options;
        options.fastPath = fast;
        options.transposed = transposed;
        return platform::LayerRenderer::renderToImage(root.get(), pixelSize(), scale, options);
    }

    QTransform deviceTransform(const platform::Layer* layer) const {
        return platform::LayerRenderer::deviceTransform(layer, root.get(), scale);
    }
};

// A picture of horizontal bands (vertical == true) or vertical bands, one
// colour per band, with a soft gradient across so sampling shows.
inline QImage bandedPicture(int w, int h, int bands, bool vertical) {
    static const QRgb colours[] = {qRgb(230, 30, 30),  qRgb(30, 200, 40),  qRgb(40, 60, 230),  qRgb(230, 210, 20),
                                   qRgb(200, 40, 220), qRgb(30, 210, 220), qRgb(240, 140, 20), qRgb(120, 120, 120)};
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    const int along = vertical ? h : w;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int pos = vertical ? y : x;
            // With 3 bands over 100 pixels, position 33 gives 99 / 100 = 0 and position 34 gives
            // 102 / 100 = 1. Colours repeat from the ninth band on.
            const int band = std::min(bands - 1, pos * bands / along);
            const QColor c(colours[band % 8]);
            const int across = vertical ? x : y;
            // The lift runs from 0 to at most 24, and the sums are capped because a channel of 240
            // would otherwise pass 255.
            const int lift = (across * 25) / (vertical ? w : h);
            image.setPixel(x, y,
                           qRgb(std::min(255, c.red() + lift), std::min(255, c.green() + lift),
                                std::min(255, c.blue() + lift)));
        }
    }
    return image;
}
