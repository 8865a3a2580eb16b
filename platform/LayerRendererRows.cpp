#include "platform/LayerRendererRows.h"
#include "platform/LayerRendererKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::layerrender {

namespace {

// A map whose lines (rows, or columns when transposed) each come from one
// source line: along = (a u + b v + c) / W, line = (e v + f) / W, W = h v + i,
// with v the source line coordinate and u the position along it.
struct LineMap {
    double a, b, c, e, f, h, i;
};

template <bool Transposed>
void blitLines(const QImage& picture, const PictureInfo& pic, const LineMap& m, QImage* target, const QRect& clip,
               float opacity, bool smooth, bool coverage) {
    const QImage& src = pic.converted.isNull() ? picture : pic.converted;
    const int srcAlong = Transposed ? src.height() : src.width();
    const int srcLines = Transposed ? src.width() : src.height();
    if (srcAlong <= 0 || srcLines <= 0) return;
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
    const int lineMax = Transposed ? clip.right() + 1 : clip.bottom() + 1; // exclusive
    const int alongMin = Transposed ? clip.top() : clip.left();
    const int alongMax = Transposed ? clip.bottom() + 1 : clip.right() + 1;

    // Lines the picture covers.
    auto lineAt = [&](double v) { return (m.e * v + m.f) / (m.h * v + m.i); };
    const double y0 = lineAt(0.0), y1 = lineAt(double(srcLines));
    int first = int(std::ceil(std::min(y0, y1) - 0.5));
    int last = int(std::ceil(std::max(y0, y1) - 0.5)); // exclusive
    first = std::max(first, lineMin);
    last = std::min(last, lineMax);
    if (first >= last) return;

    const uint32_t op256 = uint32_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256.0f));
    std::vector<uint32_t> lineBuffer(size_t(srcAlong) + 1);
    std::vector<uint32_t> sampleBuffer(size_t(Transposed ? target->height() : target->width()) + 1);

    for (int line = first; line < last; ++line) {
        const double yc = line + 0.5;
        const double den = yc * m.h - m.e;
        if (std::abs(den) < 1e-12) continue;
        const double v = (m.f - yc * m.i) / den;
        const double W = m.h * v + m.i;
        if (!(W > 0.0) || !(v >= 0.0) || !(v < srcLines)) continue;
        const double xa = (m.b * v + m.c) / W;
        const double xb = (m.a * srcAlong + m.b * v + m.c) / W;
        int p0 = int(std::ceil(std::min(xa, xb) - 0.5));
        int p1 = int(std::ceil(std::max(xa, xb) - 0.5));
        p0 = std::max(p0, alongMin);
        p1 = std::min(p1, alongMax);
        if (p0 >= p1) continue;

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
            if (fv == 0 || r0 == r1) r1 = -1;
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

        if (coverage && opaque && op256 >= 256) {
            // Only what is covered counts: an opaque line covers its span.
            if (!Transposed) std::fill(dstAt(p0), dstAt(p0) + (p1 - p0), 0xff000000u);
            else
                for (int p = p0; p < p1; ++p) *dstAt(p) = 0xff000000u;
            continue;
        }
        if (uniform) {
            uint32_t c = srcPixel(0, r0);
            if (r1 >= 0) c = lerpPixel(c, srcPixel(0, r1), fv);
            if (op256 < 256) c = byteMul(c, op256);
            if ((c >> 24) == 255) {
                if (!Transposed) std::fill(dstAt(p0), dstAt(p0) + (p1 - p0), c);
                else
                    for (int p = p0; p < p1; ++p) *dstAt(p) = c;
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

        // The source line: rows are read in place (two of them blended as
        // they are sampled); columns are copied into a line first.
        const uint32_t* s;
        const uint32_t* s1 = nullptr; // the second row blended in, weight fv
        if (!Transposed) {
            s = reinterpret_cast<const uint32_t*>(srcBits + qsizetype(r0) * srcStride);
            if (r1 >= 0) s1 = reinterpret_cast<const uint32_t*>(srcBits + qsizetype(r1) * srcStride);
        } else {
            // Only the span the destination pixels read.
            const double ua = u0, ub = u0 + du * (p1 - p0 - 1);
            const int k0 = std::clamp(int(std::floor(std::min(ua, ub) - 1.0)), 0, srcAlong - 1);
            const int k1 = std::clamp(int(std::ceil(std::max(ua, ub) + 1.0)), 0, srcAlong - 1);
            uint32_t* buf = lineBuffer.data();
            if (r1 < 0) {
                for (int k = k0; k <= k1; ++k) buf[k] = srcPixel(k, r0);
            } else {
                for (int k = k0; k <= k1; ++k) buf[k] = lerpPixel(srcPixel(k, r0), srcPixel(k, r1), fv);
            }
            s = buf;
        }
        auto texel = [&](int k) { return s1 ? lerpPixel(s[k], s1[k], fv) : s[k]; };

        const bool write = opaque && op256 >= 256;
        auto put = [&](uint32_t* d, uint32_t px) {
            if (write) {
                *d = px;
            } else if (px != 0) {
                if (op256 < 256) px = byteMul(px, op256);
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
                    *dstAt(p++) = texel(0);
                    ++k;
                }
                const int n = std::min(p1 - p, srcAlong - k);
                if (n > 0) {
                    if (s1) lerpLine(dstAt(p), s + k, s1 + k, n, fv);
                    else std::memcpy(dstAt(p), s + k, size_t(n) * 4);
                    p += n;
                    k += n;
                }
                while (p < p1) *dstAt(p++) = texel(last);
                continue;
            }
            // The run whose two taps both lie inside the line goes through
            // the vector kernel; the ends clamp.
            int p = p0;
            auto clampedAt = [&](int64_t Up) -> uint32_t {
                const int k = int(Up >> 16);
                if (k < 0) return texel(0);
                if (k >= last) return texel(last);
                const uint32_t fu = uint32_t((Up >> 8) & 0xff);
                return fu ? lerpPixel(texel(k), texel(k + 1), fu) : texel(k);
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
                    if (inside(U + dU * (mid - 1))) lo = mid;
                    else hi = mid - 1;
                }
                q = p + lo;
            }
            if (q > p) {
                if (!Transposed && write) {
                    resampleLines(dstAt(p), s, s1, fv, q - p, U, dU);
                } else {
                    uint32_t* tmp = sampleBuffer.data();
                    resampleLines(tmp, s, s1, fv, q - p, U, dU);
                    for (int i = 0; i < q - p; ++i) put(dstAt(p + i), tmp[i]);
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
                put(dstAt(p), texel(k));
            }
        }
    }
}

} // namespace

