// The tree walk of the layer renderer: flattens each layer's matrix into
// device space, clips, draws shadows, pictures and sublayers in order, and
// hands flat pictures of the right form to the row fast path
// (LayerRendererRows) and everything else to QPainter. The pixel arithmetic
// lives in LayerRendererKernels.
#include "platform/LayerRenderer.h"
#include "platform/LayerRendererKernels.h"
#include "platform/LayerRendererRows.h"

#include <QHash>
#include <QPainter>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

using namespace layerrender;

namespace {

// ---------------------------------------------------------------- matrices

QMatrix4x4 translation(double x, double y) {
    QMatrix4x4 m;
    m.translate(float(x), float(y));
    return m;
}

// Projects onto the z = 0 plane (the z row of the identity cleared).
QMatrix4x4 flattening() {
    QMatrix4x4 m;
    m(2, 2) = 0.0f;
    return m;
}

QMatrix4x4 rootBase(const Layer* root, double scale) {
    // The root's own space has y upward: device x = s (x - bx) and
    // device y = s (by + bh - y).
    const QRectF b = root->bounds();
    QMatrix4x4 m;
    m.scale(float(scale), float(-scale));
    m.translate(float(-b.x()), float(-(b.y() + b.height())));
    return m;
}

// ------------------------------------------------------------ traversal

// Runs [start, end) of a shadow row that hold anything, in shadow pixels.
using Runs = std::vector<std::pair<int, int>>;

// A layer's shadow made ready for a frame: its alpha at 1/f size (rows of
// `stride`, one blank column left of the region [x0, x0 + bw) x [y0, y0 + bh)
// and two right of it, a blank row below), only where it shows; the runs of
// each row that hold anything; the offset d in device pixels and the colour.
struct PreparedShadow {
    static constexpr int f = 4;
    bool empty = true;
    std::vector<uint8_t> shadow;
    qsizetype stride = 0;
    int x0 = 0, y0 = 0, bw = 0, bh = 0;
    Runs runs;
    std::vector<int> firstRun;
    QPointF d;
    uint32_t colour = 0;
};

struct Canvas {
    Canvas(QImage* image_, QPainter* painter_, const QRect& clip_, const RenderOptions& options_,
           bool coverageOnly_ = false)
        : image(image_), painter(painter_), clip(clip_), options(options_), coverageOnly(coverageOnly_) {}

    QImage* image = nullptr;
    QPainter* painter = nullptr;
    QRect clip; // device pixels
    RenderOptions options;
    // Only the alpha of what is drawn counts (the drawing a shadow is made
    // from): opaque lines may be laid down without their colours.
    bool coverageOnly = false;
    // Drawn band by band (see drawInBands): `clip` holds the band, and
    // `unbanded` the clip the layers give without it, both in the image's
    // rows; shadows are made once a frame, in the whole picture's rows, and
    // `drewApart` tells that a group was drawn apart.
    bool banded = false;
    QRect unbanded;
    // The picture the bands make: its size, and its row at the image's row 0.
    QSize whole;
    int bandTop = 0;
    std::unordered_map<const Layer*, PreparedShadow>* shadows = nullptr;
    std::mutex* shadowsMutex = nullptr; // held while a shadow is found or made
    bool* drewApart = nullptr;
};

// Clears a premultiplied picture to transparent (all bits 0), a good deal
// faster than QImage::fill.
void clearPicture(QImage& image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return image.fill(Qt::transparent);
    std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
}

void applyClip(const Canvas& canvas) {
    canvas.painter->resetTransform();
    if (canvas.clip == canvas.image->rect()) canvas.painter->setClipping(false);
    else canvas.painter->setClipRect(canvas.clip);
}

QRectF gravityRect(const Layer* layer, const QSize& pixels) {
    const QRectF b = layer->bounds();
    const double s = layer->contentsScale();
    const double w = pixels.width() / s, h = pixels.height() / s;
    auto at = [&](double x, double y) { return QRectF(x, y, w, h); };
    const double cx = b.x() + (b.width() - w) / 2, cy = b.y() + (b.height() - h) / 2;
    switch (layer->contentsGravity()) {
    case ContentsGravity::Resize: return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (w <= 0 || h <= 0) return b;
        const double fx = b.width() / w, fy = b.height() / h;
        const double f = layer->contentsGravity() == ContentsGravity::ResizeAspect ? std::min(fx, fy)
                                                                                   : std::max(fx, fy);
        return QRectF(b.x() + (b.width() - w * f) / 2, b.y() + (b.height() - h * f) / 2, w * f, h * f);
    }
    case ContentsGravity::Center: return at(cx, cy);
    case ContentsGravity::Top: return at(cx, b.bottom() - h);
    case ContentsGravity::Bottom: return at(cx, b.top());
    case ContentsGravity::Left: return at(b.left(), cy);
    case ContentsGravity::Right: return at(b.right() - w, cy);
    case ContentsGravity::TopLeft: return at(b.left(), b.bottom() - h);
    case ContentsGravity::TopRight: return at(b.right() - w, b.bottom() - h);
    case ContentsGravity::BottomLeft: return at(b.left(), b.top());
    case ContentsGravity::BottomRight: return at(b.right() - w, b.top());
    }
    return b;
}

