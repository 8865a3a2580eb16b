// RTFD packages: attachment names stay inside the package, pictures are
// written as TIFF with distinct names, and a written package reads back.
#include "RtfTestUtil.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform::rtf;
using rtf_test::formatAt;
using rtf_test::images;
using rtf_test::plainText;

namespace {

// Encodes a picture of one colour in memory. The default 4 by 3 pixels match the size given in
// reference(). Equal arguments have to give equal bytes, since a later test calls this again to
// compare with a file that was kept.
QByteArray pngBytes(QColor color, int w = 4, int h = 3)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray reference(const QByteArray& name)
{
    return "{{\\NeXTGraphic " + name + " \\width80 \\height60 \\noorient\n}\xAC}";
}

// Creates the folder if needed, so it also works on a package that already holds files. It has to
// return void, because ASSERT_TRUE leaves a function without a value; a failed write ends this
// helper but not the test that called it.
void writePackage(const QString& dir, const QByteArray& rtf)
{
    QDir().mkpath(dir);
    ASSERT_TRUE(testing_support::writeFile(dir + QStringLiteral("/TXT.rtf"), rtf));
}

}  // namespace

TEST(Rtfd, UnsafeNamesLoadNothingAndLoseNoText)
{
    QTemporaryDir tmp;
    const QString pkg = tmp.path() + QStringLiteral("/note.rtfd");
    const QString outside = tmp.path() + QStringLiteral("/secret.png");
    // A picture that does decode, so when a reference to it gives no picture, the cause is the
    // refused name and not bad data.
    ASSERT_TRUE(testing_support::writeFile(outside, pngBytes(Qt::red)));
    QDir().mkpath(pkg + QStringLiteral("/sub"));
    ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/sub/x.png"), pngBytes(Qt::red)));
    ASSERT_TRUE(QFile::link(outside, pkg + QStringLiteral("/link.png")));
    // The same sub/x.png can be reached in two ways: by a path with a folder in it, which must be
    // refused, and through this link in the package's top folder, which must load.
    ASSERT_TRUE(QFile::link(pkg + QStringLiteral("/sub/x.png"), pkg + QStringLiteral("/inner.png")));

    const QByteArray names[] = {"../secret.png", "/etc/passwd", "sub/x.png", "..",      ".",
                                "link.png",      "sub",         "inner.png", "none.png"};
    QByteArray rtf = "{\\rtf1\\ansi start";
    // The bar after each reference marks its place, so text lost or swallowed after any of the
    // names shows up in the comparison below.
    for (const QByteArray& n : names)
        rtf += reference(n) + "|";
    rtf += "end}";
    writePackage(pkg, rtf);

    QTextDocument doc;
    RtfDocumentInfo info;
    QString error;
    ASSERT_TRUE(readRtfd(pkg, &doc, &info, &error)) << error.toStdString();
    const QString obj(QChar::ObjectReplacementCharacter);
    // Nine is the number of names: each one, loaded or refused, leaves one object character,
    // followed by its bar.
    EXPECT_EQ(plainText(doc),
              QStringLiteral("start") + QString(obj + QLatin1Char('|')).repeated(9) + QStringLiteral("end"));
    const auto imgs = images(doc);
    ASSERT_EQ(imgs.size(), 9);
    for (const QTextImageFormat& f : imgs) {
        // A symlink to a file inside the package is fine; everything else is refused.
        const bool shouldLoad = f.property(AttachmentFileName).toString() == QLatin1String("inner.png");
        // A property that was never set converts to false, so a picture that loaded passes whether
        // or not the flag was stored.
        EXPECT_EQ(!f.property(AttachmentMissing).toBool(), shouldLoad)
            << f.property(AttachmentFileName).toString().toStdString();
    }
    // Writing back never names a file outside the package.
    const RtfdPackage out = writeRtfd(doc, {});
    const QByteArray written = out.files.value(QStringLiteral("TXT.rtf"));
    EXPECT_FALSE(written.contains("NeXTGraphic ../"));
    EXPECT_FALSE(written.contains("NeXTGraphic /"));
    // The keys turn into file names when a package is saved, so one with a slash or ".." would
    // land outside the package folder or in a folder below it.
    for (const QString& name : out.files.keys()) {
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name == QLatin1String("..")) << name.toStdString();
    }
}

