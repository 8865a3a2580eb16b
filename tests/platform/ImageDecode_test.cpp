// Pictures decoded from outside bytes: a damaged PNG is refused before the
// decoder sets aside what its chunks declare.
#include "platform/ImageDecode.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A chunk of the type declaring `declared` bytes but holding `data`.
QByteArray chunk(const char* type, quint32 declared, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian(declared, out.data());
    return out + QByteArray(type, 4) + data + QByteArray(4, '\0');
}

} // namespace

TEST(ImageDecode, APngWhoseChunkRunsPastItsEndIsRefusedAsDamaged) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 128));
    const QByteArray whole = pngOf(image);
    const qsizetype afterHeader = 8 + 25; // the signature and the IHDR chunk
    ASSERT_EQ(whole.mid(12, 4), QByteArray("IHDR"));
    const struct {
        const char* name;
        QByteArray bytes;
        bool damaged;
    } cases[] = {
        {"whole", whole, false},
        // A text chunk that declares 1.5 GiB in a file of a hundred bytes.
        {"text chunk declaring 1.5 GiB",
         whole.left(afterHeader) + chunk("iTXt", 0x60000000u, "Comment") + whole.mid(afterHeader), true},
        {"cut inside its data", whole.left(whole.size() - 20), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::isPngWithChunkPastEnd(c.bytes), c.damaged);
        QString error;
        const QImage decoded = platform::decodeImage(c.bytes, "png", &error);
        if (c.damaged) {
            EXPECT_TRUE(decoded.isNull());
            EXPECT_TRUE(error.contains(QLatin1String("damaged"))) << error.toStdString();
        } else {
            EXPECT_EQ(decoded.size(), QSize(3, 2));
        }
    }
    // Other formats are not looked at.
    EXPECT_FALSE(platform::isPngWithChunkPastEnd(QByteArray("II*\0\xff\xff\xff\xff", 8)));
}