// The map from picture pixels onto the rectangle of the layer's space: the
// first row at the top as the layer shows on screen.
QTransform pictureToLayer(const QSize& pixels, const QRectF& r, bool flippedSpace) {
    const double sx = r.width() / pixels.width(), sy = r.height() / pixels.height();
    if (flippedSpace) return QTransform(sx, 0, 0, sy, r.x(), r.y());
    return QTransform(sx, 0, 0, -sy, r.x(), r.y() + r.height());
}

bool inFrontOfViewer(const QTransform& H, const QSizeF& size) {
    const double xs[2] = {0.0, size.width()}, ys[2] = {0.0, size.height()};
    for (double x : xs)
        for (double y : ys)
            if (!(H.m13() * x + H.m23() * y + H.m33() > 1e-9)) return false;
    return true;
}

// Matrices composed in single precision leave noise of a few millionths on
// maps that are whole-pixel moves; such a map is made exact again so that an
// unturned picture lands pixel for pixel.
QTransform snapped(const QTransform& H) {
    constexpr double eps = 1e-4;
    auto near = [](double v, double target) { return std::abs(v - target) < eps; };
    if (!near(H.m11(), std::round(H.m11())) || !near(H.m22(), std::round(H.m22())) || !near(H.m12(), 0) ||
        !near(H.m21(), 0) || std::abs(H.m13()) > 1e-9 || std::abs(H.m23()) > 1e-9 || !near(H.m33(), 1) ||
        !near(H.dx(), std::round(H.dx())) || !near(H.dy(), std::round(H.dy())))
        return H;
    return QTransform(std::round(H.m11()), 0, 0, std::round(H.m22()), std::round(H.dx()), std::round(H.dy()));
}

void drawPicture(Canvas& canvas, const QImage& picture, const QTransform& mapping, float opacity) {
    if (picture.isNull() || opacity <= 0.0f || canvas.clip.isEmpty()) return;
    const QTransform H = snapped(mapping);
    if (!inFrontOfViewer(H, picture.size())) return;
    if (canvas.options.fastPath && fastDrawPicture(picture, H, canvas.image, canvas.clip, opacity,
                                                   canvas.options.smoothSampling, canvas.coverageOnly))
        return;
    QPainter* p = canvas.painter;
    p->setTransform(H);
    p->setOpacity(opacity);
    p->setRenderHint(QPainter::SmoothPixmapTransform, canvas.options.smoothSampling);
    p->setRenderHint(QPainter::Antialiasing, false);
    // Pixels as pixels, whatever device pixel ratio the picture carries.
    const QRectF pixels(0, 0, picture.width(), picture.height());
    p->drawImage(pixels, picture, pixels);
}

void drawOwn(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float opacity) {
    if (layer->isTransformLayer()) return;
    const QTransform local = LayerRenderer::planeTransform(D);
    const QColor bg = layer->backgroundColor();
    const QRectF b = layer->bounds();
    if (bg.alpha() > 0 && b.width() > 0 && b.height() > 0) {
        // One picture per colour, so the fast path knows it from before.
        static QHash<QRgb, QImage> solids;
        static std::mutex solidsMutex;
        QImage solid;
        {
            const std::lock_guard<std::mutex> lock(solidsMutex);
            QImage& kept = solids[bg.rgba()];
            if (kept.isNull()) {
                kept = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
                kept.fill(bg);
            }
            solid = kept;
        }
        const QTransform H = pictureToLayer(QSize(1, 1), b, flippedSpace) * local;
        drawPicture(canvas, solid, H, opacity);
    }
    const QImage& contents = layer->contents();
    if (!contents.isNull()) {
        const QRectF r = gravityRect(layer, contents.size());
        if (r.width() > 0 && r.height() > 0) {
            const QTransform H = pictureToLayer(contents.size(), r, flippedSpace) * local;
            drawPicture(canvas, contents, H, opacity);
        }
    }
}
void drawTree(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float inherited);
void drawContentAndSublayers(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float opacity);

