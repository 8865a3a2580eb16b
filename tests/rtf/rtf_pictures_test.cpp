// Pictures written by word processors: metafiles and other pictures that are
// not drawn here are kept as they were, pictures of floating shapes come in at
// the shape's place, and every picture goes back without losing a pixel.
#include "RtfTestUtil.h"

#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

using namespace platform::rtf;
using rtf_test::images;
using rtf_test::plainText;

namespace {

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(QUIVER_TEST_FIXTURES "/rtf/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

bool read(const QByteArray& rtf, QTextDocument* doc, RtfDocumentInfo* info = nullptr,
          const AttachmentLoader& loader = {})
{
    QString error;
    const bool ok = readRtf(rtf, doc, info, &error, loader);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

// Reads the TXT.rtf of a package written in memory, with its files.
bool readPackage(const RtfdPackage& package, QTextDocument* doc)
{
    return read(package.files.value(QStringLiteral("TXT.rtf")), doc, nullptr,
                [&package](const QString& name) -> std::optional<QByteArray> {
                    if (!package.files.contains(name))
                        return std::nullopt;
                    return package.files.value(name);
                });
}

const QString kObject = QString(QChar::ObjectReplacementCharacter);

}  // namespace

// A picture the reader cannot draw stays in the text as an attachment with
// its bytes, its kind and its stated size, shows as a placeholder, and goes
// back as it came: a \pict group of the same kind in plain RTF, a file in a
// package, which reads back the same.
TEST(RtfPictures, PicturesThatAreNotDrawnAreKeptAsTheyWere)
{
    const QByteArray wmf = fixture("metafile-wmf.wmf");
    const QByteArray emf = fixture("metafile-emf.emf");
    const QByteArray damagedPng = QByteArray::fromHex("89504e470d0a1a0a0000");
    const struct {
        const char* name;
        QByteArray rtf;
        QByteArray kind;
        QByteArray bytes;
        QString file;
        QSizeF points;
    } cases[] = {
        {"wordpad object", fixture("wordpad-object.rtf"), "wmetafile8", wmf, QStringLiteral("image.wmf"), {75, 37.5}},
        {"emf, size from the extent in hundredths of a millimetre",
         "{\\rtf1\\ansi a{\\pict\\emfblip\\picw2540\\pich1270 " + emf.toHex() + "}b}",
         "emfblip",
         emf,
         QStringLiteral("image.emf"),
         {72, 36}},
        {"damaged png",
         "{\\rtf1\\ansi a{\\pict\\pngblip\\picwgoal400\\pichgoal200 " + damagedPng.toHex() + "}b}",
         "pngblip",
         damagedPng,
         QStringLiteral("image.png"),
         {20, 10}},
        {"quickdraw",
         "{\\rtf1\\ansi a{\\pict\\macpict\\picw10\\pich20 0a0b0c}b}",
         "macpict",
         QByteArray::fromHex("0a0b0c"),
         QStringLiteral("image.pict"),
         {7.5, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        RtfDocumentInfo info;
        ASSERT_TRUE(read(c.rtf, &doc, &info));
        const QList<QTextImageFormat> found = images(doc);
        ASSERT_EQ(found.size(), 1);
        const QTextImageFormat& f = found.first();
        EXPECT_EQ(f.property(AttachmentPictKind).toByteArray(), c.kind);
        EXPECT_EQ(f.property(AttachmentData).toByteArray(), c.bytes);
        EXPECT_TRUE(f.boolProperty(AttachmentKeptAsIs));
        EXPECT_DOUBLE_EQ(f.width(), c.points.width());
        EXPECT_DOUBLE_EQ(f.height(), c.points.height());
        const QVariant shown = doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
        EXPECT_FALSE(shown.value<QImage>().isNull()) << "a placeholder shows";
        EXPECT_FALSE(info.warnings.isEmpty()) << "the kept picture is told of";

        // Plain RTF: the same kind of \pict group, which reads back the same.
        const QByteArray plain = writeRtf(doc, info);
        EXPECT_TRUE(plain.contains("{\\pict\\" + c.kind)) << plain.constData();
        QTextDocument again;
        ASSERT_TRUE(read(plain, &again));
        EXPECT_EQ(plainText(again), plainText(doc));
        ASSERT_EQ(images(again).size(), 1);
        EXPECT_EQ(images(again).first().property(AttachmentData).toByteArray(), c.bytes);
        EXPECT_EQ(images(again).first().property(AttachmentPictKind).toByteArray(), c.kind);
        EXPECT_DOUBLE_EQ(images(again).first().width(), c.points.width());

        // A package: a file with the bytes, which reads back as a kept picture.
        const RtfdPackage package = writeRtfd(doc, info);
        ASSERT_TRUE(package.ok()) << package.error.toStdString();
        EXPECT_EQ(package.files.value(c.file), c.bytes) << package.files.keys().join(u' ').toStdString();
        QTextDocument fromPackage;
        ASSERT_TRUE(readPackage(package, &fromPackage));
        ASSERT_EQ(images(fromPackage).size(), 1);
        EXPECT_EQ(images(fromPackage).first().property(AttachmentData).toByteArray(), c.bytes);
        EXPECT_DOUBLE_EQ(images(fromPackage).first().width(), c.points.width());
        if (QByteArray(c.kind).contains("meta") || QByteArray(c.kind) == "emfblip") {
            EXPECT_EQ(images(fromPackage).first().property(AttachmentPictKind).toByteArray(), c.kind);
        }
    }
}

// Word's floating picture comes in as an inline picture where the shape is
// anchored; the shape's fallback result is not taken as a second picture, and
// the shape's fill is not the document's background. A shape without a
// picture (a text box) still gives its result's text.
TEST(RtfPictures, PicturesOfFloatingShapesComeInAtTheirAnchor)
{
    QTextDocument doc;
    RtfDocumentInfo info;
    ASSERT_TRUE(read(fixture("word-shapes.rtf"), &doc, &info));
    EXPECT_EQ(plainText(doc), QStringLiteral("Chart: %1\nPhoto: %1 end\nBox: boxed done\n").arg(kObject));
    const QList<QTextImageFormat> found = images(doc);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].property(AttachmentPictKind).toByteArray(), QByteArray("emfblip"));
    // The shape's PNG is drawn, at the shape picture's stated size.
    EXPECT_FALSE(found[1].hasProperty(AttachmentPictKind));
    EXPECT_FALSE(found[1].boolProperty(AttachmentKeptAsIs));
    EXPECT_DOUBLE_EQ(found[1].width(), 30.0);
    EXPECT_DOUBLE_EQ(found[1].height(), 15.0);
    const QImage photo = doc.resource(QTextDocument::ImageResource, QUrl(found[1].name())).value<QImage>();
    ASSERT_EQ(photo.size(), QSize(2, 1));
    EXPECT_EQ(photo.pixelColor(1, 0).alpha(), 128);
    EXPECT_FALSE(info.backgroundColor.has_value());

    // A picture shape inside a group shape comes in too.
    QTextDocument grouped;
    ASSERT_TRUE(read("{\\rtf1\\ansi a{\\shpgrp{\\*\\shpinst{\\sp{\\sn groupLeft}{\\sv 0}}{\\shp{\\*\\shpinst"
                     "{\\sp{\\sn pib}{\\sv {\\pict\\emfblip\\picwgoal40\\pichgoal20 0102}}}}}}"
                     "{\\shprslt fallback}}b}",
                     &grouped));
    EXPECT_EQ(plainText(grouped), QStringLiteral("a%1b").arg(kObject));

    // Nothing the user could see is lost by writing the note as a package.
    const RtfdPackage package = writeRtfd(doc, info);
    ASSERT_TRUE(package.ok());
    EXPECT_EQ(package.files.size(), 3) << package.files.keys().join(u' ').toStdString();
}

// The pictures in a text box's own text come in where the box is anchored,
// drawn or kept as they were, and a save keeps them. What stands for the box
// (Word's drawing object, or a result holding the box's text) gives its text,
// not the same pictures a second time.
TEST(RtfPictures, PicturesInATextBoxComeInAtItsAnchor)
{
    QTextDocument doc;
    RtfDocumentInfo info;
    ASSERT_TRUE(read(fixture("word-textbox-pictures.rtf"), &doc, &info));
    EXPECT_EQ(plainText(doc), QStringLiteral("Before %1%1 after\n").arg(kObject));
    const QList<QTextImageFormat> found = images(doc);
    ASSERT_EQ(found.size(), 2);
    EXPECT_FALSE(found[0].hasProperty(AttachmentPictKind));  // the PNG, drawn
    EXPECT_DOUBLE_EQ(found[0].width(), 30.0);
    EXPECT_EQ(doc.resource(QTextDocument::ImageResource, QUrl(found[0].name())).value<QImage>().size(), QSize(2, 1));
    EXPECT_EQ(found[1].property(AttachmentPictKind).toByteArray(), QByteArray("emfblip"));

    const RtfdPackage package = writeRtfd(doc, info);
    ASSERT_TRUE(package.ok());
    EXPECT_EQ(package.files.size(), 3) << package.files.keys().join(u' ').toStdString();
    QTextDocument fromPackage;
    ASSERT_TRUE(readPackage(package, &fromPackage));
    EXPECT_EQ(plainText(fromPackage), plainText(doc));
    EXPECT_EQ(images(fromPackage).size(), 2);

    const QString emf = QStringLiteral("{\\pict\\emfblip\\picwgoal40\\pichgoal20 0102}");
    const struct {
        const char* name;
        QString rtf;
        QString text;
    } cases[] = {
        {"a result with text", "a{\\shp{\\*\\shpinst{\\shptxt x" + emf + "}}{\\shprslt boxed" + emf + "}}b",
         QStringLiteral("a%1boxedb").arg(kObject)},
        {"a box in a group shape",
         "a{\\shpgrp{\\*\\shpinst{\\shp{\\*\\shpinst{\\*\\shptxt " + emf + "}}}}{\\shprslt fallback" + emf + "}}b",
         QStringLiteral("a%1fallbackb").arg(kObject)},
        {"the background's shape", "{\\*\\background{\\shp{\\*\\shpinst{\\shptxt " + emf + "}}}}ab", "ab"},
        {"no shape", "a{\\shptxt " + emf + "}b", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument small;
        ASSERT_TRUE(read("{\\rtf1\\ansi " + c.rtf.toLatin1() + "}", &small));
        EXPECT_EQ(plainText(small), c.text);
    }
}

// Semi-transparent pixels keep their colour exactly through a package.
TEST(RtfPictures, TranslucentPixelsComeBackExactly)
{
    QImage image(256, 4, QImage::Format_ARGB32);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 4; ++y)
            image.setPixel(x, y, qRgba((x * 7 + y * 50) & 0xFF, (x * 13) & 0xFF, 255 - x, (x + y * 64) & 0xFF));
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGBA8888}) {
        QTextDocument doc;
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("picture")), image.convertToFormat(format));
        QTextImageFormat f;
        f.setName(QStringLiteral("picture"));
        QTextCursor(&doc).insertImage(f);
        const RtfdPackage package = writeRtfd(doc, {});
        ASSERT_TRUE(package.ok());
        const QImage back = QImage::fromData(package.files.value(QStringLiteral("file.tiff")), "tiff");
        ASSERT_FALSE(back.isNull());
        const QImage straight = back.convertToFormat(QImage::Format_ARGB32);
        int changed = 0;
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 4; ++y)
                changed += straight.pixel(x, y) != image.pixel(x, y) && qAlpha(image.pixel(x, y)) > 0;
        EXPECT_EQ(changed, 0) << "format " << int(format);
        // The note's own reader shows the same pixels.
        QTextDocument back2;
        ASSERT_TRUE(read(package.files.value(QStringLiteral("TXT.rtf")), &back2, nullptr,
                         [&package](const QString& name) { return std::optional(package.files.value(name)); }));
        ASSERT_EQ(images(back2).size(), 1);
        const QImage shown = back2.resource(QTextDocument::ImageResource, QUrl(images(back2).first().name()))
                                 .value<QImage>()
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), image.size());
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 4; ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    ASSERT_EQ(shown.pixel(x, y), image.pixel(x, y)) << x << "," << y;
    }
}

// Text in no named font (a file without a font table) is written with an
// unnamed font, so reading what was written gives what was read.
TEST(RtfPictures, TextInNoNamedFontReadsTheSameAfterAWrite)
{
    const QByteArray cases[] = {
        "{\\rtf1\\ansi plain text\\par}",
        "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f3 in a font the table lacks\\f0  named}",
    };
    for (const QByteArray& rtf : cases) {
        SCOPED_TRACE(rtf.constData());
        QTextDocument first;
        ASSERT_TRUE(read(rtf, &first));
        QTextDocument second;
        ASSERT_TRUE(read(writeRtf(first, {}), &second));
        EXPECT_EQ(plainText(second), plainText(first));
        for (int pos = 0; pos < first.characterCount() - 1; ++pos)
            ASSERT_EQ(rtf_test::formatAt(second, pos), rtf_test::formatAt(first, pos)) << pos;
    }
}
