#pragma once
// Pixel kernels of the layer renderer (LayerRenderer.h): premultiplied ARGB32
// arithmetic, whole-line blends and resampling (with SSE2 and, where the
// processor has it, AVX2 versions chosen at run time), the table of facts
// about pictures that the row fast path consults, and the alpha blur of
// shadows. Internal to the renderer; not a public interface.
#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// SSE2 always on x86-64; AVX2 versions where the compiler can make them.
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QUIVER_LAYER_AVX2 1
#endif

namespace platform::layerrender {

inline uint32_t byteMul(uint32_t x, uint32_t a /* 0..256 */) {
    uint32_t t = ((x & 0x00ff00ffu) * a) >> 8;
    t &= 0x00ff00ffu;
    uint32_t u = ((x >> 8) & 0x00ff00ffu) * a;
    u &= 0xff00ff00u;
    return t | u;
}

inline uint32_t lerpPixel(uint32_t a, uint32_t b, uint32_t f /* 0..256 */) {
    const uint32_t g = 256 - f;
    uint32_t rb = ((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f) >> 8;
    uint32_t ag = ((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f;
    return (rb & 0x00ff00ffu) | (ag & 0xff00ff00u);
}

inline uint32_t sourceOver(uint32_t s, uint32_t d) {
    const uint32_t sa = s >> 24;
    if (sa == 255) return s;
    return s + byteMul(d, 256 - sa - (sa >> 7));
}

// A premultiplied shadow pixel of the colour at alpha a (0 to 255) times k.
inline uint32_t shadowPixel(const QColor& c, int32_t a, float k) {
    const int alpha = std::clamp(int(std::lround(float(a) * k)), 0, 255);
    return qPremultiply(qRgba(c.red(), c.green(), c.blue(), alpha));
}

// out[k] = a[k] + (b[k] - a[k]) * f / 256 for n pixels.
void lerpLine(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t f);
// d[k] = c + d[k] * inv / 256 for n pixels.
void blendConstantLine(uint32_t* d, int n, uint32_t c, uint32_t inv);
// d[k] = s[k] over d[k] (premultiplied) for n pixels; blank sources leave d.
void sourceOverLine(uint32_t* d, const uint32_t* s, int n);
// d[k] = the premultiplied colour c at alpha[k] / 255 over d[k], for n pixels.
void shadowOverLine(uint32_t* d, const uint8_t* alpha, int n, uint32_t c);
// n pixels resampled from the line s, starting at U and stepping dU (16.16 fixed point).
void resampleLine(uint32_t* out, const uint32_t* s, int n, int64_t U, int64_t dU);
// The same from the line a blended with the line b at f / 256 (b may be
// null: a alone), each sample taken from both lines at once.
void resampleLines(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t f, int n, int64_t U, int64_t dU);

// What the fast path needs to know about a picture: per row and column
// whether all pixels are opaque and whether they are all equal, and the
// premultiplied copy when the picture has another format. Pictures are known
// by their cache key, which changes with every change of their pixels; the
// table forgets everything when it grows large.
struct PictureInfo {
    QImage converted; // null when the picture is premultiplied ARGB32 already
    std::vector<uint8_t> rowOpaque, rowUniform, colOpaque, colUniform;
    // The picture with x and y exchanged, made when first needed.
    mutable QImage transposedImage;
    mutable std::shared_ptr<PictureInfo> transposedInfo;
};

// out[y * outStride + x] = in[x * inStride + y] for an out picture of w x h
// pixels (strides in pixels).
void transposePixels(const uint32_t* in, qsizetype inStride, uint32_t* out, qsizetype outStride, int w, int h);
QImage transposedPicture(const QImage& image);
// Makes the picture's transposed copy and its facts (info.transposedImage,
// info.transposedInfo), once.
void makeTransposed(const QImage& picture, const PictureInfo& info);
// The facts about a picture, from the table or made now.
std::shared_ptr<const PictureInfo> pictureInfo(const QImage& picture);

// Three box passes each way approximate a Gaussian blur of alpha values
// (0 to 255); values beyond the edges count as 0.
void boxBlurAlpha(std::vector<int32_t>& a, int w, int h, int radius);

} // namespace platform::layerrender