// Where each row of `alpha` (w wide, row stride `stride`) holds anything:
// runs closer than two pixels are joined. `first` and `count` index `runs`
// per row.
void findRuns(const uint8_t* alpha, qsizetype stride, int w, int h, Runs& runs, std::vector<int>& first) {
    runs.clear();
    first.assign(size_t(h) + 1, 0);
    for (int y = 0; y < h; ++y) {
        first[size_t(y)] = int(runs.size());
        const uint8_t* row = alpha + qsizetype(y) * stride;
        int x = 0;
        while (x < w) {
            while (x < w && !row[x]) ++x;
            if (x == w) break;
            const int start = x;
            while (x < w && row[x]) ++x;
            if (!runs.empty() && int(runs.size()) > first[size_t(y)] && start - runs.back().second < 2)
                runs.back().second = x;
            else runs.emplace_back(start, x);
        }
    }
    first[size_t(h)] = int(runs.size());
}

// Makes the layer's shadow ready: drawn from a 1/f-size drawing of the
// subtree over the whole clip, whatever band is being drawn.
void prepareShadow(PreparedShadow& ps, const Canvas& canvas, Layer* layer, const QMatrix4x4& toBand, bool flippedSpace,
                   float opacity) {
    // In the whole picture's rows.
    const QRect whole = (canvas.banded ? canvas.unbanded : canvas.clip).translated(0, canvas.bandTop);
    QMatrix4x4 D;
    D.translate(0.0f, float(canvas.bandTop));
    D = D * toBand;
    constexpr int f = PreparedShadow::f;
    const QSize full = canvas.banded ? canvas.whole : canvas.image->size();
    const QSize small((full.width() + f - 1) / f, (full.height() + f - 1) / f);
    QImage content(small, QImage::Format_ARGB32_Premultiplied);
    clearPicture(content);
    {
        QPainter p(&content);
        const QRect clip(whole.left() / f, whole.top() / f, (whole.width() + f - 1) / f + 1,
                         (whole.height() + f - 1) / f + 1);
        Canvas sub{&content, &p, clip.intersected(content.rect()), canvas.options, true};
        applyClip(sub);
        QMatrix4x4 down;
        down.scale(1.0f / f, 1.0f / f);
        drawContentAndSublayers(sub, layer, down * D, flippedSpace, 1.0f);
    }
    const int w = small.width(), h = small.height();
    auto contentRow = [&](int y) { return reinterpret_cast<const uint32_t*>(content.constScanLine(y)); };
    // What the subtree covers (a premultiplied pixel with alpha 0 is 0).
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = contentRow(y);
        int first = 0, last = w - 1;
        while (first < w && !row[first]) ++first;
        if (first == w) continue;
        while (!row[last]) --last;
        left = std::min(left, first), right = std::max(right, last);
        top = std::min(top, y), bottom = y;
    }
    if (right < 0) return; // nothing drawn, no shadow
    const QTransform T = LayerRenderer::planeTransform(D);
    const QPointF o = T.map(QPointF(0, 0));
    const QSizeF so = layer->shadowOffset();
    const QPointF d = T.map(QPointF(so.width(), so.height())) - o;
    const double unit = std::sqrt(std::abs(T.m11() * T.m22() - T.m12() * T.m21()));
    const int radius = std::max(0, int(std::lround(layer->shadowRadius() * unit / 2.0 / f)));
    // The blur reaches 3 radius pixels from what is covered; beyond, the
    // shadow is 0. Only that region [x0, x1) x [y0, y1) is worked on.
    const int reach = radius > 0 ? 3 * radius + 1 : 0;
    const int x0 = std::max(0, left - reach), x1 = std::min(w, right + 1 + reach);
    const int y0 = std::max(0, top - reach), y1 = std::min(h, bottom + 1 + reach);
    const int bw = x1 - x0, bh = y1 - y0;
    std::vector<int32_t> alpha(size_t(bw) * bh);
    for (int y = 0; y < bh; ++y) {
        const uint32_t* row = contentRow(y0 + y) + x0;
        int32_t* out = &alpha[size_t(y) * bw];
        for (int x = 0; x < bw; ++x) out[x] = int32_t(row[x] >> 24);
    }
    boxBlurAlpha(alpha, bw, bh, radius);
    // Shadow pixel (x, y) lands on device (x f + dx, y f + dy); it is hidden
    // where the content around that place is opaque (the opaque map eroded
    // by one pixel each way, then read at the offset). Under see-through
    // content the whole shadow shows.
    const int ox = int(std::lround(d.x() / f)), oy = int(std::lround(d.y() / f));
    const bool opaqueContent = opacity >= 1.0f;
    // Content pixels opaque with both row neighbours, for the rows the
    // region reads at the offset, with blank columns enough each side that
    // every column read at the offset exists.
    const int margin = std::abs(ox) + 1;
    const qsizetype acrossStride = w + 2 * margin;
    const int cy0 = y0 + oy - 1, cy1 = y1 + oy + 1;
    std::vector<uint8_t> across;
    if (opaqueContent) {
        across.assign(size_t(acrossStride) * (cy1 - cy0), 0);
        for (int y = std::max(cy0, 0); y < std::min(cy1, h); ++y) {
            const uint32_t* row = contentRow(y);
            uint8_t* out = &across[size_t(y - cy0) * acrossStride + margin];
            for (int x = 1; x + 1 < w; ++x) out[x] = uint8_t((row[x - 1] & row[x] & row[x + 1]) >> 24 == 255);
        }
    }
    // The visible shadow's alpha, with one blank column left of the region
    // and two right of it, so that both taps of every sample below exist.
    const qsizetype stride = bw + 3;
    std::vector<uint8_t>& shadow = ps.shadow;
    shadow.assign(size_t(stride) * (bh + 1), 0); // the last row stays blank
    for (int y = 0; y < bh; ++y) {
        const int32_t* in = &alpha[size_t(y) * bw];
        uint8_t* out = &shadow[size_t(y) * stride + 1];
        for (int x = 0; x < bw; ++x) out[x] = uint8_t(std::min<int32_t>(in[x], 255));
        if (!opaqueContent) continue;
        // Row y reads the eroded map at rows y0 + y + oy - 1 to + 1.
        const uint8_t* above = &across[size_t(y) * acrossStride + margin + x0 + ox];
        const uint8_t* at = above + acrossStride;
        const uint8_t* below = at + acrossStride;
        for (int x = 0; x < bw; ++x) out[x] = (above[x] & at[x] & below[x]) ? 0 : out[x];
    }
    findRuns(shadow.data() + 1, stride, bw, bh, ps.runs, ps.firstRun);

    const QColor c = layer->shadowColor();
    const float k = layer->shadowOpacity() * float(c.alphaF());
    const uint32_t strength = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256.0f));
    // The premultiplied colour where the shadow's alpha is 255.
    ps.colour = byteMul(shadowPixel(c, 255, k), strength);
    ps.stride = stride;
    ps.x0 = x0, ps.y0 = y0, ps.bw = bw, ps.bh = bh;
    ps.d = d;
    ps.empty = false;
}

