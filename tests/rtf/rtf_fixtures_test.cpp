// Real RTF files and RTFD packages written by the macOS text system, Word,
// WordPad and others: every one reads without losing text, and writing and
// reading again keeps text and attributes.
#include "RtfTestUtil.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>
#include <QTextImageFormat>

using namespace platform::rtf;
using rtf_test::expectSameDocuments;
using rtf_test::plainText;

namespace {

// The path is relative to the shared fixtures folder, so "rtf" gives that folder plus "/rtf".
// Callers skip first when the shared fixtures are absent.
QString fixtures(const char* sub)
{
    return testing_support::sharedFixturesDir() + QLatin1Char('/') + QLatin1String(sub);
}

// Words of RTF syntax that must never show up as text.
void expectNoSyntaxLeak(const QString& text, const QString& file)
{
    // Several entries are prefixes on purpose: "\\fs2" catches \fs24 as well as \fs28. A new
    // fixture whose own prose quotes one of these words would fail here.
    static const char* leaks[] = {"\\pard",    "\\f0",          "\\fs2",      "\\cf0", "\\'",    "fonttbl",
                                  "colortbl",  "\\NeXTGraphic", "cocoartf",   "\\uc0", "\\u8",   "expandedcolortbl",
                                  "\\fldinst", "HYPERLINK",     "\\listtext", "\\tx5", "\\pict", "\\bin"};
    for (const char* leak : leaks)
        EXPECT_FALSE(text.contains(QLatin1String(leak))) << file.toStdString() << " shows " << leak;
    // Decoders put U+FFFD where bytes do not fit the encoding, so finding one points to a wrong
    // code page or a broken character.
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << file.toStdString() << " has undecodable bytes";
}

// The package written for the document, read back.
RtfdPackage writeAndRead(const QTextDocument& doc, const RtfDocumentInfo& info, QTextDocument* back,
                         RtfDocumentInfo* backInfo, const QString& file)
{
    const RtfdPackage pkg = writeRtfd(doc, info);
    const QByteArray rtf = pkg.files.value(QStringLiteral("TXT.rtf"));
    QString error;
    // Returning nullopt for an unknown name keeps a missing file apart from one that is present
    // but empty. The loader holds pkg by reference, which is fine because it is used only in the
    // read below, while pkg is still alive.
    AttachmentLoader loader = [&](const QString& name) -> std::optional<QByteArray> {
        if (!pkg.files.contains(name))
            return std::nullopt;
        return pkg.files.value(name);
    };
    EXPECT_TRUE(readRtf(rtf, back, backInfo, &error, loader)) << file.toStdString() << error.toStdString();
    // The package goes back to the caller so that the files of two generations can be compared.
    return pkg;
}

// Writing and reading again keeps text, attributes and the comment, and a
// file written so is written again the same.
void readWriteRead(const QTextDocument& doc, const RtfDocumentInfo& info, const QString& file)
{
    QTextDocument back;
    RtfDocumentInfo backInfo;
    const RtfdPackage first = writeAndRead(doc, info, &back, &backInfo, file);
    // The first generation is checked by content: doc is written and read into back, and both must
    // show the same text and formats.
    expectSameDocuments(doc, back, file.toStdString());
    EXPECT_EQ(backInfo.documentComment, info.documentComment) << file.toStdString();
    // The flag is compared besides the string, because an empty comment and no comment at all
    // would have equal strings.
    EXPECT_EQ(backInfo.hasDocumentComment, info.hasDocumentComment) << file.toStdString();
    QTextDocument again;
    RtfDocumentInfo againInfo;
    const RtfdPackage second = writeAndRead(back, backInfo, &again, &againInfo, file);
    // The second generation is checked by bytes: back gives second, second is read into again, and
    // writing again must give the same file names and contents. The first package is not compared
    // with the second, so the first write may still normalise what the source file held.
    EXPECT_EQ(writeRtfd(again, againInfo).files, second.files) << file.toStdString();
}

// A file named by its path under the shared fixtures, folder included, with phrases that must all
// appear in its text. They cover different code pages and languages, so a decoding error shows up
// as a lacking phrase.
struct Expected {
    const char* file;
    std::vector<const char*> phrases;  // UTF-8
};

}  // namespace

