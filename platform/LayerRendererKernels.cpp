/*
 * Blends, resamples and transposes premultiplied 32-bit pixels, blurs alpha values, and remembers
 * facts about pictures that let rows and columns be drawn more cheaply. Where AVX2 is compiled in,
 * the lerp, constant-blend, resample and transpose entry points ask the processor once and take
 * the wide form, which hands what is left over to the plain form (SSE2 with a scalar tail). Sample
 * positions are 64-bit integers with 16 fractional bits: U >> 16 is the left source pixel, and the
 * bits below it weigh the right one. The picture table and the transposed copies added to its
 * entries later share one mutex and one byte count. A caller takes a picture's entry from
 * pictureInfo first and hands that same entry to makeTransposed when it needs the turned copy.
 */
#include "platform/LayerRendererKernels.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform::layerrender {

// The plain form of transposePixels.
void transposePixelsBase(const uint32_t* in, qsizetype inStride, uint32_t* out, qsizetype outStride, int w, int h);

// The two-line form without the vector path: the span the samples read is
// blended into a line first.
void resampleLinesBase(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t f, int n, int64_t U, int64_t dU);

namespace {

// out[k] = lerp(a[k], b[k], f) for k in [0, n).
void lerpLineBase(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t f) {
    // f must lie in 0 to 256. The two weights then add up to 256, so a channel's sum is at most
    // 255 x 256 = 65280 and fits an unsigned 16-bit lane. Example: 200 and 100 with f = 64 give
    // (200 x 192 + 100 x 64) >> 8 = 175.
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
    for (; k < n; ++k) out[k] = lerpPixel(a[k], b[k], f);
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
    // The tail adds whole 32-bit pixels, so a channel passing 255 would carry into its neighbour.
    // A premultiplied c with alpha a and inv = 256 - a - a / 128 keeps the sum in range: for a =
    // 128, inv is 127 and the brightest destination adds 255 x 127 >> 8 = 126, giving 254.
    for (; k < n; ++k) d[k] = c + byteMul(d[k], inv);
}

// out[p] = the source line sampled linearly at (U + p dU) / 65536 for p in
// [0, n); every sample position must lie in [0, last) so both taps exist.
void resampleLineBase(uint32_t* out, const uint32_t* s, int n, int64_t U, int64_t dU) {
    // Example: U = 98304 (1.5) and dU = 32768 (0.5) give first the even mix of s[1] and s[2], then
    // s[2] itself. Positions are computed from p each time rather than accumulated, so a tail
    // continues exactly where the vector loop stopped.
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
    // One 8-byte load fetches both neighbours, so s[k + 1] is read even when its weight is zero.
    // This is why the position before the last pixel is the furthest a sample may start from.
    auto taps = [&](int64_t Up) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + (Up >> 16))), zero);
    };
    for (; p + 2 <= n; p += 2) {
        const int64_t U0 = U + dU * p, U1 = U0 + dU;
        __m128i ma = _mm_mullo_epi16(taps(U0), weights(U0));
        __m128i mb = _mm_mullo_epi16(taps(U1), weights(U1));
        // The upper half holds the right tap already weighted; shifting it down and adding folds
        // it onto the left tap, leaving one pixel's four channels in the lower half.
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
    // Unpacking and packing both work inside each 128-bit half, so the pixels come out in their
    // original order and no permute is needed. The plain form finishes the last zero to seven
    // pixels with the same weights.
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
    // As in the plain form, c is added after the destination has been scaled and packed back to
    // bytes, so it needs no widening of its own.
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
__attribute__((target("avx2"))) void resampleLineAvx2(uint32_t* out, const uint32_t* s, int n, int64_t U, int64_t dU) {
    // Six-bit weights are used because the multiply-add takes the weights as signed bytes: 64
    // fits, while 256 would not. The results can therefore differ slightly from the 8-bit weights
    // of the plain form, which also finishes the last pixels of the line.
    int p = 0;
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6,
                                                3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9, 0, 1, 0, 1, 0, 1, 0, 1, 8,
                                            9, 8, 9, 8, 9, 8, 9);
    for (; p + 4 <= n; p += 4) {
        const int64_t U0 = U + dU * p, U1 = U0 + dU, U2 = U1 + dU, U3 = U2 + dU;
        auto pair = [&](int64_t Ua, int64_t Ub) {
            return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + (Ua >> 16))),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + (Ub >> 16))));
        };
        // The left tap's weight sits in the low byte and the right tap's in the high byte,
        // matching the order in which `interleave` pairs the tap bytes. Example: a fraction of one
        // half gives f = 32, so both bytes are 32.
        auto weight = [](int64_t Uw) {
            const int f = int((Uw >> 10) & 63);
            return (64 - f) | (f << 8);
        };
        const __m256i taps = _mm256_shuffle_epi8(_mm256_set_m128i(pair(U2, U3), pair(U0, U1)), interleave);
        const __m128i w4 = _mm_setr_epi32(weight(U0), weight(U1), weight(U2), weight(U3));
        const __m256i w = _mm256_shuffle_epi8(_mm256_cvtepu32_epi64(w4), spread);
        const __m256i r = _mm256_srli_epi16(_mm256_maddubs_epi16(taps, w), 6);
        // Packing works per 128-bit half and leaves pixels 0 and 1 in the first quarter and 2 and
        // 3 in the third; the permute brings these two quarters together for the 16-byte store.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), _mm256_castsi256_si128(packed));
    }
    resampleLineBase(out + p, s, n - p, U + dU * p, dU);
}

