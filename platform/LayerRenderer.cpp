#include "platform/LayerRenderer.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QUIVER_LAYER_AVX2 1
#endif

namespace platform {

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

// --------------------------------------------------------- pixel helpers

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
    if (sa == 255)
        return s;
    return s + byteMul(d, 256 - sa - (sa >> 7));
}

// out[k] = lerp(a[k], b[k], f) for k in [0, n).
void lerpLineBase(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t f) {
    int k = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(short(f));
    const __m128i wa = _mm_set1_epi16(short(256 - f));
    for (; k + 4 <= n; k += 4) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb));
        lo = _mm_srli_epi16(lo, 8);
        hi = _mm_srli_epi16(hi, 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; k < n; ++k)
        out[k] = lerpPixel(a[k], b[k], f);
}

// d[k] = c + d[k] (inv / 256) for k in [0, n): a constant colour over a run.
void blendConstantLineBase(uint32_t* d, int n, uint32_t c, uint32_t inv) {
    int k = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi16(short(inv));
    const __m128i vc = _mm_set1_epi32(int(c));
    for (; k + 4 <= n; k += 4) {
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(vd, zero), w), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(vd, zero), w), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_adds_epu8(_mm_packus_epi16(lo, hi), vc));
    }
#endif
    for (; k < n; ++k)
        d[k] = c + byteMul(d[k], inv);
}

// out[p] = the source line sampled linearly at (U + p dU) / 65536 for p in
// [0, n); every sample position must lie in [0, last) so both taps exist.
void resampleLineBase(uint32_t* out, const uint32_t* s, int n, int64_t U, int64_t dU) {
    int p = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // [256 - f, 256 - f, 256 - f, 256 - f, f, f, f, f] from one 32-bit lane.
    auto weights = [](int64_t Up) {
        const int f = int((Up >> 8) & 0xff);
        const __m128i x = _mm_cvtsi32_si128((256 - f) | (f << 16));
        const __m128i y = _mm_unpacklo_epi16(x, x);
        return _mm_unpacklo_epi32(y, y);
    };
    auto taps = [&](int64_t Up) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + (Up >> 16))), zero);
    };
    for (; p + 2 <= n; p += 2) {
        const int64_t U0 = U + dU * p, U1 = U0 + dU;
        __m128i ma = _mm_mullo_epi16(taps(U0), weights(U0));
        __m128i mb = _mm_mullo_epi16(taps(U1), weights(U1));
        ma = _mm_add_epi16(ma, _mm_srli_si128(ma, 8));
        mb = _mm_add_epi16(mb, _mm_srli_si128(mb, 8));
        const __m128i r = _mm_srli_epi16(_mm_unpacklo_epi64(ma, mb), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + p), _mm_packus_epi16(r, r));
    }
#endif
    for (; p < n; ++p) {
        const int64_t Up = U + dU * p;
        const int k = int(Up >> 16);
        const uint32_t f = uint32_t((Up >> 8) & 0xff);
        out[p] = f ? lerpPixel(s[k], s[k + 1], f) : s[k];
    }
}

#ifdef QUIVER_LAYER_AVX2
__attribute__((target("avx2"))) void lerpLineAvx2(uint32_t* out, const uint32_t* a, const uint32_t* b, int n,
                                                  uint32_t f) {
    int k = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wb = _mm256_set1_epi16(short(f));
    const __m256i wa = _mm256_set1_epi16(short(256 - f));
    for (; k + 8 <= n; k += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), wa),
                                      _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), wb));
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), wa),
                                      _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), wb));
        lo = _mm256_srli_epi16(lo, 8);
        hi = _mm256_srli_epi16(hi, 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_packus_epi16(lo, hi));
    }
    lerpLineBase(out + k, a + k, b + k, n - k, f);
}

__attribute__((target("avx2"))) void blendConstantLineAvx2(uint32_t* d, int n, uint32_t c, uint32_t inv) {
    int k = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w = _mm256_set1_epi16(short(inv));
    const __m256i vc = _mm256_set1_epi32(int(c));
    for (; k + 8 <= n; k += 8) {
        const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + k));
        const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(vd, zero), w), 8);
        const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(vd, zero), w), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), vc));
    }
    blendConstantLineBase(d + k, n - k, c, inv);
}

