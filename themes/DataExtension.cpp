/*
 * Converts byte arrays to and from compressed, Base32 and COBS form, computes checksums and
 * digests, and scales pictures onto a transparent canvas. The functions are independent of each
 * other's results and keep no state between calls. Compression and CRC go through the platform's
 * zlib wrapper and MD5 and SHA-1 through Qt, while Base32, COBS and RIPEMD-160 are worked out
 * here. The Base32 and COBS decoders answer nullopt for input they reject, so an empty array from
 * them is a real, empty result.
 */
#include "themes/DataExtension.h"

#include "platform/Zlib.h"

#include <QCryptographicHash>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace NSDataExtension {

std::optional<QByteArray> inflate(const QByteArray& data, qsizetype maxOutput) {
    return platform::zlib::inflate(data, maxOutput);
}

std::optional<QByteArray> deflate(const QByteArray& data) { return platform::zlib::deflate(data); }

// The length leaves out the terminator: in the bytes "ab\0c", start 1 gives {1, 1}. A start on the
// zero itself gives length 0 at that start. A start out of range, or no zero after it, gives a
// default ByteRange.
ByteRange rangeOfNullTerminatedBytesFrom(const QByteArray& data, qint32 start) {
    if (start < 0 || start >= data.size()) return {};
    const qsizetype zero = data.indexOf('\0', start);
    if (zero < 0) return {};
    return {start, zero - start};
}

namespace {
constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
} // namespace

// Collects bits from the top and emits a character for every five, without "=" padding. The byte
// 0x66 (01100110) gives 01100 = 12 = "M" and leaves 110, which is filled up to 11000 = 24 = "Y",
// so the text is "MY".
QString base32String(const QByteArray& data) {
    QString out;
    out.reserve((data.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (char ch : data) {
        buffer = (buffer << 8) | static_cast<quint8>(ch);
        bits += 8;
        while (bits >= 5) {
            out.append(QLatin1Char(kBase32Alphabet[(buffer >> (bits - 5)) & 0x1f]));
            bits -= 5;
        }
        // Keeps just the bits not yet emitted, four at most, so the next shift by 8 cannot
        // overflow.
        buffer &= (1u << bits) - 1;
    }
    if (bits > 0) out.append(QLatin1Char(kBase32Alphabet[(buffer << (5 - bits)) & 0x1f]));
    return out;
}

// Accepts both letter cases but no padding, spaces or other characters. "MY" decodes to the single
// byte 0x66.
std::optional<QByteArray> dataWithBase32String(const QString& text) {
    const qsizetype rest = text.size() % 8;
    // One to five bytes encode to 2, 4, 5, 7 or 8 characters, so no whole number of bytes leaves
    // 1, 3 or 6.
    if (rest == 1 || rest == 3 || rest == 6) return std::nullopt;
    QByteArray out;
    out.reserve(text.size() * 5 / 8);
    quint32 buffer = 0;
    int bits = 0;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        int value;
        if (u >= 'A' && u <= 'Z') value = u - 'A';
        else if (u >= 'a' && u <= 'z') value = u - 'a';
        else if (u >= '2' && u <= '7') value = 26 + (u - '2');
        else return std::nullopt;
        buffer = (buffer << 5) | static_cast<quint32>(value);
        bits += 5;
        if (bits >= 8) {
            out.append(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
            buffer &= (1u << bits) - 1;
        }
    }
    // The encoder fills unused bits with zeros, so anything else is refused: "MZ" would give the
    // same byte as "MY" but leaves a 1 behind. Apart from letter case, each byte array thus has
    // one accepted spelling.
    if (buffer != 0) return std::nullopt; // leftover bits of the last character
    return out;
}

// Removes zeros from the data so that a single zero can mark the end. Each block starts with a
// code byte, one more than the number of data bytes following it, and a code below 0xff also
// stands for a zero after the block. 11 22 00 33 becomes 03 11 22 02 33 00. Empty input stays
// empty, without a delimiter.
QByteArray encodeCOBS(const QByteArray& data) {
    if (data.isEmpty()) return data;
    QByteArray out;
    out.reserve(data.size() + data.size() / 254 + 2);
    qsizetype codeIndex = 0;
    out.append('\0'); // the first code byte, filled in later
    quint8 code = 1;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char byte = data.at(i);
        if (byte != 0) {
            out.append(byte);
            ++code;
        }
        // A block ends at a zero or when it holds 254 bytes, the most a code byte can express.
        if (byte == 0 || code == 0xff) {
            out[codeIndex] = static_cast<char>(code);
            code = 1;
            // After a full block at the very end no further block follows.
            if (byte == 0 || i + 1 < data.size()) {
                codeIndex = out.size();
                out.append('\0');
            } else {
                // No block is open any more, so the final code byte must not be written after the
                // loop.
                codeIndex = -1;
            }
        }
    }
    if (codeIndex >= 0) out[codeIndex] = static_cast<char>(code);
    out.append('\0');
    return out;
}

// Stops at the first zero code byte and ignores what follows; a missing delimiter is accepted too.
std::optional<QByteArray> decodeCOBS(const QByteArray& data) {
    if (data.isEmpty()) return data;
    QByteArray out;
    out.reserve(data.size());
    qsizetype i = 0;
    // Starting with 0xff suppresses the zero that would otherwise be put before the first block.
    quint8 previousCode = 0xff;
    while (i < data.size()) {
        const quint8 code = static_cast<quint8>(data.at(i++));
        if (code == 0) break; // the delimiter
        // The zero is added only once another block is known to follow, so the last block gains no
        // extra one. A block with code 0xff was cut for length, not at a zero.
        if (previousCode != 0xff) out.append('\0');
        const qsizetype count = code - 1;
        // The block claims more bytes than remain, so the input is truncated or damaged.
        if (count > data.size() - i) return std::nullopt;
        out.append(data.constData() + i, count);
        i += count;
        previousCode = code;
    }
    return out;
}

quint32 crc32(const QByteArray& data) { return platform::zlib::crc32(data); }

QByteArray md5Digest(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }
QByteArray sha1Digest(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha1); }

