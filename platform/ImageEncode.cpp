/*
 * Encodes a picture as TIFF into a byte array in memory, changing its pixel format first where
 * writing it unchanged would alter its colours.
 */
#include "platform/ImageEncode.h"

#include <QBuffer>
#include <QImageWriter>

namespace platform {

namespace {

// Whether some pixel is neither opaque nor fully transparent.
bool hasPartialAlpha(const QImage& image) {
    if (!image.hasAlphaChannel()) return false;
    // Gives one QRgb per pixel with straight alpha, so the rows can be read as QRgb whatever the
    // source format was.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int alpha = qAlpha(row[x]);
            if (alpha != 0 && alpha != 255) return true;
        }
    }
    return false;
}

} // namespace

QByteArray encodeTiff(const QImage& image, bool compressed, QString* error) {
    QByteArray bytes;
    if (image.isNull()) {
        if (error) *error = QStringLiteral("the picture is empty");
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (compressed) writer.setCompression(1); // LZW
    const bool oneBit = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
    QImage written = oneBit ? image.convertToFormat(QImage::Format_Indexed8) : image;
    // Tested after the palette step, so a one-bit picture with a half-transparent colour, say
    // alpha 128, also ends as RGBA64. Alphas of only 0 and 255 leave the format alone.
    if (hasPartialAlpha(written)) written = written.convertToFormat(QImage::Format_RGBA64);
    if (!writer.write(written)) {
        if (error) *error = writer.errorString();
        // A failed write may have left part of a file here, and callers know failure by the empty
        // answer.
        bytes.clear();
    }
    return bytes;
}

} // namespace platform
