#include "platform/ImageEncode.h"

#include <QBuffer>
#include <QImageWriter>

namespace platform {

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
    if (!writer.write(oneBit ? image.convertToFormat(QImage::Format_Indexed8) : image)) {
        if (error) *error = writer.errorString();
        bytes.clear();
    }
    return bytes;
}

} // namespace platform
