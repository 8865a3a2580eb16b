/*
 * Converts whole byte arrays to and from zlib streams in memory, and computes their CRC-32.
 * Compression and decompression share one loop shape: each round points the z_stream at the unread
 * input and the free output, makes one zlib call, then advances the consumed and produced offsets
 * by what zlib used. The output array grows when it is full and is cut to the produced length at
 * the end. No state outlives a call; a failure answers nullopt and fills the error text if the
 * caller gave one.
 */
#include "platform/Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace platform::zlib {
namespace {

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// zlib counts in uInt; hand it at most this much at a time.
constexpr qsizetype kMaxChunk = std::numeric_limits<uInt>::max() / 2;

} // namespace

std::optional<QByteArray> inflate(const QByteArray& data, qsizetype maxOutput, QString* error) {
    // Tested before the cap, so empty input succeeds even with a cap of zero.
    if (data.isEmpty()) return data;
    if (maxOutput <= 0) {
        setError(error, QStringLiteral("inflate: no room allowed for the output"));
        return std::nullopt;
    }

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        setError(error, QStringLiteral("inflate: zlib could not start"));
        return std::nullopt;
    }

    // The first guess is one and a half times the input, at least 64 and at most the cap: 10 bytes
    // give 15, raised to 64, while a cap of 40 lowers that to 40.
    const qsizetype inputLength = data.size();
    // Not std::clamp: a cap below the 64-byte start is allowed.
    qsizetype capacity = std::min(std::max<qsizetype>(inputLength + inputLength / 2, 64), maxOutput);
    QByteArray out(capacity, Qt::Uninitialized);
    qsizetype produced = 0;
    qsizetype consumed = 0;
    int result = Z_OK;

    for (;;) {
        if (produced == capacity) {
            if (capacity >= maxOutput) {
                inflateEnd(&stream);
                setError(error, QStringLiteral("inflate: the stream expands beyond %1 bytes").arg(maxOutput));
                return std::nullopt;
            }
            // Comparing with half the cap keeps the doubling from overflowing or passing the cap.
            // With a cap of 100, a full 64 exceeds 50, so the next size is 100; filling that as
            // well ends in the error above.
            capacity = capacity > maxOutput / 2 ? maxOutput : capacity * 2;
            out.resize(capacity);
        }
        const qsizetype inChunk = std::min(kMaxChunk, inputLength - consumed);
        const qsizetype outChunk = std::min(kMaxChunk, capacity - produced);
        // Both pointers are computed anew each round because resize() may have moved the output
        // buffer.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData())) + consumed;
        stream.avail_in = static_cast<uInt>(inChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        stream.avail_out = static_cast<uInt>(outChunk);

        result = ::inflate(&stream, Z_NO_FLUSH);
        consumed += inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;

        if (result == Z_STREAM_END) break;
        const bool progressed = stream.avail_in != inChunk || stream.avail_out != outChunk;
        if (result == Z_OK || (result == Z_BUF_ERROR && produced == capacity)) {
            if (!progressed && consumed == inputLength && produced < capacity) {
                inflateEnd(&stream);
                setError(error, QStringLiteral("inflate: the stream is truncated"));
                return std::nullopt;
            }
            continue;
        }
        inflateEnd(&stream);
        // zlib answers Z_BUF_ERROR when it can make no progress. With output room left, that means
        // the input ended before the stream did.
        if (result == Z_BUF_ERROR) setError(error, QStringLiteral("inflate: the stream is truncated"));
        else
            setError(error, QStringLiteral("inflate: not a valid zlib stream (%1)")
                                .arg(QString::fromLatin1(stream.msg ? stream.msg : "error")));
        return std::nullopt;
    }

    if (inflateEnd(&stream) != Z_OK) {
        setError(error, QStringLiteral("inflate: zlib could not finish"));
        return std::nullopt;
    }
    out.resize(produced);
    out.squeeze();
    return out;
}

std::optional<QByteArray> deflate(const QByteArray& data, QString* error) {
    if (data.isEmpty()) return data;

    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        setError(error, QStringLiteral("deflate: zlib could not start"));
        return std::nullopt;
    }

    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 64,
                   Qt::Uninitialized);
    qsizetype consumed = 0;
    qsizetype produced = 0;
    int result = Z_OK;
    for (;;) {
        if (produced == out.size()) out.resize(out.size() + out.size() / 2 + 16384);
        const qsizetype inChunk = std::min(kMaxChunk, data.size() - consumed);
        const qsizetype outChunk = std::min(kMaxChunk, out.size() - produced);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData())) + consumed;
        stream.avail_in = static_cast<uInt>(inChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
        stream.avail_out = static_cast<uInt>(outChunk);
        // Z_FINISH promises zlib that no further input follows, so it waits until the rest fits in
        // this chunk. From then on the test stays true, and extra rounds for more output repeat
        // the same flag.
        const bool last = consumed + inChunk == data.size();
        result = ::deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        consumed += inChunk - stream.avail_in;
        produced += outChunk - stream.avail_out;
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && result != Z_BUF_ERROR) break;
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        setError(error, QStringLiteral("deflate: zlib did not finish the stream"));
        return std::nullopt;
    }
    out.resize(produced);
    out.squeeze();
    return out;
}

quint32 crc32(const QByteArray& data) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    qsizetype offset = 0;
    // Each chunk continues from the CRC so far, which gives the same result as a single pass. With
    // a 32-bit uInt, 3221225472 bytes go in as 2147483647 and then 1073741825.
    while (offset < data.size()) {
        const qsizetype chunk = std::min(kMaxChunk, data.size() - offset);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data.constData()) + offset, static_cast<uInt>(chunk));
        offset += chunk;
    }
    return static_cast<quint32>(crc);
}

} // namespace platform::zlib