// Lays the prepared shadow down within the canvas's clip.
void compositeShadow(Canvas& canvas, const PreparedShadow& ps) {
    if (ps.empty) return;
    constexpr int f = PreparedShadow::f;
    const int x0 = ps.x0, y0 = ps.y0, bh = ps.bh;
    const qsizetype stride = ps.stride;
    const QPointF d = ps.d;
    const std::vector<uint8_t>& shadow = ps.shadow;
    const Runs& runs = ps.runs;
    const std::vector<int>& firstRun = ps.firstRun;
    const uint8_t* blank = &shadow[size_t(bh) * stride];
    const uint32_t colour = ps.colour;
    // Drawn scaled up f times with linear sampling, as the picture placed at
    // (x f + dx, y f + dy) would be: for each device row, only the pixels
    // whose taps reach a run of either shadow row it reads.
    const QRect area = canvas.clip.intersected(canvas.image->rect());
    // Device pixel X samples the padded rows (their pixel 0 lies left of the
    // region's first) at X dU + B, in 16.16 fixed point.
    constexpr int64_t dU = 65536 / f;
    const int64_t B = std::llround(((0.5 - d.x() - x0 * f) / f + 0.5) * 65536.0);
    // The first device pixel whose sample lies at or right of padded pixel p.
    auto firstPixelAt = [&](int p) {
        const int64_t num = (int64_t(p) << 16) - B;
        return int(num >= 0 ? (num + dU - 1) / dU : -((-num) / dU));
    };
    Runs spans;
    std::vector<uint8_t> samples(size_t(std::max(area.width(), 0)));
    for (int Y = area.top(); Y <= area.bottom(); ++Y) {
        const double v = (Y + canvas.bandTop + 0.5 - d.y()) / f - 0.5 - y0;
        const int v0 = int(std::floor(v));
        if (v0 < -1 || v0 >= bh) continue;
        const uint32_t fy = std::min<uint32_t>(uint32_t(std::lround((v - v0) * 256.0)), 256), gy = 256 - fy;
        spans.clear();
        for (int r : {v0, v0 + 1})
            if (r >= 0 && r < bh)
                spans.insert(spans.end(), runs.begin() + firstRun[size_t(r)], runs.begin() + firstRun[size_t(r) + 1]);
        if (spans.empty()) continue;
        if (v0 >= 0 && v0 + 1 < bh)
            std::inplace_merge(spans.begin(), spans.begin() + (firstRun[size_t(v0) + 1] - firstRun[size_t(v0)]),
                               spans.end());
        const uint8_t* a0 = v0 >= 0 ? &shadow[size_t(v0) * stride] : blank;
        const uint8_t* a1 = v0 + 1 < bh ? &shadow[size_t(v0 + 1) * stride] : blank;
        uint32_t* out = reinterpret_cast<uint32_t*>(canvas.image->scanLine(Y));
        for (size_t i = 0; i < spans.size();) {
            // Region columns [c0, c1) hold anything in either row: the
            // device pixels whose left tap lies in [c0 - 1, c1) (padded
            // [c0, c1 + 1)) read them.
            const int c0 = spans[i].first;
            int c1 = spans[i].second;
            for (++i; i < spans.size() && spans[i].first <= c1 + 1; ++i) c1 = std::max(c1, spans[i].second);
            const int X0 = std::max(firstPixelAt(c0), area.left());
            const int X1 = std::min(firstPixelAt(c1 + 1), area.right() + 1);
            const int n = X1 - X0;
            if (n <= 0) continue;
            int64_t U = X0 * dU + B;
            for (int X = 0; X < n; ++X, U += dU) {
                const int k = int(U >> 16);
                const uint32_t fx = uint32_t((U >> 8) & 0xff);
                const uint32_t left = a0[k] * gy + a1[k] * fy, right = a0[k + 1] * gy + a1[k + 1] * fy;
                samples[size_t(X)] = uint8_t((left * (256 - fx) + right * fx + (1u << 15)) >> 16);
            }
            shadowOverLine(out + X0, samples.data(), n, colour);
        }
    }
}