// Four destination pixels a step: the two taps of each pixel interleaved
// byte by byte and weighted in 6 bits with one multiply-add.
__attribute__((target("avx2"))) void resampleLineAvx2(uint32_t* out, const uint32_t* s, int n, int64_t U,
                                                      int64_t dU) {
    int p = 0;
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2,
                                                6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 0, 1, 0, 1, 0, 1, 0, 1, 8,
                                            9, 8, 9, 8, 9, 8, 9);
    for (; p + 4 <= n; p += 4) {
        const int64_t U0 = U + dU * p, U1 = U0 + dU, U2 = U1 + dU, U3 = U2 + dU;
        auto pair = [&](int64_t Ua, int64_t Ub) {
            return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + (Ua >> 16))),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + (Ub >> 16))));
        };
        auto weight = [](int64_t Uw) {
            const int f = int((Uw >> 10) & 63);
            return (64 - f) | (f << 8);
        };
        const __m256i taps = _mm256_shuffle_epi8(_mm256_set_m128i(pair(U2, U3), pair(U0, U1)), interleave);
        const __m128i w4 = _mm_setr_epi32(weight(U0), weight(U1), weight(U2), weight(U3));
        const __m256i w = _mm256_shuffle_epi8(_mm256_cvtepu32_epi64(w4), spread);
        const __m256i r = _mm256_srli_epi16(_mm256_maddubs_epi16(taps, w), 6);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), _mm256_castsi256_si128(packed));
    }
    resampleLineBase(out + p, s, n - p, U + dU * p, dU);
}

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

void lerpLine(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t f) {
#ifdef QUIVER_LAYER_AVX2
    if (hasAvx2())
        return lerpLineAvx2(out, a, b, n, f);
#endif
    lerpLineBase(out, a, b, n, f);
}

void blendConstantLine(uint32_t* d, int n, uint32_t c, uint32_t inv) {
#ifdef QUIVER_LAYER_AVX2
    if (hasAvx2())
        return blendConstantLineAvx2(d, n, c, inv);
#endif
    blendConstantLineBase(d, n, c, inv);
}

void resampleLine(uint32_t* out, const uint32_t* s, int n, int64_t U, int64_t dU) {
#ifdef QUIVER_LAYER_AVX2
    if (hasAvx2())
        return resampleLineAvx2(out, s, n, U, dU);
#endif
    resampleLineBase(out, s, n, U, dU);
}

// What the fast path needs to know about a picture: per row and column
// whether all pixels are opaque and whether they are all equal, and the
// premultiplied copy when the picture has another format. Pictures are known
// by their cache key, which changes with every change of their pixels; the
// table forgets everything when it grows large.
struct PictureInfo {
    QImage converted;  // null when the picture is premultiplied ARGB32 already
    std::vector<uint8_t> rowOpaque, rowUniform, colOpaque, colUniform;
    // The picture with x and y exchanged, made when first needed.
    mutable QImage transposedImage;
    mutable std::shared_ptr<PictureInfo> transposedInfo;
};

QImage transposedPicture(const QImage& image) {
    QImage out(image.height(), image.width(), QImage::Format_ARGB32_Premultiplied);
    constexpr int block = 16;
    const int w = image.width(), h = image.height();
    for (int by = 0; by < h; by += block)
        for (int bx = 0; bx < w; bx += block)
            for (int y = by; y < std::min(by + block, h); ++y) {
                const uint32_t* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
                for (int x = bx; x < std::min(bx + block, w); ++x)
                    reinterpret_cast<uint32_t*>(out.scanLine(x))[y] = in[x];
            }
    return out;
}

// Bytes of pixels the table below holds in converted and transposed copies.
qint64 convertedBytes = 0;

std::shared_ptr<const PictureInfo> pictureInfo(const QImage& picture) {
    static std::unordered_map<qint64, std::shared_ptr<const PictureInfo>> cache;
    const qint64 key = picture.cacheKey();
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    if (cache.size() > 4096 || convertedBytes > (qint64(64) << 20)) {
        cache.clear();
        convertedBytes = 0;
    }
    auto info = std::make_shared<PictureInfo>();
    if (picture.format() != QImage::Format_ARGB32_Premultiplied) {
        info->converted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        convertedBytes += info->converted.sizeInBytes();
    }
    const QImage& image = info->converted.isNull() ? picture : info->converted;
    const int w = image.width(), h = image.height();
    info->rowOpaque.assign(h, 1);
    info->rowUniform.assign(h, 1);
    info->colOpaque.assign(w, 1);
    info->colUniform.assign(w, 1);
    const uint32_t* first = reinterpret_cast<const uint32_t*>(image.constScanLine(0));
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        const uint32_t p0 = row[0];
        bool opaque = true, uniform = true;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            if ((p >> 24) != 255) {
                opaque = false;
                info->colOpaque[x] = 0;
            }
            if (p != p0)
                uniform = false;
            if (p != first[x])
                info->colUniform[x] = 0;
        }
        info->rowOpaque[y] = opaque;
        info->rowUniform[y] = uniform;
    }
    cache.emplace(key, info);
    return info;
}

// ------------------------------------------------------------ fast path