// A name holding a control character (a NUL from "\u0", a line break) names
// no file; written back, it still names none, not the file its other
// characters spell.
TEST(Rtfd, NamesWithControlCharactersComeBackTheSame)
{
    for (const QByteArray& control : {QByteArray("\\u0 "), QByteArray("\\u10 "), QByteArray("\\'0d")}) {
        SCOPED_TRACE(control.toStdString());
        const QByteArray rtf = "{\\rtf1\\ansi x" + reference("ab.png") + reference("a" + control + "b.png") + "y}";
        const QByteArray png = pngBytes(Qt::blue);
        QTextDocument doc;
        QString error;
        // The loader knows exactly one name. If the reader dropped the control character, the
        // second reference would ask for ab.png too and wrongly get the picture.
        ASSERT_TRUE(readRtf(rtf, &doc, nullptr, &error, [&png](const QString& name) -> std::optional<QByteArray> {
            if (name != QLatin1String("ab.png"))
                return std::nullopt;
            return png;
        }));
        const RtfdPackage package = writeRtfd(doc, {});
        QTextDocument again;
        // The second read takes its files from the package in memory. An empty optional tells the
        // reader that there is no such file, as a folder on disk would.
        ASSERT_TRUE(readRtf(package.files.value(QStringLiteral("TXT.rtf")), &again, nullptr, &error,
                            [&package](const QString& name) -> std::optional<QByteArray> {
                                if (!package.files.contains(name))
                                    return std::nullopt;
                                return package.files.value(name);
                            }));
        const QList<QTextImageFormat> before = images(doc), after = images(again);
        // The sizes are asserted because the indexing below relies on them. Index 0 is ab.png and
        // index 1 the name with the control character, in the order of the text.
        ASSERT_EQ(before.size(), 2);
        ASSERT_EQ(after.size(), 2);
        EXPECT_FALSE(before[0].boolProperty(AttachmentMissing));
        EXPECT_TRUE(before[1].boolProperty(AttachmentMissing));
        // The picture goes back as a TIFF of its own name; the missing file's
        // name stays as it was.
        EXPECT_FALSE(after[0].boolProperty(AttachmentMissing));
        EXPECT_TRUE(after[1].boolProperty(AttachmentMissing));
        EXPECT_EQ(after[1].property(AttachmentFileName).toString(), before[1].property(AttachmentFileName).toString());
    }
}

TEST(Rtfd, DecomposedAndComposedNamesMatch)
{
    QTemporaryDir tmp;
    const QString pkg = tmp.path() + QStringLiteral("/n.rtfd");
    // An accented letter can be one code point or a base letter with a combining mark: e followed
    // by CC 80 and the single C3 A8 both show è. The first reference uses the long form and the
    // second the short one, so both directions are covered.
    writePackage(pkg, "{\\rtf1\\ansi a" + reference("bibliothe\xCC\x80que.png") + reference("caf\xC3\xA9.png") + "}");
    // The files are named the other way round.
    ASSERT_TRUE(testing_support::writeFile(pkg + QString::fromUtf8("/biblioth\xC3\xA8que.png"), pngBytes(Qt::blue)));
    ASSERT_TRUE(testing_support::writeFile(pkg + QString::fromUtf8("/cafe\xCC\x81.png"), pngBytes(Qt::green)));
    QTextDocument doc;
    ASSERT_TRUE(readRtfd(pkg, &doc, nullptr, nullptr));
    const auto imgs = images(doc);
    ASSERT_EQ(imgs.size(), 2);
    for (const QTextImageFormat& f : imgs)
        EXPECT_FALSE(f.property(AttachmentMissing).toBool()) << f.property(AttachmentFileName).toString().toStdString();
}