void drawFastShadow(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float opacity) {
    if (!canvas.shadows) {
        PreparedShadow ps;
        prepareShadow(ps, canvas, layer, D, flippedSpace, opacity);
        return compositeShadow(canvas, ps);
    }
    // Bands drawn at the same time wait for the one that makes the shadow.
    const PreparedShadow* ps;
    {
        const std::lock_guard<std::mutex> lock(*canvas.shadowsMutex);
        const auto [it, made] = canvas.shadows->try_emplace(layer);
        if (made) prepareShadow(it->second, canvas, layer, D, flippedSpace, opacity);
        ps = &it->second;
    }
    compositeShadow(canvas, *ps);
}

void drawContentAndSublayers(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float opacity) {
    drawOwn(canvas, layer, D, flippedSpace, opacity);
    if (layer->sublayers().empty()) return;
    QMatrix4x4 base = D;
    if (!layer->isTransformLayer()) base = base * flattening();
    base = base * LayerRenderer::sublayerSpace(layer);
    const bool childFlipped = flippedSpace ^ layer->isGeometryFlipped();
    // Copy: drawing may not change the tree, but keep the list stable anyway.
    const auto subs = layer->sublayers();
    for (const auto& sub : subs)
        drawTree(canvas, sub.get(), base * LayerRenderer::localMatrix(sub.get()), childFlipped, opacity);
}