// A map whose lines (rows, or columns when transposed) each come from one
// source line: along = (a u + b v + c) / W, line = (e v + f) / W, W = h v + i,
// with v the source line coordinate and u the position along it.
struct LineMap {
    double a, b, c, e, f, h, i;
};

template <bool Transposed>
void blitLines(const QImage& picture, const PictureInfo& pic, const LineMap& m, QImage* target, const QRect& clip,
               float opacity, bool smooth) {
    const QImage& src = pic.converted.isNull() ? picture : pic.converted;
    const int srcAlong = Transposed ? src.height() : src.width();
    const int srcLines = Transposed ? src.width() : src.height();
    if (srcAlong <= 0 || srcLines <= 0)
        return;
    const std::vector<uint8_t>& lineOpaque = Transposed ? pic.colOpaque : pic.rowOpaque;
    const std::vector<uint8_t>& lineUniform = Transposed ? pic.colUniform : pic.rowUniform;
    const uchar* srcBits = src.constBits();
    const qsizetype srcStride = src.bytesPerLine();
    auto srcPixel = [&](int along, int line) -> uint32_t {
        const int x = Transposed ? line : along;
        const int y = Transposed ? along : line;
        return reinterpret_cast<const uint32_t*>(srcBits + y * srcStride)[x];
    };

    uchar* dstBits = target->bits();
    const qsizetype dstStride = target->bytesPerLine();
    const int lineMin = Transposed ? clip.left() : clip.top();
    const int lineMax = Transposed ? clip.right() + 1 : clip.bottom() + 1;  // exclusive
    const int alongMin = Transposed ? clip.top() : clip.left();
    const int alongMax = Transposed ? clip.bottom() + 1 : clip.right() + 1;

    // Lines the picture covers.
    auto lineAt = [&](double v) { return (m.e * v + m.f) / (m.h * v + m.i); };
    const double y0 = lineAt(0.0), y1 = lineAt(double(srcLines));
    int first = int(std::ceil(std::min(y0, y1) - 0.5));
    int last = int(std::ceil(std::max(y0, y1) - 0.5));  // exclusive
    first = std::max(first, lineMin);
    last = std::min(last, lineMax);
    if (first >= last)
        return;

    const uint32_t op256 = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256.0f));
    std::vector<uint32_t> lineBuffer(size_t(srcAlong) + 1);
    std::vector<uint32_t> sampleBuffer(size_t(Transposed ? target->height() : target->width()) + 1);

    for (int line = first; line < last; ++line) {
        const double yc = line + 0.5;
        const double den = yc * m.h - m.e;
        if (std::abs(den) < 1e-12)
            continue;
        const double v = (m.f - yc * m.i) / den;
        const double W = m.h * v + m.i;
        if (!(W > 0.0) || !(v >= 0.0) || !(v < srcLines))
            continue;
        const double xa = (m.b * v + m.c) / W;
        const double xb = (m.a * srcAlong + m.b * v + m.c) / W;
        int p0 = int(std::ceil(std::min(xa, xb) - 0.5));
        int p1 = int(std::ceil(std::max(xa, xb) - 0.5));
        p0 = std::max(p0, alongMin);
        p1 = std::min(p1, alongMax);
        if (p0 >= p1)
            continue;

        // The source line, blended from its two neighbours when smooth.
        int r0, r1 = -1;
        uint32_t fv = 0;
        if (smooth) {
            const double vs = v - 0.5;
            const double fl = std::floor(vs);
            fv = uint32_t(std::lround((vs - fl) * 256.0));
            r0 = std::clamp(int(fl), 0, srcLines - 1);
            r1 = std::clamp(int(fl) + 1, 0, srcLines - 1);
            if (fv >= 256) {
                r0 = r1;
                fv = 0;
            }
            if (fv == 0 || r0 == r1)
                r1 = -1;
        } else {
            r0 = std::clamp(int(std::floor(v)), 0, srcLines - 1);
        }
        const bool opaque = lineOpaque[r0] && (r1 < 0 || lineOpaque[r1]);
        const bool uniform = lineUniform[r0] && (r1 < 0 || lineUniform[r1]);

        // Position along the source line at the first pixel, and its step.
        const double du = W / m.a;
        const double u0 = ((p0 + 0.5) * W - m.b * v - m.c) / m.a;

        uchar* lineStart = Transposed ? dstBits + qsizetype(line) * 4 : dstBits + qsizetype(line) * dstStride;
        const qsizetype step = Transposed ? dstStride : 4;
        auto dstAt = [&](int p) { return reinterpret_cast<uint32_t*>(lineStart + qsizetype(p) * step); };

        if (uniform) {
            uint32_t c = srcPixel(0, r0);
            if (r1 >= 0)
                c = lerpPixel(c, srcPixel(0, r1), fv);
            if (op256 < 256)
                c = byteMul(c, op256);
            if ((c >> 24) == 255) {
                if (!Transposed)
                    std::fill(dstAt(p0), dstAt(p0) + (p1 - p0), c);
                else
                    for (int p = p0; p < p1; ++p)
                        *dstAt(p) = c;
            } else if (c != 0) {
                const uint32_t inv = 256 - (c >> 24) - ((c >> 24) >> 7);
                if (!Transposed) {
                    blendConstantLine(dstAt(p0), p1 - p0, c, inv);
                } else {
                    for (int p = p0; p < p1; ++p) {
                        uint32_t* d = dstAt(p);
                        *d = c + byteMul(*d, inv);
                    }
                }
            }
            continue;
        }

        // Make the source line contiguous when it is not already.
        const uint32_t* s;
        if (!Transposed && r1 < 0) {
            s = reinterpret_cast<const uint32_t*>(srcBits + qsizetype(r0) * srcStride);
        } else {
            // Only the span the destination pixels read.
            const double ua = u0, ub = u0 + du * (p1 - p0 - 1);
            const int k0 = std::clamp(int(std::floor(std::min(ua, ub) - 1.0)), 0, srcAlong - 1);
            const int k1 = std::clamp(int(std::ceil(std::max(ua, ub) + 1.0)), 0, srcAlong - 1);
            uint32_t* buf = lineBuffer.data();
            if (r1 < 0) {
                for (int k = k0; k <= k1; ++k)
                    buf[k] = srcPixel(k, r0);
            } else if (!Transposed) {
                const uint32_t* a = reinterpret_cast<const uint32_t*>(srcBits + qsizetype(r0) * srcStride);
                const uint32_t* b = reinterpret_cast<const uint32_t*>(srcBits + qsizetype(r1) * srcStride);
                lerpLine(buf + k0, a + k0, b + k0, k1 - k0 + 1, fv);
            } else {
                for (int k = k0; k <= k1; ++k)
                    buf[k] = lerpPixel(srcPixel(k, r0), srcPixel(k, r1), fv);
            }
            s = buf;
        }

        const bool write = opaque && op256 >= 256;
        auto put = [&](uint32_t* d, uint32_t px) {
            if (write) {
                *d = px;
            } else if (px != 0) {
                if (op256 < 256)
                    px = byteMul(px, op256);
                *d = sourceOver(px, *d);
            }
        };

        const int last = srcAlong - 1;
        if (smooth) {
            // Fixed point 16.16 of (u - 0.5), the sample position between
            // pixel centres.
            const double us = u0 - 0.5;
            int64_t U = int64_t(std::llround(us * 65536.0));
            const int64_t dU = int64_t(std::llround(du * 65536.0));
            if (dU == 65536 && (U & 0xffff) == 0 && !Transposed && write) {
                // Pixel for pixel: a copy.
                int p = p0;
                int k = int(U >> 16);
                while (p < p1 && k < 0) {
                    *dstAt(p++) = s[0];
                    ++k;
                }
                const int n = std::min(p1 - p, srcAlong - k);
                if (n > 0) {
                    std::memcpy(dstAt(p), s + k, size_t(n) * 4);
                    p += n;
                    k += n;
                }
                while (p < p1)
                    *dstAt(p++) = s[last];
                continue;
            }
            // The run whose two taps both lie inside the line goes through
            // the vector kernel; the ends clamp.
            int p = p0;
            auto clampedAt = [&](int64_t Up) -> uint32_t {
                const int k = int(Up >> 16);
                if (k < 0)
                    return s[0];
                if (k >= last)
                    return s[last];
                const uint32_t fu = uint32_t((Up >> 8) & 0xff);
                return fu ? lerpPixel(s[k], s[k + 1], fu) : s[k];
            };
            auto inside = [&](int64_t Up) { return Up >= 0 && (Up >> 16) < last; };
            while (p < p1 && !inside(U)) {
                put(dstAt(p++), clampedAt(U));
                U += dU;
            }
            int q = p;
            {
                // Largest run from p whose positions all stay inside (the
                // positions move monotonically).
                int lo = 0, hi = p1 - p;
                while (lo < hi) {
                    const int mid = (lo + hi + 1) / 2;
                    if (inside(U + dU * (mid - 1)))
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                q = p + lo;
            }
            if (q > p) {
                if (!Transposed && write) {
                    resampleLine(dstAt(p), s, q - p, U, dU);
                } else {
                    uint32_t* tmp = sampleBuffer.data();
                    resampleLine(tmp, s, q - p, U, dU);
                    for (int i = 0; i < q - p; ++i)
                        put(dstAt(p + i), tmp[i]);
                }
                U += dU * (q - p);
                p = q;
            }
            while (p < p1) {
                put(dstAt(p++), clampedAt(U));
                U += dU;
            }
        } else {
            int64_t U = int64_t(std::llround(u0 * 65536.0));
            const int64_t dU = int64_t(std::llround(du * 65536.0));
            for (int p = p0; p < p1; ++p, U += dU) {
                const int k = std::clamp(int(U >> 16), 0, last);
                put(dstAt(p), s[k]);
            }
        }
    }
}