TEST(Rtfd, BadPicturesAndMissingFilesKeepTheirText)
{
    QTemporaryDir tmp;
    const QString pkg = tmp.path() + QStringLiteral("/n.rtfd");
    writePackage(pkg, "{\\rtf1\\ansi a" + reference("empty.png") + "b" + reference("junk.tiff") + "c" +
                          reference("gone.tiff") + "d}");
    ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/empty.png"), QByteArray()));
    // The length is given because the data holds a NUL, at which a plain C string would end after
    // three bytes: 3 + 1 + 7 makes 11. The start looks like a TIFF header, so the failure comes
    // from decoding and not from the file type.
    ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/junk.tiff"), QByteArray("II*\0garbage", 11)));
    QTextDocument doc;
    ASSERT_TRUE(readRtfd(pkg, &doc, nullptr, nullptr));
    const QString obj(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(plainText(doc), QStringLiteral("a") + obj + "b" + obj + "c" + obj + "d");
    // Broken or missing, each picture must still have an image stored under its format's name, or
    // the document would have nothing to show in that place.
    for (const QTextImageFormat& f : images(doc))
        EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(f.name())).isNull());

    // Writing keeps the references; the missing file is not invented.
    const RtfdPackage out = writeRtfd(doc, {});
    EXPECT_FALSE(out.files.contains(QStringLiteral("gone.tiff")));
    EXPECT_TRUE(out.files.value(QStringLiteral("TXT.rtf")).contains("gone.tiff"));
    QTextDocument back;
    // The loader refers to out by reference and is used only while out is alive. It finds no
    // gone.tiff, so that picture is missing again in the second read, yet its character stays in
    // the text.
    AttachmentLoader loader = [&](const QString& n) -> std::optional<QByteArray> {
        if (!out.files.contains(n))
            return std::nullopt;
        return out.files.value(n);
    };
    ASSERT_TRUE(readRtf(out.files.value(QStringLiteral("TXT.rtf")), &back, nullptr, nullptr, loader));
    EXPECT_EQ(plainText(back), plainText(doc));
}