void drawTree(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float inherited) {
    layer->displayIfNeeded();
    if (layer->isHidden()) return;
    const float opacity = inherited * layer->opacity();
    if (opacity <= 0.0f) return;

    Layer* mask = layer->mask();
    if (mask) mask->displayIfNeeded();
    const QRect savedClip = canvas.clip, savedUnbanded = canvas.unbanded;
    bool maskAsClip = false;
    if (mask) {
        QRectF r;
        const QTransform M = LayerRenderer::planeTransform(D * LayerRenderer::localMatrix(mask));
        const bool axisAligned = M.type() <= QTransform::TxScale ||
                                 (M.type() == QTransform::TxRotate && M.m11() == 0 && M.m22() == 0);
        if (mask->isRectangularMask(&r) && axisAligned) {
            const QRectF dr = M.mapRect(r);
            const QRect pixels(QPoint(int(std::lround(dr.left())), int(std::lround(dr.top()))),
                               QPoint(int(std::lround(dr.right())) - 1, int(std::lround(dr.bottom())) - 1));
            canvas.clip = canvas.clip.intersected(pixels);
            canvas.unbanded = canvas.unbanded.intersected(pixels);
            maskAsClip = true;
        }
    }
    const bool shadow = canvas.options.shadows && !layer->isTransformLayer() && layer->shadowOpacity() > 0.0f &&
                        layer->shadowColor().alpha() > 0;
    const bool group = shadow || (mask && !maskAsClip);

    if (group && shadow && !(mask && !maskAsClip) && canvas.options.fastPath &&
        canvas.image->format() == QImage::Format_ARGB32_Premultiplied) {
        // The shadow from a quarter-size drawing of the subtree (it is
        // blurred anyway), without the parts the subtree covers opaquely;
        // then the subtree straight onto the canvas, its opacity carried
        // down to each layer rather than applied to the group.
        if (!canvas.clip.isEmpty()) {
            if (maskAsClip) applyClip(canvas);
            drawFastShadow(canvas, layer, D, flippedSpace, opacity);
            drawContentAndSublayers(canvas, layer, D, flippedSpace, opacity);
        }
        canvas.clip = savedClip, canvas.unbanded = savedUnbanded;
        applyClip(canvas);
        return;
    }

    if (!group) {
        if (!canvas.clip.isEmpty()) {
            if (maskAsClip) applyClip(canvas);
            drawContentAndSublayers(canvas, layer, D, flippedSpace, opacity);
        }
        if (maskAsClip) {
            canvas.clip = savedClip, canvas.unbanded = savedUnbanded;
            applyClip(canvas);
        }
        return;
    }

    // Drawn apart: the subtree at full strength, then masked, shadowed and
    // laid on the canvas at the layer's opacity.
    if (canvas.drewApart) *canvas.drewApart = true;
    QImage off(canvas.image->size(), QImage::Format_ARGB32_Premultiplied);
    off.fill(Qt::transparent);
    {
        QPainter p(&off);
        Canvas sub{&off, &p, canvas.clip, canvas.options};
        applyClip(sub);
        drawContentAndSublayers(sub, layer, D, flippedSpace, 1.0f);
        if (mask && !maskAsClip) {
            QImage m(off.size(), QImage::Format_ARGB32_Premultiplied);
            m.fill(Qt::transparent);
            {
                QPainter mp(&m);
                Canvas mc{&m, &mp, canvas.clip, canvas.options};
                applyClip(mc);
                drawTree(mc, mask, D * LayerRenderer::localMatrix(mask), flippedSpace, 1.0f);
            }
            p.resetTransform();
            p.setOpacity(1.0);
            p.setClipping(false);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, m);
        }
    }
    QPainter* cp = canvas.painter;
    applyClip(canvas);
    if (shadow) {
        // Shadow offset and blur in device pixels.
        const QTransform T = LayerRenderer::planeTransform(D);
        const QPointF o = T.map(QPointF(0, 0));
        const QSizeF so = layer->shadowOffset();
        const QPointF d = T.map(QPointF(so.width(), so.height())) - o;
        const double unit = std::sqrt(std::abs(T.m11() * T.m22() - T.m12() * T.m21()));
        const int w = off.width(), h = off.height();
        std::vector<int32_t> alpha(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(off.constScanLine(y));
            for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = int32_t(row[x] >> 24);
        }
        // Three box passes of radius r approximate a Gaussian of about the
        // shadow radius.
        boxBlurAlpha(alpha, w, h, int(std::lround(layer->shadowRadius() * unit / 2.0)));
        QImage s(off.size(), QImage::Format_ARGB32_Premultiplied);
        const QColor c = layer->shadowColor();
        const float k = layer->shadowOpacity() * float(c.alphaF());
        for (int y = 0; y < h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(s.scanLine(y));
            for (int x = 0; x < w; ++x) row[x] = shadowPixel(c, alpha[size_t(y) * w + x], k);
        }
        cp->setOpacity(opacity);
        cp->drawImage(d, s);
    }
    cp->setOpacity(opacity);
    cp->drawImage(0, 0, off);
    canvas.clip = savedClip, canvas.unbanded = savedUnbanded;
    applyClip(canvas);
}

} // namespace

QTransform LayerRenderer::planeTransform(const QMatrix4x4& D) {
    return QTransform(D(0, 0), D(1, 0), D(3, 0), D(0, 1), D(1, 1), D(3, 1), D(0, 3), D(1, 3), D(3, 3));
}

QMatrix4x4 LayerRenderer::localMatrix(const Layer* layer) {
    const QRectF b = layer->bounds();
    const QPointF a = layer->anchorPoint();
    return translation(layer->position().x(), layer->position().y()) * layer->presentationTransform() *
           translation(-a.x() * b.width() - b.x(), -a.y() * b.height() - b.y());
}

QMatrix4x4 LayerRenderer::sublayerSpace(const Layer* layer) {
    const QRectF b = layer->bounds();
    const QPointF a = layer->anchorPoint();
    const double cx = b.x() + a.x() * b.width(), cy = b.y() + a.y() * b.height();
    QMatrix4x4 m = translation(cx, cy) * layer->sublayerTransform() * translation(-cx, -cy);
    if (layer->isGeometryFlipped()) {
        QMatrix4x4 flip;
        flip.translate(0.0f, float(2.0 * b.y() + b.height()));
        flip.scale(1.0f, -1.0f);
        m = m * flip;
    }
    return m;
}

