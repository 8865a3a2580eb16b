#pragma once
// zlib streams (header and Adler-32 trailer) as theme collections store their
// pictures, and the CRC-32 of zlib.
//
//   inflate(bytes, cap)  -> decompressed bytes; nullopt on any zlib error, on a
//                           truncated stream, or when the output would pass the
//                           cap. Empty input answers empty output.
//   deflate(bytes)       -> the zlib stream at the default level; nullopt unless
//                           zlib reports the end of the stream. Empty answers empty.
//   crc32(bytes)         -> CRC-32 (IEEE 802.3, reflected); 0 for empty input.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform::zlib {

// The largest picture we inflate unless the caller says otherwise.
constexpr qsizetype kDefaultInflateLimit = 16 * 1024 * 1024;

std::optional<QByteArray> inflate(const QByteArray& data, qsizetype maxOutput = kDefaultInflateLimit,
                                  QString* error = nullptr);
std::optional<QByteArray> deflate(const QByteArray& data, QString* error = nullptr);
quint32 crc32(const QByteArray& data);

} // namespace platform::zlib