// Files without an entry in the table are still read, searched for leaked syntax and
// round-tripped; the table only adds phrases to look for.
TEST(RtfFixtures, EveryRtfFileReadsAndRoundTrips)
{
    SKIP_WITHOUT_SHARED_FIXTURES("rtf");
    // clang-format off
    const Expected expected[] = {
        {"rtf/03-ajzaurus-COPYING-802-mac.rtf", {"GNU GENERAL PUBLIC LICENSE", "Everyone is permitted"}},
        {"rtf/08-svn-notes-cp936-1344.rtf", {"在开发中", "svn更新"}},
        {"rtf/10-texshop-VersionHistory-824-big.rtf", {"``try.tex''", "Geoff Leyland"}},
        {"rtf/28-webclip-info-title-doccomm-list-1404.rtf",
         {"Getting and Cleaning Data - Course Project", "\t1.\tLoads the library", "run_analysis.R"}},
        {"rtf/34-ironapp-Credits-ja-1671.rtf", {"Iron App of Valhalla:", "Brian \"Moses\" Hall K8TIY"}},
        {"rtf/37-rtl-tqr-qr-geezapro-2822.rtf", {"raise ValueError(f\"No plugin named '{name}' registered.\")"}},
        {"rtf/38-newest-2867-geezapro.rtf", {"int[] a = {3, 5, 6, 8, 12, 15, 16, 19, 21};"}},
        {"rtf/39-arabic-cp1256-emoji-surrogates-2580.rtf", {"اسم", "\U0001F53A", "\U0001F4CC", "import yfinance as yf"}},
        {"rtf/44-rtfparserkit-mac10001-ja-824.rtf", {"お読みください"}},
        {"rtf/45-rtfparserkit-mac10007-cyr-102.rtf", {"Комманда разработчиков"}},
        {"rtf/47-rtfparserkit-cp950-1187.rtf", {"Test Text", "Copyright © 2004-2013 Test Project"}},
        {"rtf/49-ogrekit-ReadMe-mac10001-102.rtf", {"OgreKit is a regular expression framework for Cocoa."}},
        {"rtf/50-latexit-Lisez-moi-824-mac.rtf", {"Informations Générales", "Système requis"}},
        {"rtf-other/05-wordpad-riched20-korean-cp949.rtf", {"MS Project Addin ProjectPlus"}},
        {"rtf-other/06-wordpad-riched20-turkish-cp1254.rtf", {"Turkish Encoding."}},
        {"rtf-other/07-riched20-japanese-cp932.rtf", {"お元気ですか？"}},
        {"rtf-other/08-msftedit-unicode-fbidis.rtf",
         {"Արամ", "Johann Strauß", "België\tRené Magritte", "中国", "Česká republika"}},
        {"rtf-other/04-word11-thai-cp874.rtf", {"1. Test Heading", "Some more test text"}},
    };
    // clang-format on
    int checked = 0;
    // Only the first folder is tested for above. If the second were missing, its list would be
    // empty and the count at the end would fail.
    for (const char* sub : {"rtf", "rtf-other"}) {
        const QDir dir(fixtures(sub));
        for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(name);
            QTextDocument doc;
            RtfDocumentInfo info;
            QString error;
            // A file that cannot be read ends the whole test here, so later files go unchecked
            // until it reads.
            ASSERT_TRUE(readRichTextFile(path, &doc, &info, &error)) << path.toStdString() << error.toStdString();
            const QString text = plainText(doc);
            if (!name.startsWith(QLatin1String("02-inform7"))) {  // a generator's file without body text
                EXPECT_GT(text.trimmed().size(), 0) << path.toStdString();
            }
            expectNoSyntaxLeak(text, path);
            for (const Expected& e : expected) {
                // Entries carry the folder, so files of the same name in both folders would stay
                // apart.
                if (QString::fromLatin1(e.file) != QLatin1String(sub) + QLatin1Char('/') + name)
                    continue;
                ++checked;
                for (const char* phrase : e.phrases)
                    EXPECT_TRUE(text.contains(QString::fromUtf8(phrase)))
                        << path.toStdString() << " lacks \"" << phrase << "\"";
            }
            readWriteRead(doc, info, path);
        }
    }
    // Each path is visited once, so each entry can add at most one. A renamed or deleted fixture
    // would otherwise drop its phrase checks silently.
    EXPECT_EQ(checked, int(std::size(expected))) << "every fixture named above exists";
}

TEST(RtfFixtures, InformationGroups)
{
    SKIP_WITHOUT_SHARED_FIXTURES("rtf");
    QTextDocument doc;
    RtfDocumentInfo info;
    ASSERT_TRUE(readRichTextFile(fixtures("rtf/28-webclip-info-title-doccomm-list-1404.rtf"), &doc, &info, nullptr));
    const QString comment = QStringLiteral(
        "coursera-getting-and-cleaning-data-project - course project for Coursera \"Getting and Cleaning Data\"");
    EXPECT_EQ(info.documentComment, comment);
    EXPECT_TRUE(info.title.contains(QString::fromUtf8("README.md at master · bgentry")));
    // The comment can also be fetched from the file alone, and both ways must agree.
    EXPECT_EQ(readDocumentCommentFromFile(fixtures("rtf/28-webclip-info-title-doccomm-list-1404.rtf")), comment);
    // A file without a comment gives no value, not an empty string.
    EXPECT_FALSE(readDocumentCommentFromFile(fixtures("rtf/47-rtfparserkit-cp950-1187.rtf")).has_value());

    // The same doc and info are used again, so the title and author expected below must replace
    // what the first file left there.
    ASSERT_TRUE(readRichTextFile(fixtures("rtf/47-rtfparserkit-cp950-1187.rtf"), &doc, &info, nullptr));
    EXPECT_EQ(info.title, QStringLiteral("Title"));
    EXPECT_EQ(info.author, QStringLiteral("Test Author"));
}