namespace {

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined. The callers pass
// 5 to 15.
inline quint32 rol(quint32 x, int n) { return (x << n) | (x >> (32 - n)); }

// Picks the mixing function for step j, from 0 to 79, changing every 16 steps.
quint32 ripemdF(int j, quint32 x, quint32 y, quint32 z) {
    switch (j / 16) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
    }
}

// Mixes one 64-byte block into h. Two lines of 80 steps start from the same state and differ in
// word order, shifts and constants; the primed variables belong to the second line.
void ripemdBlock(std::array<quint32, 5>& h, const quint8* block) {
    static constexpr int r[80] = {0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                                  10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                                  2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                                  14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
    static constexpr int rp[80] = {5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
                                   0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
                                   11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
                                   9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
    static constexpr int s[80] = {11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                                  11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                                  14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                                  8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
    static constexpr int sp[80] = {8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                                   12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                                   12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                                   12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
    static constexpr quint32 k[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xA953FD4Eu};
    static constexpr quint32 kp[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u, 0x00000000u};

    quint32 x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = quint32(block[i * 4]) | (quint32(block[i * 4 + 1]) << 8) | (quint32(block[i * 4 + 2]) << 16) |
               (quint32(block[i * 4 + 3]) << 24);
    quint32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    quint32 ap = a, bp = b, cp = c, dp = d, ep = e;
    for (int j = 0; j < 80; ++j) {
        quint32 t = rol(a + ripemdF(j, b, c, d) + x[r[j]] + k[j / 16], s[j]) + e;
        a = e;
        e = d;
        d = rol(c, 10);
        c = b;
        b = t;
        // The second line uses the mixing functions in reverse order, hence 79 - j.
        t = rol(ap + ripemdF(79 - j, bp, cp, dp) + x[rp[j]] + kp[j / 16], sp[j]) + ep;
        ap = ep;
        ep = dp;
        dp = rol(cp, 10);
        cp = bp;
        bp = t;
    }
    // Each new word adds an old state word and one word from each line, shifted by one place. h[0]
    // is still needed for h[4], so its new value waits in t.
    const quint32 t = h[1] + c + dp;
    h[1] = h[2] + d + ep;
    h[2] = h[3] + e + ap;
    h[3] = h[4] + a + bp;
    h[4] = h[0] + b + cp;
    h[0] = t;
}

} // namespace

QByteArray ripemd160Digest(const QByteArray& data) {
    std::array<quint32, 5> h = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const auto* bytes = reinterpret_cast<const quint8*>(data.constData());
    const qsizetype n = data.size();
    qsizetype offset = 0;
    // Only whole blocks are taken here. Data of exactly 64 bytes leaves rest at 0, and the padding
    // then forms a block of its own.
    for (; offset + 64 <= n; offset += 64) ripemdBlock(h, bytes + offset);
    quint8 tail[128] = {};
    const qsizetype rest = n - offset;
    std::memcpy(tail, bytes + offset, static_cast<size_t>(rest));
    tail[rest] = 0x80;
    // The marker byte and the 8-byte length need 9 bytes after the data. With 55 bytes left they
    // just fill one block; with 56 a second one is needed.
    const qsizetype tailLength = rest < 56 ? 64 : 128;
    const quint64 bitLength = static_cast<quint64>(n) * 8;
    // The length in bits is stored lowest byte first, as are the words read in ripemdBlock() and
    // the digest written below.
    for (int i = 0; i < 8; ++i) tail[tailLength - 8 + i] = static_cast<quint8>(bitLength >> (8 * i));
    ripemdBlock(h, tail);
    if (tailLength == 128) ripemdBlock(h, tail + 64);
    QByteArray out(20, Qt::Uninitialized);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<char>((h[i] >> (8 * j)) & 0xff);
    return out;
}

QString md5DigestString(const QByteArray& data) { return QString::fromLatin1(md5Digest(data).toHex()); }
QString sha1DigestString(const QByteArray& data) { return QString::fromLatin1(sha1Digest(data).toHex()); }
QString ripemd160DigestString(const QByteArray& data) { return QString::fromLatin1(ripemd160Digest(data).toHex()); }

} // namespace NSDataExtension

namespace Resizing {

QImage createImageForSize(const QImage& image, QSizeF pixels) {
    // Written as a negated comparison so that NaN is refused as well.
    if (!(pixels.width() >= 1) || !(pixels.height() >= 1) || image.isNull()) return {};
    if (pixels.width() > 32768 || pixels.height() > 32768) return {};
    const double W = std::trunc(pixels.width());
    const double H = std::trunc(pixels.height());
    QImage out(static_cast<int>(W), static_cast<int>(H), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    out.fill(Qt::transparent);

    const QSizeF size = image.deviceIndependentSize();
    if (size.width() <= 0 || size.height() <= 0) return out;
    // The smaller factor keeps the proportions. A 200 x 100 picture on a 64 x 64 canvas gives f =
    // 0.32, so it is drawn 64 x 32 with its top at y = 32.
    const double f = std::min(W / size.width(), H / size.height());
    const double w = size.width() * f;
    const double h = size.height() * f;
    // Centred horizontally, standing on the bottom edge.
    const QRectF target((W - w) / 2.0, H - h, w, h);

    QImage source = image;
    // Set on a copy, so the caller's image keeps its ratio. The source rectangle below is then in
    // plain pixels.
    source.setDevicePixelRatio(1.0);
    QPainter painter(&out);
    // Source mode writes the picture's pixels, alpha included, instead of blending them with the
    // canvas.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, source, QRectF(source.rect()));
    painter.end();
    return out;
}

} // namespace Resizing