// Tries the fast path for a picture drawn through the map H (picture pixels
// to target pixels). Answers false when the map does not have the form.
bool fastDrawPicture(const QImage& picture, const QTransform& H, QImage* target, const QRect& clip, float opacity,
                     bool smooth) {
    if (target->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const double scaleRef = std::max({std::abs(H.m11()), std::abs(H.m12()), std::abs(H.m21()), std::abs(H.m22()), 1e-9});
    const double wRef = std::max(std::abs(H.m33()), 1e-12);
    const bool rows = std::abs(H.m12()) <= 1e-7 * scaleRef && std::abs(H.m13()) <= 1e-9 * wRef;
    const bool cols = !rows && std::abs(H.m21()) <= 1e-7 * scaleRef && std::abs(H.m23()) <= 1e-9 * wRef;
    // Destination rows that each come from one source column.
    const bool swappedRows = !rows && std::abs(H.m22()) <= 1e-7 * scaleRef && std::abs(H.m23()) <= 1e-9 * wRef;
    if (!rows && !cols && !swappedRows)
        return false;
    auto info = pictureInfo(picture);
    if (swappedRows && !cols) {
        // Destination rows come from source columns: copy rows of the
        // transposed picture.
        const QImage& source = info->converted.isNull() ? picture : info->converted;
        if (info->transposedImage.isNull()) {
            info->transposedImage = transposedPicture(source);
            convertedBytes += info->transposedImage.sizeInBytes();
            auto t = std::make_shared<PictureInfo>();
            t->rowOpaque = info->colOpaque;
            t->rowUniform = info->colUniform;
            t->colOpaque = info->rowOpaque;
            t->colUniform = info->rowUniform;
            info->transposedInfo = t;
        }
        const LineMap m{H.m21(), H.m11(), H.m31(), H.m12(), H.m32(), H.m13(), H.m33()};
        if (std::abs(m.a) < 1e-12 || std::abs(m.e) < 1e-12)
            return true;
        blitLines<false>(info->transposedImage, *info->transposedInfo, m, target, clip, opacity, smooth);
        return true;
    }
    if (rows) {
        const LineMap m{H.m11(), H.m21(), H.m31(), H.m22(), H.m32(), H.m23(), H.m33()};
        if (std::abs(m.a) < 1e-12 || std::abs(m.e) < 1e-12)
            return true;  // seen edge-on: nothing to draw
        blitLines<false>(picture, *info, m, target, clip, opacity, smooth);
    } else {
        const LineMap m{H.m22(), H.m12(), H.m32(), H.m11(), H.m31(), H.m13(), H.m33()};
        if (std::abs(m.a) < 1e-12 || std::abs(m.e) < 1e-12)
            return true;
        blitLines<true>(picture, *info, m, target, clip, opacity, smooth);
    }
    return true;
}

// ------------------------------------------------------------ traversal

struct Canvas {
    QImage* image = nullptr;
    QPainter* painter = nullptr;
    QRect clip;  // device pixels
    RenderOptions options;
};

void applyClip(const Canvas& canvas) {
    canvas.painter->resetTransform();
    if (canvas.clip == canvas.image->rect())
        canvas.painter->setClipping(false);
    else
        canvas.painter->setClipRect(canvas.clip);
}

QRectF gravityRect(const Layer* layer, const QSize& pixels) {
    const QRectF b = layer->bounds();
    const double s = layer->contentsScale();
    const double w = pixels.width() / s, h = pixels.height() / s;
    auto at = [&](double x, double y) { return QRectF(x, y, w, h); };
    const double cx = b.x() + (b.width() - w) / 2, cy = b.y() + (b.height() - h) / 2;
    switch (layer->contentsGravity()) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (w <= 0 || h <= 0)
            return b;
        const double fx = b.width() / w, fy = b.height() / h;
        const double f = layer->contentsGravity() == ContentsGravity::ResizeAspect ? std::min(fx, fy) : std::max(fx, fy);
        return QRectF(b.x() + (b.width() - w * f) / 2, b.y() + (b.height() - h * f) / 2, w * f, h * f);
    }
    case ContentsGravity::Center:
        return at(cx, cy);
    case ContentsGravity::Top:
        return at(cx, b.bottom() - h);
    case ContentsGravity::Bottom:
        return at(cx, b.top());
    case ContentsGravity::Left:
        return at(b.left(), cy);
    case ContentsGravity::Right:
        return at(b.right() - w, cy);
    case ContentsGravity::TopLeft:
        return at(b.left(), b.bottom() - h);
    case ContentsGravity::TopRight:
        return at(b.right() - w, b.bottom() - h);
    case ContentsGravity::BottomLeft:
        return at(b.left(), b.top());
    case ContentsGravity::BottomRight:
        return at(b.right() - w, b.top());
    }
    return b;
}