// The samples of eight pixels from the nine source pixels at s, as 16-bit
// channels: pixels 0, 1, 4, 5 in lo and 2, 3, 6, 7 in hi.
__attribute__((target("avx2"), always_inline)) inline void sampleEight(const uint32_t* s, __m256i index, __m256i wlo,
                                                                       __m256i whi, __m256i& lo, __m256i& hi) {
    // The two loads together read s[0] to s[8], whatever the indices are, so the caller must know
    // that nine pixels exist. The permute looks only at the low three bits of an index, so a lane
    // whose index passes 7 holds a wrong pixel and must not be stored.
    const __m256i left = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), index);
    const __m256i right = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1)),
                                                      index);
    lo = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(left, right), wlo), 6);
    hi = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(left, right), whi), 6);
}

// Eight destination pixels a step, where their taps lie within nine
// neighbouring source pixels (steps of at most 8/7 of a pixel): the taps are
// picked from two loads in registers, weighted in 6 bits with one
// multiply-add per line, and the two lines blended in 8 bits.
__attribute__((target("avx2"))) void resampleLinesAvx2(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t f,
                                                       int n, int64_t U, int64_t dU) {
    int p = 0;
    // Backward steps, steps above four pixels and short runs go to the plain form as a whole. The
    // upper limit also keeps dU and its multiples up to seven within 32-bit lanes.
    if (dU >= 0 && dU <= 4 * 65536 && n >= 8) {
        // The last source pixel the samples may read.
        const int64_t lastTap = ((U + dU * (n - 1)) >> 16) + 1;
        const __m256i steps = _mm256_mullo_epi32(_mm256_set1_epi32(int(dU)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i six = _mm256_set1_epi32(63), sixtyFour = _mm256_set1_epi32(64);
        const __m256i wb = _mm256_set1_epi16(short(f)), wa = _mm256_set1_epi16(short(256 - f));
        while (p + 8 <= n) {
            const int64_t Up = U + dU * p;
            // Positions inside a step are taken relative to this pixel, which keeps them small
            // enough for 32-bit lanes however far along the line the run is. Example: from a whole
            // position with a step of 1.5, the eighth pixel starts 10 pixels on and does not fit,
            // but the fourth starts 4 pixels on, so four are made.
            const int base = int(Up >> 16);
            // Eight pixels when their taps fit, else four (the other lanes
            // are left out), else the plain way.
            const int count = ((Up + 7 * dU) >> 16) - base <= 7 ? 8 : ((Up + 3 * dU) >> 16) - base <= 7 ? 4 : 0;
            // sampleEight reads up to base + 8. Near the end of the run that could pass the last
            // pixel the samples themselves need, which may be the end of the line, so these pixels
            // are made the plain way.
            if (count == 0 || base + 8 > lastTap) {
                const int m = std::min(8, n - p);
                resampleLinesBase(out + p, a, b, f, m, Up, dU);
                p += m;
                continue;
            }
            const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(int(Up & 0xffff)), steps);
            const __m256i index = _mm256_srli_epi32(at, 16);
            const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(at, 10), six);
            // Each 32-bit lane receives the weight pair twice, and the unpacking below doubles it
            // again, giving a pixel's four channels four equal pairs. The unpacking yields pixels
            // 0, 1, 4, 5 and 2, 3, 6, 7, the same split as in sampleEight.
            __m256i w = _mm256_or_si256(_mm256_sub_epi32(sixtyFour, fu), _mm256_slli_epi32(fu, 8));
            w = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
            const __m256i wlo = _mm256_unpacklo_epi32(w, w), whi = _mm256_unpackhi_epi32(w, w);
            __m256i lo, hi;
            sampleEight(a + base, index, wlo, whi, lo, hi);
            // A null b means that a single source line is sampled, and f then has no effect.
            if (b) {
                __m256i lo1, hi1;
                sampleEight(b + base, index, wlo, whi, lo1, hi1);
                lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lo, wa), _mm256_mullo_epi16(lo1, wb)), 8);
                hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(hi, wa), _mm256_mullo_epi16(hi1, wb)), 8);
            }
            const __m256i pixels = _mm256_packus_epi16(lo, hi);
            // Packing lo and hi restores the order 0 to 7. With a count of four only the lower
            // half is stored, since the upper lanes may have used indices beyond 7; the next round
            // starts four pixels on and makes them properly.
            if (count == 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + p), pixels);
            else _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), _mm256_castsi256_si128(pixels));
            p += count;
        }
    }
    if (p < n) resampleLinesBase(out + p, a, b, f, n - p, U + dU * p, dU);
}