TEST(RtfFixtures, LinksAndFontNamesOfRealFiles)
{
    SKIP_WITHOUT_SHARED_FIXTURES("rtf");
    QTextDocument doc;
    ASSERT_TRUE(readRichTextFile(fixtures("rtf/13-texshop-InactiveFolder-1038.rtf"), &doc, nullptr, nullptr));
    QStringList hrefs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                hrefs << it.fragment().charFormat().anchorHref();
    EXPECT_TRUE(hrefs.contains(QStringLiteral("http://www.luatex.org/")));

    ASSERT_TRUE(readRichTextFile(fixtures("rtf-other/05-wordpad-riched20-korean-cp949.rtf"), &doc, nullptr, nullptr));
    // The family name lies outside ASCII, so it matches only if the font's name was decoded
    // correctly. A character without a family would give an empty string here.
    EXPECT_EQ(rtf_test::formatAt(doc, 0).fontFamilies().toStringList().value(0), QString::fromUtf8("맑은 고딕"));
}

// Checks each attachment against the package folder on disk: what was loaded must have the file's
// size, and what is marked missing must really not be there.
TEST(RtfdFixtures, EveryPackageReadsWithItsPictures)
{
    SKIP_WITHOUT_SHARED_FIXTURES("rtfd");
    const QDir dir(fixtures("rtfd"));
    int packages = 0;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        QTextDocument doc;
        RtfDocumentInfo info;
        QString error;
        ASSERT_TRUE(readRichTextFile(path, &doc, &info, &error)) << path.toStdString() << error.toStdString();
        ++packages;
        const QString text = plainText(doc);
        EXPECT_GT(text.trimmed().size(), 0) << path.toStdString();
        expectNoSyntaxLeak(text, path);
        // Every referenced file that is in the package was loaded.
        int attachments = 0, loaded = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (!f.isImageFormat())
                    continue;
                ++attachments;
                const QTextImageFormat img = f.toImageFormat();
                // This holds for missing attachments too: even those need an image resource under
                // their name to show something in the text.
                EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(img.name())).isNull());
                const QString file = img.property(AttachmentFileName).toString();
                // The name is tried as stored and in composed form, because an accented letter may
                // be one code point or a letter plus a combining mark, and some file systems tell
                // the two apart.
                const bool present =
                    QFileInfo::exists(path + QLatin1Char('/') + file) ||
                    QFileInfo::exists(path + QLatin1Char('/') + file.normalized(QString::NormalizationForm_C));
                if (!img.property(AttachmentMissing).toBool()) {
                    ++loaded;
                    EXPECT_EQ(img.property(AttachmentData).toByteArray().size(),
                              QFileInfo(path + QLatin1Char('/') + file).size())
                        << file.toStdString();
                } else {
                    EXPECT_FALSE(present) << path.toStdString() << ": " << file.toStdString() << " was not loaded";
                }
            }
        // The expected answer comes from the count just made, so packages with pictures and those
        // without are both covered.
        EXPECT_EQ(documentHasAttachments(doc), attachments > 0) << path.toStdString();
        if (name.startsWith(QLatin1String("ajzaurus"))) {
            EXPECT_EQ(loaded, 4);
        }
        if (name.startsWith(QLatin1String("beolingus-Readme-2019"))) {
            // With no attachments, the check above also requires documentHasAttachments to be
            // false for this package.
            EXPECT_EQ(attachments, 0);
        }
        readWriteRead(doc, info, path);
    }
    // The number is fixed so that a package lost from the folder is noticed; adding one means
    // raising it. On failure the message lists the folders found.
    EXPECT_EQ(packages, 12) << dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(QLatin1Char(',')).toStdString();
}

TEST(RtfdFixtures, ChineseTablesPackage)
{
    SKIP_WITHOUT_SHARED_FIXTURES("rtfd");
    QTextDocument doc;
    ASSERT_TRUE(readRichTextFile(fixtures("rtfd/xujinjin-root-zh-cp936-tables.rtfd"), &doc, nullptr, nullptr));
    const QString text = plainText(doc);
    EXPECT_TRUE(documentHasAttachments(doc));
    // Cells are separated by tabs; no cell text is lost.
    EXPECT_TRUE(text.contains(QLatin1Char('\t')));
}
