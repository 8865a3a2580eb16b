#pragma once
// Operations on byte buffers used by theme collections: zlib streams (the
// pictures of a collection), and the small companions that go with them
// (null-terminated ranges, Base32, COBS, CRC-32, digests). Also the aspect-fit
// renderer that turns pictures into bitmaps of a given pixel size.
#include "platform/Zlib.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

namespace NSDataExtension {

// The decompressed bytes of a zlib stream; empty input answers itself;
// nullopt on any error or when the output would pass maxOutput.
std::optional<QByteArray> inflate(const QByteArray& data, qsizetype maxOutput = platform::zlib::kDefaultInflateLimit);
// The zlib stream of the bytes at the default level; empty input answers itself.
std::optional<QByteArray> deflate(const QByteArray& data);

struct ByteRange {
    static constexpr qsizetype kNotFound = -1;
    qsizetype location = kNotFound;
    qsizetype length = 0;
    bool found() const { return location != kNotFound; }
    bool operator==(const ByteRange&) const = default;
};
// From start up to, not including, the first zero byte at or after start; not
// found when start is negative, at or past the end, or no zero byte follows.
ByteRange rangeOfNullTerminatedBytesFrom(const QByteArray& data, qint32 start);

// RFC 4648 Base32 without trailing fill characters.
QString base32String(const QByteArray& data);
// nullopt for text that is not ASCII, of a length that no byte count gives
// (1, 3 or 6 modulo 8), with characters outside the alphabet (lower case is
// accepted), or with leftover bits that are not zero.
std::optional<QByteArray> dataWithBase32String(const QString& text);

// Consistent Overhead Byte Stuffing, ending with one zero delimiter. Empty
// input answers itself.
QByteArray encodeCOBS(const QByteArray& data);
// The reverse, up to the first zero delimiter or the end of the input;
// nullopt when a block claims more bytes than there are. Empty answers itself.
std::optional<QByteArray> decodeCOBS(const QByteArray& data);

quint32 crc32(const QByteArray& data);

QByteArray md5Digest(const QByteArray& data);
QByteArray sha1Digest(const QByteArray& data);
QByteArray ripemd160Digest(const QByteArray& data);
QString md5DigestString(const QByteArray& data);
QString sha1DigestString(const QByteArray& data);
QString ripemd160DigestString(const QByteArray& data);

} // namespace NSDataExtension

namespace Resizing {

// A new bitmap of trunc(W) x trunc(H) pixels (premultiplied ARGB, transparent)
// with the image drawn into it with its aspect kept: scaled by
// min(W / iw, H / ih) of its size in points (iw, ih), centred horizontally
// and standing on the bottom edge. Null when the size or the image is empty.
QImage createImageForSize(const QImage& image, QSizeF pixels);

} // namespace Resizing