// The map from picture pixels onto the rectangle of the layer's space: the
// first row at the top as the layer shows on screen.
QTransform pictureToLayer(const QSize& pixels, const QRectF& r, bool flippedSpace) {
    const double sx = r.width() / pixels.width(), sy = r.height() / pixels.height();
    if (flippedSpace)
        return QTransform(sx, 0, 0, sy, r.x(), r.y());
    return QTransform(sx, 0, 0, -sy, r.x(), r.y() + r.height());
}

bool inFrontOfViewer(const QTransform& H, const QSizeF& size) {
    const double xs[2] = {0.0, size.width()}, ys[2] = {0.0, size.height()};
    for (double x : xs)
        for (double y : ys)
            if (!(H.m13() * x + H.m23() * y + H.m33() > 1e-9))
                return false;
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
    if (picture.isNull() || opacity <= 0.0f || canvas.clip.isEmpty())
        return;
    const QTransform H = snapped(mapping);
    if (!inFrontOfViewer(H, picture.size()))
        return;
    if (canvas.options.fastPath &&
        fastDrawPicture(picture, H, canvas.image, canvas.clip, opacity, canvas.options.smoothSampling))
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
    if (layer->isTransformLayer())
        return;
    const QTransform local = LayerRenderer::planeTransform(D);
    const QColor bg = layer->backgroundColor();
    const QRectF b = layer->bounds();
    if (bg.alpha() > 0 && b.width() > 0 && b.height() > 0) {
        // One picture per colour, so the fast path knows it from before.
        static QHash<QRgb, QImage> solids;
        QImage& solid = solids[bg.rgba()];
        if (solid.isNull()) {
            solid = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            solid.fill(bg);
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

// Three box passes each way approximate a Gaussian blur of alpha values
// (0 to 255); values beyond the edges count as 0. Both directions walk rows in
// memory order, in integers.
void boxBlurAlpha(std::vector<int32_t>& a, int w, int h, int radius) {
    if (radius <= 0 || w <= 0 || h <= 0)
        return;
    const int64_t mul = (int64_t(1) << 24) / (2 * radius + 1);
    auto divide = [mul](int32_t sum) { return int32_t((sum * mul + (int64_t(1) << 23)) >> 24); };
    std::vector<int32_t> out(a.size());
    std::vector<int32_t> sums(static_cast<size_t>(w));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            const int32_t* row = a.data() + size_t(y) * w;
            int32_t* dst = out.data() + size_t(y) * w;
            int32_t sum = 0;
            for (int x = 0; x <= radius && x < w; ++x)
                sum += row[x];
            for (int x = 0; x < w; ++x) {
                dst[x] = divide(sum);
                const int add = x + radius + 1, sub = x - radius;
                if (add < w)
                    sum += row[add];
                if (sub >= 0)
                    sum -= row[sub];
            }
        }
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = 0; y <= radius && y < h; ++y) {
            const int32_t* row = out.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x)
                sums[x] += row[x];
        }
        for (int y = 0; y < h; ++y) {
            int32_t* dst = a.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x)
                dst[x] = divide(sums[x]);
            const int add = y + radius + 1, sub = y - radius;
            if (add < h) {
                const int32_t* row = out.data() + size_t(add) * w;
                for (int x = 0; x < w; ++x)
                    sums[x] += row[x];
            }
            if (sub >= 0) {
                const int32_t* row = out.data() + size_t(sub) * w;
                for (int x = 0; x < w; ++x)
                    sums[x] -= row[x];
            }
        }
    }
}