// The squares of 8 x 8 pixels that fit, turned in registers, walked along
// the output's rows so that they are written in order (the rest is left to
// the plain way).
__attribute__((target("avx2"))) void transposeEightsAvx2(const uint32_t* in, qsizetype inStride, uint32_t* out,
                                                         qsizetype outStride, int w, int h) {
    // w and h are the size of the output, so an output column x comes from the input row x. Both
    // loops stop at the last full square, and transposePixels fills in the strips that remain.
    for (int y = 0; y + 8 <= h; y += 8) {
        for (int x = 0; x + 8 <= w; x += 8) {
            // Rows x..x+7 of the input, columns y..y+7.
            const uint32_t* s = in + qsizetype(x) * inStride + y;
            __m256i r[8];
            for (int i = 0; i < 8; ++i)
                r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + qsizetype(i) * inStride));
            // Three rounds turn the square: pairs of 32-bit pixels, then pairs of 64-bit halves,
            // then whole 128-bit halves. After the second round u0 holds column 0 of input rows 0
            // to 3 in its lower half and column 4 in its upper half.
            const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
            const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
            const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
            const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
            const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
            const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
            const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
            const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
            // Selector 0x20 joins the lower halves and gives output rows 0 to 3; 0x31 joins the
            // upper halves and gives rows 4 to 7.
            const __m256i rows[8] = {_mm256_permute2x128_si256(u0, u4, 0x20), _mm256_permute2x128_si256(u1, u5, 0x20),
                                     _mm256_permute2x128_si256(u2, u6, 0x20), _mm256_permute2x128_si256(u3, u7, 0x20),
                                     _mm256_permute2x128_si256(u0, u4, 0x31), _mm256_permute2x128_si256(u1, u5, 0x31),
                                     _mm256_permute2x128_si256(u2, u6, 0x31), _mm256_permute2x128_si256(u3, u7, 0x31)};
            uint32_t* d = out + qsizetype(y) * outStride + x;
            for (int j = 0; j < 8; ++j)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + qsizetype(j) * outStride), rows[j]);
        }
    }
}

// The static is initialized once, even when several drawing threads arrive together; later calls
// only read it.
bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// Bytes of pixels the table below holds in converted and transposed copies.
qint64 convertedBytes = 0;
// Held while the table or a picture's transposed copy is looked up or made
// (frames are drawn on more than one thread).
std::mutex tableMutex;

} // namespace