QMatrix4x4 LayerRenderer::deviceMatrix(const Layer* layer, const Layer* root, double scale) {
    std::vector<const Layer*> chain;
    for (const Layer* l = layer; l; l = l->superlayer()) {
        chain.push_back(l);
        if (l == root) break;
    }
    if (!root || chain.back() != root) return QMatrix4x4();
    QMatrix4x4 D = rootBase(root, scale);
    for (size_t i = chain.size() - 1; i > 0; --i) {
        const Layer* parent = chain[i];
        const Layer* child = chain[i - 1];
        if (parent->mask() == child) {
            D = D * localMatrix(child);
            continue;
        }
        if (!parent->isTransformLayer()) D = D * flattening();
        D = D * sublayerSpace(parent) * localMatrix(child);
    }
    return D;
}

QTransform LayerRenderer::deviceTransform(const Layer* layer, const Layer* root, double scale) {
    return planeTransform(deviceMatrix(layer, root, scale));
}

namespace {

// Displays every layer the tree walk (drawTree) will reach that needs it, so
// that the bands, drawn on several threads, only read the tree.
void displayTree(Layer* layer, float inherited) {
    layer->displayIfNeeded();
    if (layer->isHidden()) return;
    const float opacity = inherited * layer->opacity();
    if (opacity <= 0.0f) return;
    if (Layer* mask = layer->mask()) mask->displayIfNeeded();
    const auto subs = layer->sublayers();
    for (const auto& sub : subs) displayTree(sub.get(), opacity);
}

// Threads at most that help the calling thread draw a frame's bands.
constexpr int kHelpers = 2;

// A frame drawn on the fast path in bands, by the calling thread and its
// helpers, each taking the next band left.
struct BandedFrame {
    Layer* root = nullptr;
    QMatrix4x4 base;
    RenderOptions options;
    bool transposed = false;
    // The target's pixels; its rows (or, transposed, its columns) are the
    // bands' rows.
    uchar* bits = nullptr;
    QSize size;
    qsizetype bytesPerLine = 0;
    int width = 0, rows = 0, band = 0;
    std::unordered_map<const Layer*, PreparedShadow> shadows;
    std::mutex shadowsMutex;
    std::atomic<int> nextBand{0};
    std::atomic<bool> drewApart{false};
};

// Draws bands until none is left. Each thread paints through a picture of
// its own: one over the target's pixels, or, transposed, a band picture
// that is then turned into the target's columns.
void drawBands(BandedFrame& frame) {
    const int width = frame.width, rows = frame.rows, band = frame.band;
    thread_local QImage bandPicture;
    QImage wrapped;
    QImage* image = &wrapped;
    if (frame.transposed) {
        if (bandPicture.width() != width || bandPicture.height() != band)
            bandPicture = QImage(width, band, QImage::Format_ARGB32_Premultiplied);
        image = &bandPicture;
    } else {
        wrapped = QImage(frame.bits, frame.size.width(), frame.size.height(), frame.bytesPerLine,
                         QImage::Format_ARGB32_Premultiplied);
    }
    std::unique_ptr<QPainter> painter;
    bool drewApart = false;
    for (int index; !frame.drewApart && (index = frame.nextBand.fetch_add(1)) * band < rows;) {
        if (!painter) painter = std::make_unique<QPainter>(image);
        const int top = index * band, bottom = std::min(rows, top + band);
        // The band's first row in the image.
        const int first = frame.transposed ? 0 : top;
        std::memset(image->scanLine(first), 0, size_t(bottom - top) * size_t(image->bytesPerLine()));
        Canvas canvas{image, painter.get(), QRect(0, first, width, bottom - top), frame.options};
        canvas.banded = true;
        canvas.unbanded = QRect(0, first - top, width, rows);
        canvas.whole = QSize(width, rows);
        canvas.bandTop = top - first;
        canvas.shadows = &frame.shadows;
        canvas.shadowsMutex = &frame.shadowsMutex;
        canvas.drewApart = &drewApart;
        applyClip(canvas);
        QMatrix4x4 shift;
        shift.translate(0.0f, float(first - top));
        drawTree(canvas, frame.root, shift * frame.base, false, 1.0f);
        if (drewApart) {
            frame.drewApart = true;
            return;
        }
        if (frame.transposed) {
            // Rows [top, bottom) become the target's columns [top, bottom).
            layerrender::transposePixels(reinterpret_cast<const uint32_t*>(image->constBits()),
                                         image->bytesPerLine() / 4, reinterpret_cast<uint32_t*>(frame.bits) + top,
                                         frame.bytesPerLine / 4, bottom - top, frame.size.height());
        }
    }
}

// The helper thread's share of a frame; the frame waits until it is done.
class BandHelper : public QRunnable {
public:
    explicit BandHelper(BandedFrame& frame) : frame_(frame) { setAutoDelete(false); }
    void run() override {
        drawBands(frame_);
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        finished_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
    }

private:
    BandedFrame& frame_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
};

// The helpers' threads, kept for the program's life (they end by themselves
// after a while unused); none on a single processor.
QThreadPool* helperPool() {
    static QThreadPool* const pool = [] {
        const int helpers = std::min(kHelpers, QThread::idealThreadCount() - 1);
        if (helpers < 1) return static_cast<QThreadPool*>(nullptr);
        auto* p = new QThreadPool;
        p->setMaxThreadCount(helpers);
        return p;
    }();
    return pool;
}

// Draws the tree on the fast path in bands of rows small enough to stay in
// the processor's cache while they are cleared and drawn, several threads
// (by default) drawing bands at the same time; shadows are made once for all
// bands.
// `transposed`: drawn with x and y exchanged, each band in a picture of its
// own that is then turned into the target's columns. A group that must be
// drawn apart (a mask that is not a rectangle) needs the whole frame at once:
// when a band meets one, the answer is false and nothing usable is drawn.
bool drawInBands(QImage* target, Layer* root, const QMatrix4x4& base, const RenderOptions& options, bool transposed) {
    constexpr qsizetype kBandBytes = 512 * 1024;
    BandedFrame frame;
    frame.root = root;
    frame.base = base;
    frame.options = options;
    frame.transposed = transposed;
    frame.bits = target->bits();
    frame.size = target->size();
    frame.bytesPerLine = target->bytesPerLine();
    frame.width = transposed ? target->height() : target->width();
    frame.rows = transposed ? target->width() : target->height();
    frame.band = int(std::clamp<qsizetype>(kBandBytes / (qsizetype(frame.width) * 4), 16, frame.rows));
    // Transposed, bands a whole number of 16 columns wide: two threads never
    // write into one cache line of a target row.
    if (transposed) frame.band = std::min(frame.rows, frame.band / 16 * 16);
    displayTree(root, 1.0f);
    QThreadPool* pool = frame.rows > frame.band ? helperPool() : nullptr;
    const int helpers =
        pool ? std::clamp(std::min(options.threads - 1, (frame.rows - 1) / frame.band), 0, pool->maxThreadCount()) : 0;
    std::vector<std::unique_ptr<BandHelper>> started;
    for (int i = 0; i < helpers; ++i) {
        started.push_back(std::make_unique<BandHelper>(frame));
        pool->start(started.back().get());
    }
    drawBands(frame);
    for (const auto& helper : started)
        if (!pool->tryTake(helper.get())) helper->wait();
    return !frame.drewApart;
}

} // namespace