// A premultiplied shadow pixel of the colour at alpha a (0 to 255) times k.
inline uint32_t shadowPixel(const QColor& c, int32_t a, float k) {
    const int alpha = std::clamp(int(std::lround(float(a) * k)), 0, 255);
    return qPremultiply(qRgba(c.red(), c.green(), c.blue(), alpha));
}

void drawTree(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float inherited);
void drawContentAndSublayers(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float opacity);

void drawFastShadow(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float opacity) {
    constexpr int f = 4;
    const QSize full = canvas.image->size();
    const QSize small((full.width() + f - 1) / f, (full.height() + f - 1) / f);
    QImage content(small, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    {
        QPainter p(&content);
        const QRect clip(canvas.clip.left() / f, canvas.clip.top() / f, (canvas.clip.width() + f - 1) / f + 1,
                         (canvas.clip.height() + f - 1) / f + 1);
        Canvas sub{&content, &p, clip.intersected(content.rect()), canvas.options};
        applyClip(sub);
        QMatrix4x4 down;
        down.scale(1.0f / f, 1.0f / f);
        drawContentAndSublayers(sub, layer, down * D, flippedSpace, 1.0f);
    }
    const int w = small.width(), h = small.height();
    std::vector<int32_t> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(content.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = int32_t(row[x] >> 24);
    }
    const QTransform T = LayerRenderer::planeTransform(D);
    const QPointF o = T.map(QPointF(0, 0));
    const QSizeF so = layer->shadowOffset();
    const QPointF d = T.map(QPointF(so.width(), so.height())) - o;
    const double unit = std::sqrt(std::abs(T.m11() * T.m22() - T.m12() * T.m21()));
    boxBlurAlpha(alpha, w, h, int(std::lround(layer->shadowRadius() * unit / 2.0 / f)));
    // Shadow pixel (x, y) lands on device (x f + dx, y f + dy); it is hidden
    // where the content around that place is opaque.
    const int ox = int(std::lround(d.x() / f)), oy = int(std::lround(d.y() / f));
    std::vector<uint8_t> opaque(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(content.constScanLine(y));
        for (int x = 0; x < w; ++x)
            opaque[size_t(y) * w + x] = (row[x] >> 24) == 255;
    }
    auto covered = [&](int x, int y) {
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const int cx = x + ox + i, cy = y + oy + j;
                if (cx < 0 || cy < 0 || cx >= w || cy >= h || !opaque[size_t(cy) * w + cx])
                    return false;
            }
        return true;
    };
    // Under see-through content the whole shadow shows.
    const bool opaqueContent = opacity >= 1.0f;
    QImage shadow(small, QImage::Format_ARGB32_Premultiplied);
    const QColor c = layer->shadowColor();
    const float k = layer->shadowOpacity() * float(c.alphaF());
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int32_t a = alpha[size_t(y) * w + x];
            row[x] = (a <= 0 || (opaqueContent && covered(x, y))) ? 0u : shadowPixel(c, a, k);
        }
    }
    // Drawn in tiles, leaving out the empty ones (under the content the
    // shadow is mostly cut away). Each tile reaches one pixel into its
    // neighbours so that sampling across the seams stays smooth.
    constexpr int tile = 16;
    for (int ty = 0; ty < h; ty += tile) {
        for (int tx = 0; tx < w; tx += tile) {
            const QRect inner(tx, ty, std::min(tile, w - tx), std::min(tile, h - ty));
            bool empty = true;
            for (int y = inner.top(); y <= inner.bottom() && empty; ++y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(shadow.constScanLine(y));
                for (int x = inner.left(); x <= inner.right(); ++x)
                    if (row[x]) {
                        empty = false;
                        break;
                    }
            }
            if (empty)
                continue;
            const QRect outer = inner.adjusted(-1, -1, 1, 1).intersected(shadow.rect());
            const QImage piece = shadow.copy(outer);
            // Only the inner part is drawn: clip to it on the device.
            Canvas part = canvas;
            const QRect device(int(std::lround(inner.left() * f + d.x())), int(std::lround(inner.top() * f + d.y())),
                               inner.width() * f, inner.height() * f);
            part.clip = canvas.clip.intersected(device);
            if (part.clip.isEmpty())
                continue;
            applyClip(part);
            drawPicture(part, piece, QTransform(f, 0, 0, f, outer.left() * f + d.x(), outer.top() * f + d.y()),
                        opacity);
        }
    }
    applyClip(canvas);
}