void sourceOverLine(uint32_t* d, const uint32_t* s, int n) {
    // Source pixels are premultiplied, so they are added unscaled and only the destination is
    // weighted. Example: a source channel of 128 at alpha 128 over 200 gives a weight of 127, and
    // 128 + (200 x 127 >> 8) = 227.
    int k = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(256);
    for (; k + 4 <= n; k += 4) {
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        // Four fully zero pixels leave the destination as it is, so it is neither read nor
        // written. The scalar tail makes the same test for single pixels.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(vs, zero)) == 0xFFFF) continue;
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
        // The weight of the destination, 256 - a - a / 128, for each pixel's four channels.
        const __m128i a = _mm_srli_epi32(vs, 24);
        // Subtracting a >> 7 as well makes the ends exact: alpha 0 keeps the destination with
        // weight 256, and alpha 255 removes it with weight 0. Plain 256 - a would leave a trace of
        // it under an opaque pixel.
        const __m128i w32 = _mm_sub_epi32(_mm_sub_epi32(full, a), _mm_srli_epi32(a, 7));
        const __m128i w16 = _mm_packs_epi32(w32, w32);
        const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
        const __m128i wlo = _mm_unpacklo_epi32(pairs, pairs), whi = _mm_unpackhi_epi32(pairs, pairs);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(vd, zero), wlo), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(vd, zero), whi), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_add_epi8(_mm_packus_epi16(lo, hi), vs));
    }
#endif
    for (; k < n; ++k)
        if (s[k]) d[k] = sourceOver(s[k], d[k]);
}

// Without branches, so that the compiler vectorizes it.
#if defined(QUIVER_LAYER_AVX2) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void shadowOverLine(uint32_t* d, const uint8_t* alpha, int n, uint32_t c) {
    // c is the premultiplied shadow colour and alpha its coverage for each pixel. Adding a >> 7
    // stretches 0 to 255 onto 0 to 256, so full coverage uses c unreduced. Example: a colour alpha
    // of 64 at coverage 128 becomes 64 x 129 / 256, or 32, and the destination keeps 224 / 256.
    for (int k = 0; k < n; ++k) {
        const uint32_t a = alpha[k];
        const uint32_t s = byteMul(c, a + (a >> 7));
        const uint32_t sa = s >> 24;
        d[k] = s + byteMul(d[k], 256 - sa - (sa >> 7));
    }
}

void lerpLine(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t f) {
#ifdef QUIVER_LAYER_AVX2
    if (hasAvx2()) return lerpLineAvx2(out, a, b, n, f);
#endif
    lerpLineBase(out, a, b, n, f);
}

void blendConstantLine(uint32_t* d, int n, uint32_t c, uint32_t inv) {
#ifdef QUIVER_LAYER_AVX2
    if (hasAvx2()) return blendConstantLineAvx2(d, n, c, inv);
#endif
    blendConstantLineBase(d, n, c, inv);
}

void resampleLine(uint32_t* out, const uint32_t* s, int n, int64_t U, int64_t dU) {
#ifdef QUIVER_LAYER_AVX2
    if (hasAvx2()) return resampleLineAvx2(out, s, n, U, dU);
#endif
    resampleLineBase(out, s, n, U, dU);
}

