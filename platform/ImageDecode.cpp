/*
 * Decodes a picture held in memory into a QImage, or gives back a null image and a message. PNG
 * data first has its chunk lengths walked. The size the reader reports must then fit the limits
 * before pixels are decoded, and the result is measured again.
 */
#include "platform/ImageDecode.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace platform {

bool isPngWithChunkPastEnd(const QByteArray& bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature)) return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = signature.size();
    // Each chunk: its length (4 bytes, big-endian), type (4), data, CRC (4).
    while (size - at >= 8) {
        // Widened before shifting, since a byte promoted to int could overflow at << 24; 00 00 01
        // 02 gives 258.
        const quint32 length = quint32(data[at]) << 24 | quint32(data[at + 1]) << 16 | quint32(data[at + 2]) << 8 |
                               quint32(data[at + 3]);
        // 12 covers length, type and CRC: with 20 bytes left, length 8 fits and 9 does not. With 8
        // to 11 left the right side is negative, so even length 0 returns true.
        if (qint64(length) > size - at - 12) return true;
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + qsizetype(length);
        if (end) break;
    }
    return false;
}

QImage decodeImage(const QByteArray& bytes, const QByteArray& format, QString* error, const ImageDecodeLimits& limits) {
    // Success leaves *error untouched, so callers must test the image.
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QImage();
    };
    if (bytes.isEmpty()) return fail(QStringLiteral("the picture is empty"));
    if (isPngWithChunkPastEnd(bytes))
        return fail(QStringLiteral("the picture is damaged (a part of it runs past its end)"));

    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return fail(QStringLiteral("the picture cannot be read"));
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(format.isEmpty());
    // A static setting of QImageReader: it outlasts this call and applies to other readers in the
    // process.
    reader.setAllocationLimit(limits.allocationLimitMiB);
    reader.setAutoTransform(false);

    if (!reader.canRead())
        return fail(QStringLiteral("not a readable %1 picture")
                        .arg(format.isEmpty() ? QStringLiteral("known") : QString::fromLatin1(format)));
    // A format whose handler cannot tell its size before decoding is refused here.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return fail(QStringLiteral("the picture declares no valid size"));
    if (size.width() > limits.maxSide || size.height() > limits.maxSide)
        return fail(QStringLiteral("the picture is too large (%1 x %2 pixels, at most %3 a side)")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(limits.maxSide));

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(QStringLiteral("the picture does not decode: %1").arg(reader.errorString()));
    if (image.width() > limits.maxSide || image.height() > limits.maxSide)
        return fail(QStringLiteral("the picture is too large"));
    // One pixel counts as one logical unit, whatever ratio the decoder set.
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace platform