void drawContentAndSublayers(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float opacity) {
    drawOwn(canvas, layer, D, flippedSpace, opacity);
    if (layer->sublayers().empty())
        return;
    QMatrix4x4 base = D;
    if (!layer->isTransformLayer())
        base = base * flattening();
    base = base * LayerRenderer::sublayerSpace(layer);
    const bool childFlipped = flippedSpace ^ layer->isGeometryFlipped();
    // Copy: drawing may not change the tree, but keep the list stable anyway.
    const auto subs = layer->sublayers();
    for (const auto& sub : subs)
        drawTree(canvas, sub.get(), base * LayerRenderer::localMatrix(sub.get()), childFlipped, opacity);
}

void drawTree(Canvas& canvas, Layer* layer, const QMatrix4x4& D, bool flippedSpace, float inherited) {
    layer->displayIfNeeded();
    if (layer->isHidden())
        return;
    const float opacity = inherited * layer->opacity();
    if (opacity <= 0.0f)
        return;

    Layer* mask = layer->mask();
    if (mask)
        mask->displayIfNeeded();
    const QRect savedClip = canvas.clip;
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
            if (maskAsClip)
                applyClip(canvas);
            drawFastShadow(canvas, layer, D, flippedSpace, opacity);
            drawContentAndSublayers(canvas, layer, D, flippedSpace, opacity);
        }
        canvas.clip = savedClip;
        applyClip(canvas);
        return;
    }

    if (!group) {
        if (!canvas.clip.isEmpty()) {
            if (maskAsClip)
                applyClip(canvas);
            drawContentAndSublayers(canvas, layer, D, flippedSpace, opacity);
        }
        if (maskAsClip) {
            canvas.clip = savedClip;
            applyClip(canvas);
        }
        return;
    }

    // Drawn apart: the subtree at full strength, then masked, shadowed and
    // laid on the canvas at the layer's opacity.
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
            for (int x = 0; x < w; ++x)
                alpha[size_t(y) * w + x] = int32_t(row[x] >> 24);
        }
        // Three box passes of radius r approximate a Gaussian of about the
        // shadow radius.
        boxBlurAlpha(alpha, w, h, int(std::lround(layer->shadowRadius() * unit / 2.0)));
        QImage s(off.size(), QImage::Format_ARGB32_Premultiplied);
        const QColor c = layer->shadowColor();
        const float k = layer->shadowOpacity() * float(c.alphaF());
        for (int y = 0; y < h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(s.scanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] = shadowPixel(c, alpha[size_t(y) * w + x], k);
        }
        cp->setOpacity(opacity);
        cp->drawImage(d, s);
    }
    cp->setOpacity(opacity);
    cp->drawImage(0, 0, off);
    canvas.clip = savedClip;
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
        if (l == root)
            break;
    }
    if (!root || chain.back() != root)
        return QMatrix4x4();
    QMatrix4x4 D = rootBase(root, scale);
    for (size_t i = chain.size() - 1; i > 0; --i) {
        const Layer* parent = chain[i];
        const Layer* child = chain[i - 1];
        if (parent->mask() == child) {
            D = D * localMatrix(child);
            continue;
        }
        if (!parent->isTransformLayer())
            D = D * flattening();
        D = D * sublayerSpace(parent) * localMatrix(child);
    }
    return D;
}