void resampleLinesBase(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t f, int n, int64_t U, int64_t dU) {
    if (n <= 0) return;
    if (!b) return resampleLine(out, a, n, U, dU);
    // For short runs each sample blends its own neighbours vertically and then horizontally,
    // without the scratch line. The right neighbours are read only when the fraction is not zero.
    if (n <= 16) {
        for (int p = 0; p < n; ++p) {
            const int64_t Up = U + dU * p;
            const int k = int(Up >> 16);
            const uint32_t left = lerpPixel(a[k], b[k], f), fu = uint32_t((Up >> 8) & 0xff);
            out[p] = fu ? lerpPixel(left, lerpPixel(a[k + 1], b[k + 1], f), fu) : left;
        }
        return;
    }
    // With a negative dU the run walks backwards, so the lowest and highest source pixels come
    // from whichever end is smaller or larger. The span includes the right neighbour of its
    // highest sample, and both a and b must reach that far.
    const int64_t Ulast = U + dU * (n - 1);
    const int k0 = int(std::min(U, Ulast) >> 16), k1 = int(std::max(U, Ulast) >> 16) + 1;
    // Each thread has its own scratch line, as bands may be drawn at the same time. It only grows,
    // so later calls seldom allocate.
    thread_local std::vector<uint32_t> line;
    if (line.size() < size_t(k1 - k0 + 1)) line.resize(size_t(k1 - k0 + 1));
    lerpLine(line.data(), a + k0, b + k0, k1 - k0 + 1, f);
    // The scratch line begins at source pixel k0, so the start position moves back by as much.
    // Example: U = 671744 (10.25) gives k0 = 10 and a new start of 16384 (0.25).
    resampleLine(out, line.data(), n, U - (int64_t(k0) << 16), dU);
}

void resampleLines(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t f, int n, int64_t U, int64_t dU) {
    if (dU == 65536 && n > 0) {
        // A step of one pixel (a picture moved by a fraction of one): every
        // sample weighs the same two neighbours alike.
        const int k = int(U >> 16);
        const uint32_t fu = uint32_t((U >> 8) & 0xff);
        const uint32_t* s = a + k;
        if (b) {
            thread_local std::vector<uint32_t> line;
            if (line.size() < size_t(n) + 1) line.resize(size_t(n) + 1);
            // The extra pixel is the right neighbour of the last sample. It is left out when the
            // fraction is zero, because it is not needed then and may lie beyond the line.
            lerpLine(line.data(), a + k, b + k, fu ? n + 1 : n, f);
            s = line.data();
        }
        // Blending the line with itself moved by one pixel does the whole horizontal step.
        // Example: U = 163840 (2.5) gives k = 2 and fu = 128, so out[0] is the even mix of source
        // pixels 2 and 3. With no fraction the pixels are copied unchanged.
        if (fu) lerpLine(out, s, s + 1, n, fu);
        else std::memcpy(out, s, size_t(n) * 4);
        return;
    }
#ifdef QUIVER_LAYER_AVX2
    if (hasAvx2()) return resampleLinesAvx2(out, a, b, f, n, U, dU);
#endif
    resampleLinesBase(out, a, b, f, n, U, dU);
}

// Strides count pixels, not bytes, and w and h are the output's size: the input must have w rows
// of h pixels. The input and output must not overlap, since output is written while input is still
// to be read.
void transposePixels(const uint32_t* in, qsizetype inStride, uint32_t* out, qsizetype outStride, int w, int h) {
#ifdef QUIVER_LAYER_AVX2
    if (hasAvx2() && w >= 8 && h >= 8) {
        transposeEightsAvx2(in, inStride, out, outStride, w, h);
        // What is left: the last columns of every row, then the last rows.
        const int w8 = w / 8 * 8, h8 = h / 8 * 8;
        // Output columns from w8 on are input rows from w8 on, hence the input offset by whole
        // rows here and by pixels in the next call. Example: 20 x 10 is 16 x 8 in squares, then 4
        // columns of 8 rows, then 2 full rows of 20.
        if (w8 < w) transposePixelsBase(in + qsizetype(w8) * inStride, inStride, out + w8, outStride, w - w8, h8);
        if (h8 < h) transposePixelsBase(in + h8, inStride, out + qsizetype(h8) * outStride, outStride, w, h - h8);
        return;
    }
#endif
    transposePixelsBase(in, inStride, out, outStride, w, h);
}