// Tries the fast path for a picture drawn through the map H (picture pixels
// to target pixels). Answers false when the map does not have the form.
bool fastDrawPicture(const QImage& picture, const QTransform& H, QImage* target, const QRect& clip, float opacity,
                     bool smooth, bool coverage) {
    if (target->format() != QImage::Format_ARGB32_Premultiplied) return false;
    const double scaleRef = std::max(
        {std::abs(H.m11()), std::abs(H.m12()), std::abs(H.m21()), std::abs(H.m22()), 1e-9});
    const double wRef = std::max(std::abs(H.m33()), 1e-12);
    const bool rows = std::abs(H.m12()) <= 1e-7 * scaleRef && std::abs(H.m13()) <= 1e-9 * wRef;
    const bool cols = !rows && std::abs(H.m21()) <= 1e-7 * scaleRef && std::abs(H.m23()) <= 1e-9 * wRef;
    // Destination rows that each come from one source column.
    const bool swappedRows = !rows && std::abs(H.m22()) <= 1e-7 * scaleRef && std::abs(H.m23()) <= 1e-9 * wRef;
    if (!rows && !cols && !swappedRows) return false;
    auto info = pictureInfo(picture);
    if (swappedRows && !cols) {
        // Destination rows come from source columns: copy rows of the
        // transposed picture.
        makeTransposed(picture, *info);
        const LineMap m{H.m21(), H.m11(), H.m31(), H.m12(), H.m32(), H.m13(), H.m33()};
        if (std::abs(m.a) < 1e-12 || std::abs(m.e) < 1e-12) return true;
        blitLines<false>(info->transposedImage, *info->transposedInfo, m, target, clip, opacity, smooth, coverage);
        return true;
    }
    if (rows) {
        const LineMap m{H.m11(), H.m21(), H.m31(), H.m22(), H.m32(), H.m23(), H.m33()};
        if (std::abs(m.a) < 1e-12 || std::abs(m.e) < 1e-12) return true; // seen edge-on: nothing to draw
        blitLines<false>(picture, *info, m, target, clip, opacity, smooth, coverage);
    } else {
        const LineMap m{H.m22(), H.m12(), H.m32(), H.m11(), H.m31(), H.m13(), H.m33()};
        if (std::abs(m.a) < 1e-12 || std::abs(m.e) < 1e-12) return true;
        blitLines<true>(picture, *info, m, target, clip, opacity, smooth, coverage);
    }
    return true;
}

} // namespace platform::layerrender