QTransform LayerRenderer::deviceTransform(const Layer* layer, const Layer* root, double scale) {
    return planeTransform(deviceMatrix(layer, root, scale));
}

void LayerRenderer::renderInto(QImage* target, Layer* root, double scale, const RenderOptions& options) {
    if (!target || target->isNull() || !root)
        return;
    if (target->format() != QImage::Format_ARGB32_Premultiplied)
        *target = target->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!options.transposed || !options.fastPath) {
        target->fill(Qt::transparent);
        QPainter painter(target);
        Canvas canvas{target, &painter, target->rect(), options};
        drawTree(canvas, root, rootBase(root, scale), false, 1.0f);
        return;
    }
    // Drawn with x and y exchanged, so that layers turned about the y axis
    // are copied row by row, then turned back in square blocks.
    static QImage swapped;
    if (swapped.width() != target->height() || swapped.height() != target->width())
        swapped = QImage(target->height(), target->width(), QImage::Format_ARGB32_Premultiplied);
    swapped.fill(Qt::transparent);
    {
        QPainter painter(&swapped);
        Canvas canvas{&swapped, &painter, swapped.rect(), options};
        QMatrix4x4 exchange(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        drawTree(canvas, root, exchange * rootBase(root, scale), false, 1.0f);
    }
    constexpr int block = 16;
    const int w = target->width(), h = target->height();
    const qsizetype inStride = swapped.bytesPerLine() / 4, outStride = target->bytesPerLine() / 4;
    const uint32_t* in = reinterpret_cast<const uint32_t*>(swapped.constBits());
    uint32_t* out = reinterpret_cast<uint32_t*>(target->bits());
    for (int by = 0; by < h; by += block)
        for (int bx = 0; bx < w; bx += block)
            for (int y = by; y < std::min(by + block, h); ++y)
                for (int x = bx; x < std::min(bx + block, w); ++x)
                    out[y * outStride + x] = in[x * inStride + y];
}

QImage LayerRenderer::renderToImage(Layer* root, const QSize& pixelSize, double scale, const RenderOptions& options) {
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    renderInto(&image, root, scale, options);
    return image;
}

void LayerRenderer::render(QPainter* painter, Layer* root, const RenderOptions& options) {
    if (!painter || !root || !painter->device())
        return;
    const double dpr = painter->device()->devicePixelRatioF();
    const QSizeF size = root->bounds().size();
    const QSize px(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    if (px.isEmpty())
        return;
    QImage image = renderToImage(root, px, dpr, options);
    image.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF(0, 0), image);
}

} // namespace platform