void transposePixelsBase(const uint32_t* in, qsizetype inStride, uint32_t* out, qsizetype outStride, int w, int h) {
    // In blocks of 16 x 16 pixels that stay in the cache, each made of 4 x 4
    // squares turned in registers.
    constexpr int block = 16;
    for (int by = 0; by < h; by += block) {
        const int yEnd = std::min(by + block, h);
        for (int bx = 0; bx < w; bx += block) {
            const int xEnd = std::min(bx + block, w);
            int y = by;
#ifdef __SSE2__
            for (; y + 4 <= yEnd; y += 4) {
                int x = bx;
                for (; x + 4 <= xEnd; x += 4) {
                    // Rows x..x+3 of the input, columns y..y+3.
                    __m128 r0 = _mm_castsi128_ps(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * inStride + y)));
                    __m128 r1 = _mm_castsi128_ps(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (x + 1) * inStride + y)));
                    __m128 r2 = _mm_castsi128_ps(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (x + 2) * inStride + y)));
                    __m128 r3 = _mm_castsi128_ps(
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (x + 3) * inStride + y)));
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * outStride + x), _mm_castps_si128(r0));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (y + 1) * outStride + x), _mm_castps_si128(r1));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (y + 2) * outStride + x), _mm_castps_si128(r2));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (y + 3) * outStride + x), _mm_castps_si128(r3));
                }
                // Columns that do not fill a square are copied singly for these four rows; the
                // loop after the vector part does the same for rows that do not fill one.
                for (; x < xEnd; ++x)
                    for (int j = y; j < y + 4; ++j) out[j * outStride + x] = in[x * inStride + j];
            }
#endif
            for (; y < yEnd; ++y)
                for (int x = bx; x < xEnd; ++x) out[y * outStride + x] = in[x * inStride + y];
        }
    }
}

// The pixels are copied as they are and the result is labelled premultiplied ARGB32, so the image
// passed in must already have that format. makeTransposed ensures this by preferring the converted
// copy.
QImage transposedPicture(const QImage& image) {
    QImage out(image.height(), image.width(), QImage::Format_ARGB32_Premultiplied);
    transposePixels(reinterpret_cast<const uint32_t*>(image.constBits()), image.bytesPerLine() / 4,
                    reinterpret_cast<uint32_t*>(out.bits()), out.bytesPerLine() / 4, out.width(), out.height());
    return out;
}

// Adds the turned copy to an entry, which must be the one pictureInfo returned for this same
// picture. A caller should read transposedImage and transposedInfo only after this call has
// returned, because another thread may be filling them in under the lock until then.
void makeTransposed(const QImage& picture, const PictureInfo& info) {
    const std::lock_guard<std::mutex> lock(tableMutex);
    // The copy is made once per entry; threads that waited for the lock find it here and leave.
    if (!info.transposedImage.isNull()) return;
    const QImage& source = info.converted.isNull() ? picture : info.converted;
    info.transposedImage = transposedPicture(source);
    convertedBytes += info.transposedImage.sizeInBytes();
    auto t = std::make_shared<PictureInfo>();
    // Rows of the turned picture are columns of the original, so the row and column flags change
    // places and the pixels need no second scan.
    t->rowOpaque = info.colOpaque;
    t->rowUniform = info.colUniform;
    t->colOpaque = info.rowOpaque;
    t->colUniform = info.rowUniform;
    info.transposedInfo = t;
}

// Returns the facts about a picture, scanning its pixels on the first request. The lock is held
// during the scan, so two threads asking for a new picture do not both do the work. The shared
// pointer keeps an entry alive for its holder even after the table has been emptied.
std::shared_ptr<const PictureInfo> pictureInfo(const QImage& picture) {
    static std::unordered_map<qint64, std::shared_ptr<const PictureInfo>> cache;
    const std::lock_guard<std::mutex> lock(tableMutex);
    // Qt gives an image a new key when its contents are changed, so an altered picture is scanned
    // afresh and its old entry stays until the table is emptied.
    const qint64 key = picture.cacheKey();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // The limits are tested before a new entry is added, so the table may pass them by the last
    // one. Everything is then dropped at once, and the byte count starts again with it. The second
    // limit is 64 MiB of converted and transposed copies.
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
    // The flags start as true and the scan clears them at the first pixel that disagrees. Opaque
    // means that each alpha in the row or column is 255; uniform means that its pixels are all
    // identical, alpha included.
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
            if (p != p0) uniform = false;
            // Columns are tested while walking along rows, by comparing each pixel with the one
            // above it in row 0. This keeps the scan in memory order.
            if (p != first[x]) info->colUniform[x] = 0;
        }
        info->rowOpaque[y] = opaque;
        info->rowUniform[y] = uniform;
    }
    cache.emplace(key, info);
    return info;
}

