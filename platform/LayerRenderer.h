#pragma once
// Software rendering of a platform::Layer tree.
//
// The root layer's bounds fill the picture; the root's space has y upward
// (its greatest y is the top row) unless it is flipped for its sublayers.
// Every layer is drawn through the exact projective map of its flattened
// matrix. Two ways of drawing a flat layer's picture exist:
// - the reference path: QPainter with the layer's projective QTransform;
// - the fast path: a layer turned only about an axis parallel to the x axis
//   (or the y axis) maps every destination row (or column) from a single
//   source row (column) at a single scale, so each destination pixel is
//   computed once, straight into the target image. Layers that do not have
//   that form, and targets that are not premultiplied ARGB32, fall back to
//   the reference path. On the fast path a layer's shadow is made from a
//   quarter-size drawing of its subtree (it is blurred anyway), laid down
//   only where the subtree does not cover it, and the subtree is then drawn
//   straight onto the target; the reference path draws the subtree apart at
//   full size. The fast path draws a frame in bands of rows that stay in the
//   processor's cache, several of them at the same time on helper threads,
//   each shadow made once for all of them.
#include "platform/Layer.h"

#include <QImage>
#include <QMatrix4x4>
#include <QSize>
#include <QTransform>

class QPainter;

namespace platform {

struct RenderOptions {
    bool fastPath = true;
    bool smoothSampling = true; // bilinear sampling of pictures
    // Draw with x and y exchanged and turn the result back: the fast path for
    // trees whose layers turn about the y axis (horizontal folds).
    bool transposed = false;
    // Draw the layers' shadows. Without a compositor a window shows its
    // pixels either fully or not at all, so a soft shadow cannot show there
    // and its views leave it out.
    bool shadows = true;
    // Threads that may draw a frame's bands at the same time on the fast
    // path: the calling thread and up to two helpers; 1 draws on the calling
    // thread alone.
    int threads = 3;
};

class LayerRenderer {
public:
    // Draws the root layer's bounds into the rectangle (0, 0, width, height)
    // of the painter's current coordinates, at the painter device's pixel
    // ratio.
    static void render(QPainter* painter, Layer* root, const RenderOptions& options = {});

    // A new premultiplied ARGB32 picture of the given pixel size: the root's
    // bounds at `scale` pixels per point, transparent where nothing is drawn.
    static QImage renderToImage(Layer* root, const QSize& pixelSize, double scale, const RenderOptions& options = {});

    // Renders into an existing premultiplied ARGB32 image (cleared first).
    static void renderInto(QImage* target, Layer* root, double scale, const RenderOptions& options = {});

    // The matrix from the layer's bounds space to the pixels of a render of
    // `root` at `scale`, with every plain ancestor flattened as the renderer
    // flattens it. A layer outside root's tree answers the identity.
    static QMatrix4x4 deviceMatrix(const Layer* layer, const Layer* root, double scale);
    // The projective 2D map of a flat layer (its z = 0 plane) from that matrix.
    static QTransform deviceTransform(const Layer* layer, const Layer* root, double scale);
    // The 2D projective map taken from a 4x4 matrix (rows and columns x, y, w).
    static QTransform planeTransform(const QMatrix4x4& m);

    // The layer's own matrix in its superlayer's space (position, current
    // transform about the anchor point).
    static QMatrix4x4 localMatrix(const Layer* layer);
    // The map from a layer's space to the space its sublayers' positions are
    // given in: flip (geometryFlipped), then sublayerTransform about the
    // anchor point.
    static QMatrix4x4 sublayerSpace(const Layer* layer);
};

} // namespace platform