TEST(Rtfd, OversizedPicturesAreRefused)
{
    // Pictures wider than the cap are not decoded, even when they are small in bytes.
    auto bmp = [](int w) {
        // One pixel high, so even a width over the cap takes few bytes and the side length alone
        // is what gets the picture refused.
        QImage image(w, 1, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    };
    QTemporaryDir tmp;
    const QString pkg = tmp.path() + QStringLiteral("/n.rtfd");
    writePackage(pkg, "{\\rtf1\\ansi a" + reference("wide.bmp") + reference("fine.bmp") + "}");
    ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/wide.bmp"), bmp(kMaxPictureSide + 10)));
    // The counterpart within the cap: it shows that BMP files load here at all, so the placeholder
    // for wide.bmp is due to its width.
    ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/fine.bmp"), bmp(300)));
    QTextDocument doc;
    ASSERT_TRUE(readRtfd(pkg, &doc, nullptr, nullptr));
    const auto imgs = images(doc);
    ASSERT_EQ(imgs.size(), 2);
    const QImage wide = doc.resource(QTextDocument::ImageResource, QUrl(imgs[0].name())).value<QImage>();
    const QImage fine = doc.resource(QTextDocument::ImageResource, QUrl(imgs[1].name())).value<QImage>();
    EXPECT_LT(wide.width(), 1000);  // the placeholder
    EXPECT_EQ(fine.width(), 300);
    // The refused file's bytes are still kept for writing back.
    EXPECT_EQ(imgs[0].property(AttachmentData).toByteArray().size(), bmp(kMaxPictureSide + 10).size());
    // and written back unchanged rather than as the placeholder.
    EXPECT_EQ(writeRtfd(doc, {}).files.value(QStringLiteral("wide.bmp")), bmp(kMaxPictureSide + 10));
}

TEST(Rtfd, WritingGivesTiffFilesWithDistinctNamesAndReadsBack)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("pictures: "));
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("pasted:%1").arg(i);
        // Width and colour both depend on i, so after reading back each picture can be told apart
        // and a mix-up of files would be noticed.
        QImage img(5 + i, 4, QImage::Format_RGB32);
        img.fill(QColor(i * 40, 100, 200));
        // The image format holds only a name; the pixels are looked up in the document under the
        // same URL. Without this resource the writer would have no picture to encode.
        doc.addResource(QTextDocument::ImageResource, QUrl(name), img);
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(5 + i);
        f.setHeight(4);
        c.insertImage(f);
    }
    c.insertText(QStringLiteral(" end"));
    EXPECT_TRUE(documentHasAttachments(doc));

    RtfDocumentInfo info;
    info.documentComment = QStringLiteral("{\"anchor\":1}");
    const RtfdPackage pkg = writeRtfd(doc, info);
    ASSERT_TRUE(pkg.ok()) << pkg.error.toStdString();
    // The keys come sorted: capitals before small letters, and "-" before ".", which puts
    // file-2.tiff ahead of file.tiff although the first picture has the plain name.
    EXPECT_EQ(pkg.files.keys(), (QStringList{QStringLiteral("TXT.rtf"), QStringLiteral("file-2.tiff"),
                                             QStringLiteral("file-3.tiff"), QStringLiteral("file.tiff")}));
    for (const QString& name : pkg.files.keys()) {
        if (name.endsWith(QLatin1String(".tiff"))) {
            // A TIFF starts with its byte order, II for little-endian or MM for big-endian, and
            // either is accepted.
            EXPECT_TRUE(pkg.files.value(name).startsWith("II*") || pkg.files.value(name).startsWith("MM"));
        }
    }
    const QByteArray rtf = pkg.files.value(QStringLiteral("TXT.rtf"));
    // The first picture is 5 by 4 pixels, so at 20 twips each the size is 100 by 80. The
    // attachment character is written as the escape \'ac, not as the raw byte that reference()
    // uses.
    EXPECT_TRUE(rtf.contains("{{\\NeXTGraphic file.tiff \\width100 \\height80 \\noorient\n}\\'ac}"));

    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/note.rtfd");
    QDir().mkpath(dir);
    for (auto it = pkg.files.cbegin(); it != pkg.files.cend(); ++it)
        ASSERT_TRUE(testing_support::writeFile(dir + QLatin1Char('/') + it.key(), it.value()));
    QTextDocument back;
    RtfDocumentInfo backInfo;
    ASSERT_TRUE(readRichTextFile(dir, &back, &backInfo, nullptr));
    EXPECT_EQ(plainText(back), plainText(doc));
    EXPECT_EQ(backInfo.documentComment, info.documentComment);
    EXPECT_EQ(readDocumentCommentFromFile(dir), info.documentComment);
    const auto imgs = images(back);
    ASSERT_EQ(imgs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(imgs[i].property(AttachmentMissing).toBool());
        const QImage img = back.resource(QTextDocument::ImageResource, QUrl(imgs[i].name())).value<QImage>();
        EXPECT_EQ(img.size(), QSize(5 + i, 4));
        EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(i * 40, 100, 200));
        EXPECT_DOUBLE_EQ(imgs[i].width(), 5 + i);
    }
    // Writing the package read back gives the same files.
    EXPECT_EQ(writeRtfd(back, backInfo).files, pkg.files);
}