void LayerRenderer::renderInto(QImage* target, Layer* root, double scale, const RenderOptions& options) {
    if (!target || target->isNull() || !root) return;
    if (target->format() != QImage::Format_ARGB32_Premultiplied)
        *target = target->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool transposed = options.fastPath && options.transposed;
    // Drawn with x and y exchanged, layers turned about the y axis are
    // copied row by row, then turned back.
    const QMatrix4x4 exchange(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const QMatrix4x4 base = transposed ? exchange * rootBase(root, scale) : rootBase(root, scale);
    if (options.fastPath && drawInBands(target, root, base, options, transposed)) return;
    // The whole frame at once.
    QImage swapped;
    QImage* image = target;
    if (transposed) {
        swapped = QImage(target->height(), target->width(), QImage::Format_ARGB32_Premultiplied);
        image = &swapped;
    }
    clearPicture(*image);
    {
        QPainter painter(image);
        Canvas canvas{image, &painter, image->rect(), options};
        drawTree(canvas, root, base, false, 1.0f);
    }
    if (transposed)
        layerrender::transposePixels(reinterpret_cast<const uint32_t*>(swapped.constBits()), swapped.bytesPerLine() / 4,
                                     reinterpret_cast<uint32_t*>(target->bits()), target->bytesPerLine() / 4,
                                     target->width(), target->height());
}

QImage LayerRenderer::renderToImage(Layer* root, const QSize& pixelSize, double scale, const RenderOptions& options) {
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    renderInto(&image, root, scale, options);
    return image;
}

void LayerRenderer::render(QPainter* painter, Layer* root, const RenderOptions& options) {
    if (!painter || !root || !painter->device()) return;
    const double dpr = painter->device()->devicePixelRatioF();
    const QSizeF size = root->bounds().size();
    const QSize px(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (px.isEmpty()) return;
    QImage image = renderToImage(root, px, dpr, options);
    image.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF(0, 0), image);
}

} // namespace platform
