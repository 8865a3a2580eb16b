#include "platform/ImageDecode.h"

#include <QBuffer>
#include <QImageReader>

namespace platform {

QImage decodeImage(const QByteArray& bytes, const QByteArray& format, QString* error, const ImageDecodeLimits& limits) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return QImage();
    };
    if (bytes.isEmpty()) return fail(QStringLiteral("the picture is empty"));

    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return fail(QStringLiteral("the picture cannot be read"));
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(format.isEmpty());
    reader.setAllocationLimit(limits.allocationLimitMiB);
    reader.setAutoTransform(false);

    if (!reader.canRead())
        return fail(QStringLiteral("not a readable %1 picture")
                        .arg(format.isEmpty() ? QStringLiteral("known") : QString::fromLatin1(format)));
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
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace platform