TEST(Rtfd, NonPictureAttachmentsKeepTheirBytesAndName)
{
    QTemporaryDir tmp;
    const QString pkg = tmp.path() + QStringLiteral("/n.rtfd");
    // file.tiff will hold PNG data despite its name, which makes it visible below whether the
    // writer encoded the picture anew or copied the file.
    writePackage(pkg, "{\\rtf1\\ansi a" + reference("doc.pdf") + reference("file.tiff") + "}");
    const QByteArray pdf("%PDF-1.4 not really");
    ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/doc.pdf"), pdf));
    ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/doc.pdf.tiff"), QByteArray()));
    ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/file.tiff"), pngBytes(Qt::red)));
    QTextDocument doc;
    ASSERT_TRUE(readRtfd(pkg, &doc, nullptr, nullptr));
    const RtfdPackage out = writeRtfd(doc, {});
    EXPECT_EQ(out.files.value(QStringLiteral("doc.pdf")), pdf);
    // By default a picture is encoded as TIFF again, even when it keeps its name; the PDF above,
    // which is no picture, passes through unchanged.
    EXPECT_TRUE(out.files.value(QStringLiteral("file.tiff")).startsWith("II*") ||
                out.files.value(QStringLiteral("file.tiff")).startsWith("MM"));

    WriteOptions keep;
    // With this option the bytes that were read go out as they are, so the PNG data stays under
    // the .tiff name.
    keep.keepOriginalPictureFiles = true;
    const RtfdPackage kept = writeRtfd(doc, {}, keep);
    EXPECT_EQ(kept.files.value(QStringLiteral("file.tiff")), pngBytes(Qt::red));
}

TEST(Rtfd, NotAPackage)
{
    QTemporaryDir tmp;
    QTextDocument doc;
    QString error;
    EXPECT_FALSE(readRtfd(tmp.path() + QStringLiteral("/absent.rtfd"), &doc, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(readRtfd(tmp.path(), &doc, nullptr, &error));  // a folder without TXT.rtf
    EXPECT_FALSE(readRichTextFile(tmp.path() + QStringLiteral("/nothing"), &doc, nullptr, &error));
}

TEST(Rtfd, PicturesAreWrittenAsCompressedTiffOncePerPicture)
{
    QImage stripes(300, 200, QImage::Format_RGB32);
    // Columns ten pixels wide in two alternating colours: x 0 to 9 is green, 10 to 19 red, and so
    // on. Such long equal runs compress well, which the size check below depends on.
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x / 10) % 2 ? qRgb(200, 30, 40) : qRgb(20, 160, 90));
    QImage other(50, 40, QImage::Format_RGB32);
    other.fill(Qt::blue);
    QTextDocument doc;
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("stripes")), stripes);
    // copy() makes a deep copy, so these pixels are equal but not shared. Giving both pictures one
    // file therefore takes a comparison of their content, not of their name or storage.
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("same-stripes")), stripes.copy());
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("other")), other);
    QTextCursor c(&doc);
    for (const char* name : {"stripes", "other", "stripes", "same-stripes"}) {
        QTextImageFormat f;
        f.setName(QString::fromLatin1(name));
        c.insertImage(f);
    }
    const RtfdPackage pkg = writeRtfd(doc, {});
    ASSERT_TRUE(pkg.ok()) << pkg.error.toStdString();
    EXPECT_EQ(pkg.files.keys(),
              (QStringList{QStringLiteral("TXT.rtf"), QStringLiteral("file-2.tiff"), QStringLiteral("file.tiff")}));
    const QByteArray rtf = pkg.files.value(QStringLiteral("TXT.rtf"));
    // Three references share the first file: "stripes" twice and "same-stripes" once. The space
    // after the name belongs to the search and ends it.
    EXPECT_EQ(rtf.count("NeXTGraphic file.tiff "), 3);
    EXPECT_EQ(rtf.count("NeXTGraphic file-2.tiff "), 1);
    const QByteArray tiff = pkg.files.value(QStringLiteral("file.tiff"));
    // The pixels take 300 * 200 * 4 = 240000 bytes, so the file has to stay below 24000.
    EXPECT_LT(tiff.size(), stripes.sizeInBytes() / 10);  // uncompressed it would be as large as the pixels
    // QImage compares unequal when the pixel formats differ, so the decoded picture is first
    // brought to the format of the original. An exact match also rules out lossy compression.
    EXPECT_EQ(QImage::fromData(tiff, "tiff").convertToFormat(QImage::Format_RGB32), stripes);
}