// Three box passes each way approximate a Gaussian blur of alpha values
// (0 to 255); values beyond the edges count as 0. Both directions walk rows in
// memory order, in 32-bit integers, so the compiler can vectorize the loops
// (in an AVX2 version too, chosen at load time):
// a window's sum times 2^24 / (2 r + 1) stays below 2^32 for alpha values.
#if defined(QUIVER_LAYER_AVX2) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void boxBlurAlpha(std::vector<int32_t>& a, int w, int h, int radius) {
    // A radius of zero or less leaves the values untouched. Otherwise a must hold at least w x h
    // values, row after row without gaps.
    if (radius <= 0 || w <= 0 || h <= 0) return;
    // Replaces a division per value by a multiplication and a shift, with 2^23 added to round to
    // nearest. Example: radius 1 gives 5592405, and a window sum of 255 becomes 85. The full sum
    // of 765 stays at 255, so repeated passes do not darken a solid area.
    const uint32_t mul = (uint32_t(1) << 24) / uint32_t(2 * radius + 1);
    auto divide = [mul](uint32_t sum) { return int32_t((sum * mul + (uint32_t(1) << 23)) >> 24); };
    // Each pass blurs across from a into out, then down from out back into a, so the result is in
    // a after every pass and no buffers are swapped.
    std::vector<int32_t> out(a.size());
    std::vector<uint32_t> sums(static_cast<size_t>(w));
    // A row with `radius` blank pixels each side; small windows add their
    // slices, wide ones keep a running sum.
    std::vector<uint32_t> padded(size_t(w) + 2 * size_t(radius), 0u);
    const bool slices = radius <= 4;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            const int32_t* row = a.data() + size_t(y) * w;
            int32_t* dst = out.data() + size_t(y) * w;
            if (slices) {
                // Only the middle is overwritten for each row; the blank margins stay zero and
                // stand for the values beyond the edges. Adding the copies shifted by 0 to 2 x
                // radius gives sums[x] the window from x - radius to x + radius.
                std::copy_n(row, w, padded.begin() + radius);
                std::fill(sums.begin(), sums.end(), 0u);
                for (int k = 0; k <= 2 * radius; ++k) {
                    const uint32_t* from = padded.data() + k;
                    for (int x = 0; x < w; ++x) sums[x] += from[x];
                }
                for (int x = 0; x < w; ++x) dst[x] = divide(sums[x]);
                continue;
            }
            // Starts with the right half of the window at x = 0, since the left half lies outside
            // the row. After each value the window moves by one: with radius 5, x = 5 adds row[11]
            // and drops row[0]. The two bounds tests skip positions outside the row.
            uint32_t sum = 0;
            for (int x = 0; x <= radius && x < w; ++x) sum += uint32_t(row[x]);
            for (int x = 0; x < w; ++x) {
                dst[x] = divide(sum);
                const int add = x + radius + 1, sub = x - radius;
                if (add < w) sum += uint32_t(row[add]);
                if (sub >= 0) sum -= uint32_t(row[sub]);
            }
        }
        // The downward pass keeps one running sum per column and moves all of them by a whole row
        // at a time, which is the same window as above but walked in memory order.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = 0; y <= radius && y < h; ++y) {
            const int32_t* row = out.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) sums[x] += uint32_t(row[x]);
        }
        for (int y = 0; y < h; ++y) {
            int32_t* dst = a.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) dst[x] = divide(sums[x]);
            const int add = y + radius + 1, sub = y - radius;
            if (add < h) {
                const int32_t* row = out.data() + size_t(add) * w;
                for (int x = 0; x < w; ++x) sums[x] += uint32_t(row[x]);
            }
            // The row that leaves the window is taken from out, because the same row of a has
            // already been overwritten with blurred values; subtracting those would spoil the sums
            // for the rest of the columns.
            if (sub >= 0) {
                const int32_t* row = out.data() + size_t(sub) * w;
                for (int x = 0; x < w; ++x) sums[x] -= uint32_t(row[x]);
            }
        }
    }
}

} // namespace platform::layerrender