// Whatever form a picture was decoded to (a one-bit PNG of two colours, a
// palette, grey levels, alpha), the TIFF written for it holds its colours.
TEST(Rtfd, PicturesKeepTheirColoursInEveryPixelFormat)
{
    QImage twoColours(6, 4, QImage::Format_Mono);
    twoColours.setColorTable({qRgb(255, 165, 0), qRgb(30, 60, 200)});
    twoColours.fill(0);
    // In an image with a colour table, fill and setPixel take an index, not a colour: 1 is the
    // blue entry. The pixel lies off the centre, so a mirrored row or a swapped table would show.
    twoColours.setPixel(1, 1, 1);
    QImage palette(6, 4, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 165, 0), qRgb(30, 60, 200), qRgb(10, 200, 10)});
    palette.fill(0);
    palette.setPixel(2, 1, 2);
    QImage translucent(6, 4, QImage::Format_ARGB32);
    translucent.fill(qRgba(200, 30, 40, 255));
    // One fully transparent pixel in an opaque picture: it fails the comparison if the writer
    // drops the alpha channel.
    translucent.setPixel(3, 2, qRgba(0, 0, 0, 0));
    QImage grey(6, 4, QImage::Format_Grayscale8);
    grey.fill(QColor(90, 90, 90));
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        {"one bit, two colours", twoColours},
        {"one bit, least significant first", twoColours.convertToFormat(QImage::Format_MonoLSB)},
        {"black and white", twoColours.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)})},
        {"palette", palette},
        {"alpha", translucent},
        {"grey", grey},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("picture")), c.image);
        QTextImageFormat f;
        f.setName(QStringLiteral("picture"));
        QTextCursor(&doc).insertImage(f);
        const RtfdPackage pkg = writeRtfd(doc, {});
        ASSERT_TRUE(pkg.ok()) << c.name << ": " << pkg.error.toStdString();
        const QImage back = QImage::fromData(pkg.files.value(QStringLiteral("file.tiff")), "tiff");
        ASSERT_FALSE(back.isNull()) << c.name;
        // The decoder may choose another pixel format than the source had, so both sides are
        // converted to ARGB32, where colours and alpha can be compared directly.
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), c.image.convertToFormat(QImage::Format_ARGB32))
            << c.name;
    }
}

TEST(Rtfd, AttachmentsKeepTheirOwnFormatting)
{
    struct Case {
        const char* name;
        QByteArray body;
        // What the attachment character itself must have after writing and reading, independent of
        // the runs beside it.
        bool bold, underlined;
    } cases[] = {
        {"after a bold run", "\\b bold\\b0 " + reference("a.png") + " plain", false, false},
        {"after an underlined run", "\\ul under\\ulnone " + reference("a.png") + " plain", false, false},
        {"inside a bold run", "plain \\b " + reference("a.png") + "\\b0  plain", true, false},
        {"inside an underlined run", "plain \\ul " + reference("a.png") + "\\ulnone  plain", false, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        const QString pkg = tmp.path() + QStringLiteral("/n.rtfd");
        writePackage(pkg, "{\\rtf1\\ansi " + c.body + "}");
        ASSERT_TRUE(testing_support::writeFile(pkg + QStringLiteral("/a.png"), pngBytes(Qt::red)));
        QTextDocument doc;
        ASSERT_TRUE(readRtfd(pkg, &doc, nullptr, nullptr)) << c.name;
        const RtfdPackage out = writeRtfd(doc, {});
        QTextDocument back;
        AttachmentLoader loader = [&](const QString& n) -> std::optional<QByteArray> {
            if (!out.files.contains(n))
                return std::nullopt;
            return out.files.value(n);
        };
        ASSERT_TRUE(readRtf(out.files.value(QStringLiteral("TXT.rtf")), &back, nullptr, nullptr, loader)) << c.name;
        // Finds the attachment by its character, since its position differs from case to case.
        // indexOf gives -1 if it was lost, which the next check catches before the value is used
        // as a position.
        const int at = int(plainText(back).indexOf(QChar::ObjectReplacementCharacter));
        ASSERT_GE(at, 0) << c.name;
        const QTextCharFormat f = formatAt(back, at);
        EXPECT_TRUE(f.isImageFormat()) << c.name;
        EXPECT_EQ(f.fontWeight() >= QFont::DemiBold, c.bold) << c.name;
        EXPECT_EQ(f.fontUnderline(), c.underlined) << c.name;
        // The last character belongs to the closing "plain", which is not bold in any of the
        // cases, so bold from the attachment must not run on past it.
        EXPECT_EQ(formatAt(back, int(plainText(back).size()) - 1).fontWeight() >= QFont::DemiBold, false) << c.name;
    }
}

TEST(Rtfd, PipesAndDevicesAreNeverOpened)
{
    // Each of these would block forever or fill the memory if it were read.
    QTemporaryDir tmp;
    const QString pipe = tmp.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QDir().mkpath(tmp.path() + QStringLiteral("/piped.rtfd"));
    // The package looks normal by name; only the target of the link shows that TXT.rtf is a pipe.
    // Opening a pipe for reading waits until someone writes to it, and nobody does.
    QFile::link(pipe, tmp.path() + QStringLiteral("/piped.rtfd/TXT.rtf"));
    QDir().mkpath(tmp.path() + QStringLiteral("/zero.rtfd"));
    // /dev/zero never reaches an end, so reading it whole would go on until memory runs out.
    QFile::link(QStringLiteral("/dev/zero"), tmp.path() + QStringLiteral("/zero.rtfd/TXT.rtf"));
    ::alarm(120);  // a blocked open ends the test program instead of hanging it
    for (const QString& name : {QStringLiteral("pipe"), QStringLiteral("piped.rtfd"), QStringLiteral("zero.rtfd")}) {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        QTextDocument doc;
        QString error;
        EXPECT_FALSE(readRichTextFile(path, &doc, nullptr, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
        // Fetching only the comment is a separate entry point, so it has to turn the same three
        // paths away itself.
        EXPECT_FALSE(readDocumentCommentFromFile(path).has_value()) << name.toStdString();
    }
    QTextDocument doc;
    EXPECT_FALSE(readRtfd(tmp.path() + QStringLiteral("/zero.rtfd"), &doc, nullptr, nullptr));
    ::alarm(0);
}

TEST(Rtfd, PlaceholdersOfMissingFilesTakeBoundedMemory)
{
    // Every reference asks for a placeholder of another size.
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 300; ++i) {
        // The sides run from 100 to 399 pixels, in twips. With a placeholder of its own for each
        // size, at four bytes per pixel, the document would hold about 84 million bytes.
        const QByteArray twips = QByteArray::number((100 + i) * 20);
        rtf += "{{\\NeXTGraphic gone.tiff \\width" + twips + " \\height" + twips + " \\noorient\n}\xAC}";
    }
    rtf += "}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc, nullptr, nullptr));
    const auto imgs = images(doc);
    ASSERT_EQ(imgs.size(), 300);
    QSet<QString> resources;
    qint64 bytes = 0;
    for (const QTextImageFormat& f : imgs) {
        // References may share one placeholder, and a shared one takes memory only once, so each
        // resource name is counted a single time.
        if (resources.contains(f.name()))
            continue;
        resources.insert(f.name());
        bytes += doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>().sizeInBytes();
    }
    // The limit is an eighth of the budget for decoded pictures, plus 4096 bytes for one picture
    // of 32 by 32 pixels.
    EXPECT_LE(bytes, kMaxDecodedBytesPerDocument / 8 + 32 * 32 * 4);
    // A placeholder is not a picture of the document, so it must not be saved under a new name
    // such as file.tiff.
    EXPECT_FALSE(writeRtfd(doc, {}).files.value(QStringLiteral("TXT.rtf")).contains("file.tiff"));
}
