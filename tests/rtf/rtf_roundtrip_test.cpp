// Writing RTF and reading it back: the note form, attributes, the comment and
// the background colour survive unchanged.
#include "RtfTestUtil.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>

using namespace platform::rtf;
using rtf_test::expectSameDocuments;
using rtf_test::formatAt;
using rtf_test::plainText;

namespace {

// A note as the macOS text system writes it, in our writer's exact layout.
const char kCocoaNote[] =
    "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n"
    "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fswiss\\fcharset0 "
    "Helvetica-Bold;}\n"
    "{\\colortbl;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}\n"
    "{\\*\\expandedcolortbl;;\\csgenericrgb\\c100000\\c0\\c0;}\n"
    "{\\info\n"
    "{\\doccomm \\{\"anchor\":3,\"themeKey\":\"TAB1\",\"p\":\"a\\\\b\\{\\}\\uc0\\u8364 \\u233 \"\\}}}"
    "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
    "{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shpfhdr0\\shpbxmargin"
    "\\shpbxignore\\shpbymargin\\shpbyignore\\shpwr0\\shpwrk0\\shpfblwtxt1\\shplid1025{\\sp{\\sn shapeType}"
    "{\\sv 1}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fillColor}{\\sv 12648447}}"
    "{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn bWMode}"
    "{\\sv 9}}{\\sp{\\sn fBackground}{\\sv 1}}}}}\n"
    "\\pard\\tx560\\tx1120\\tx1680\\pardirnatural\\partightenfactor0\n"
    "\\f0\\fs24 \\cf0 Shopping list\\\n"
    "\\f1\\b \\cf2 Milk\\\n"
    "\\pard\\li720\\fi-360\\qc\\pardirnatural\\partightenfactor0\n"
    "\\f0\\b0 \\cf0 Caf\\uc0\\u233  \\u8364 \\u55357 \\u56832 \\ul done\\ulnone  "
    "{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/\"}}{\\fldrslt \\cf2 link}}}";

}  // namespace

// The note goes from bytes to a document and back. If only the last comparison fails, the fault
// lies in writing. It is byte for byte, so a change in the writer's order of control words,
// spacing or line breaks needs the same change in the note above.
TEST(RtfRoundTrip, CocoaNoteIsWrittenBackUnchanged)
{
    QTextDocument doc;
    RtfDocumentInfo info;
    QString error;
    ASSERT_TRUE(readRtf(kCocoaNote, &doc, &info, &error)) << error.toStdString();
    EXPECT_EQ(info.documentComment, QString::fromUtf8("{\"anchor\":3,\"themeKey\":\"TAB1\",\"p\":\"a\\b{}€é\"}"));
    ASSERT_TRUE(info.backgroundColor.has_value());
    // The fillColor number holds red in its lowest byte: 12648447 is 192 * 65536 + 255 * 256 +
    // 255, so blue is 192 and red and green are 255.
    EXPECT_EQ(*info.backgroundColor, QColor(255, 255, 192));
    EXPECT_EQ(plainText(doc).toStdString(), "Shopping list\nMilk\nCafé €😀done link");
    EXPECT_EQ(writeRtf(doc, info).toStdString(), std::string(kCocoaNote));
}

TEST(RtfRoundTrip, AttributesSurviveWritingAndReading)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    // Each run starts from a new Helvetica 12 format that the callback then changes, so no
    // attribute leaks from one run into the next.
    auto add = [&](const QString& text, const std::function<void(QTextCharFormat&)>& set) {
        QTextCharFormat f;
        f.setFontFamilies({QStringLiteral("Helvetica")});
        f.setFontPointSize(12);
        set(f);
        c.insertText(text, f);
    };
    add(QStringLiteral("plain "), [](QTextCharFormat&) {});
    add(QStringLiteral("bold "), [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); });
    add(QStringLiteral("italic "), [](QTextCharFormat& f) { f.setFontItalic(true); });
    // RTF counts font sizes in half points, so 23.5 can be written exactly, as 47; a size between
    // two halves could not come back the same.
    add(QStringLiteral("big "), [](QTextCharFormat& f) { f.setFontPointSize(23.5); });
    add(QStringLiteral("times "), [](QTextCharFormat& f) { f.setFontFamilies({QStringLiteral("Times New Roman")}); });
    add(QStringLiteral("red "), [](QTextCharFormat& f) { f.setForeground(QColor(200, 10, 20)); });
    add(QStringLiteral("marked "), [](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); });
    add(QStringLiteral("under "), [](QTextCharFormat& f) { f.setFontUnderline(true); });
    add(QStringLiteral("dotted "), [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::DotLine); });
    add(QStringLiteral("struck "), [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
    add(QStringLiteral("sup"), [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); });
    add(QStringLiteral("sub "), [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    // The type has to be set along with the number: Qt takes letter spacing as a percentage by
    // default, and 1.5 would then mean 1.5 percent of the normal width.
    add(QStringLiteral("wide "), [](QTextCharFormat& f) {
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(1.5);
    });
    add(QStringLiteral("link"), [](QTextCharFormat& f) {
        f.setAnchor(true);
        f.setAnchorHref(QStringLiteral("https://example.com/?q=x&y={1}\\z"));
    });
    // These characters need more than a plain copy: RTF's own backslash and braces, two characters
    // outside ASCII, an emoji of two UTF-16 units, and a tab.
    add(QString::fromUtf8(" \\{}ü€😀\t"), [](QTextCharFormat&) {});
    QTextBlockFormat bf;
    bf.setAlignment(Qt::AlignHCenter);
    bf.setLeftMargin(36);
    bf.setRightMargin(10);
    bf.setTextIndent(-18);
    bf.setTopMargin(3);
    bf.setBottomMargin(6);
    bf.setLineHeight(14, QTextBlockFormat::MinimumHeight);
    bf.setTabPositions({QTextOption::Tab(28, QTextOption::LeftTab), QTextOption::Tab(56, QTextOption::RightTab)});
    c.insertBlock(bf);
    add(QStringLiteral("centred"), [](QTextCharFormat&) {});
    QTextBlockFormat bf2;
    bf2.setAlignment(Qt::AlignJustify);
    bf2.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.insertBlock(bf2);
    add(QStringLiteral("justified"), [](QTextCharFormat&) {});
    QTextBlockFormat bf3;
    bf3.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    bf3.setLineHeight(20, QTextBlockFormat::FixedHeight);
    // The next block follows at once, so this right-aligned paragraph stays empty and has a format
    // but no text. The default format passed to that next block keeps the alignment and line
    // height from running on.
    c.insertBlock(bf3);
    c.insertBlock(QTextBlockFormat());
    add(QStringLiteral("after an empty line"), [](QTextCharFormat&) {});

    RtfDocumentInfo info;
    // After C++ unescaping the value holds two backslashes, bare braces, a ü, an emoji and a final
    // line break. Written raw, the braces would open and close RTF groups and the line break would
    // be ignored by a reader.
    info.documentComment = QString::fromUtf8("{\"k\":\"\\\\ { } ü 😀\",\"n\":1}\n");
    info.backgroundColor = QColor(12, 34, 56);
    const QByteArray rtf = writeRtf(doc, info);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\cocoartf"));
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass
    // the comparison.
    for (char ch : rtf)
        ASSERT_TRUE(static_cast<unsigned char>(ch) < 0x80) << "RTF output is 7-bit";

    QTextDocument back;
    RtfDocumentInfo backInfo;
    QString error;
    ASSERT_TRUE(readRtf(rtf, &back, &backInfo, &error)) << error.toStdString();
    expectSameDocuments(doc, back, "built document");
    EXPECT_EQ(backInfo.documentComment, info.documentComment);
    EXPECT_EQ(backInfo.backgroundColor, info.backgroundColor);
    // A second pass gives the same bytes.
    EXPECT_EQ(writeRtf(back, backInfo), rtf);
}

TEST(RtfRoundTrip, ListItemsKeepTheirMarkersAsText)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("first"));
    // createList puts the cursor's paragraph into the list, and insertBlock copies that
    // paragraph's format, so the second item joins the same list and is numbered 2.
    c.createList(QTextListFormat::ListDecimal);
    c.insertBlock();
    c.insertText(QStringLiteral("second"));
    QTextDocument back;
    ASSERT_TRUE(readRtf(writeRtf(doc, {}), &back, nullptr, nullptr));
    EXPECT_EQ(plainText(back).toStdString(), "\t1.\tfirst\n\t2.\tsecond");
}

TEST(RtfRoundTrip, QuotesInLinksAreEncoded)
{
    // A quote would end the field's quoted target early.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(QStringLiteral("https://example.com/?q=\"x\""));
    c.insertText(QStringLiteral("link"), f);
    QTextDocument back;
    ASSERT_TRUE(readRtf(writeRtf(doc, {}), &back, nullptr, nullptr));
    // The quotes stay percent-encoded after reading, so such an address does not come back
    // character for character; 0x22 is the code of the quote.
    EXPECT_EQ(formatAt(back, 0).anchorHref().toStdString(), "https://example.com/?q=%22x%22");
}

TEST(RtfRoundTrip, BackgroundOnlyWhenSetAndCommentFastPath)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("x"));
    RtfDocumentInfo info;
    info.documentComment = QStringLiteral("{\"a\":1}");
    const QByteArray rtf = writeRtf(doc, info);
    EXPECT_FALSE(rtf.contains("background"));
    EXPECT_EQ(readDocumentComment(rtf), info.documentComment);

    RtfDocumentInfo back;
    QTextDocument other;
    ASSERT_TRUE(readRtf(rtf, &other, &back, nullptr));
    EXPECT_FALSE(back.backgroundColor.has_value());

    info.backgroundColor = QColor(10, 20, 30, 128);
    ASSERT_TRUE(readRtf(writeRtf(doc, info), &other, &back, nullptr));
    ASSERT_TRUE(back.backgroundColor.has_value());
    // rgb() gives the colour with an opaque alpha, so red, green and blue must match exactly while
    // the alpha, checked apart, may be off by one.
    EXPECT_EQ(back.backgroundColor->rgb(), QColor(10, 20, 30).rgb());
    EXPECT_NEAR(back.backgroundColor->alpha(), 128, 1);
}

TEST(RtfRoundTrip, KeptPostScriptNameIsWrittenWhileTheFaceMatches)
{
    // The font name read is written again with \b and \i beside it; no face
    // name is made up, and a name whose face no longer fits gives way to the
    // family.
    const struct {
        const char* name;
        const char* font;     // the font table entry read
        int weight;           // merged into the whole text, 0: none
        int italic;           // merged, -1: none
        // The semicolon ends the entry and belongs in the search: "Arial;" is not found inside
        // "Arial-BoldMT;", so the "unbolded" case cannot pass on the old name.
        const char* written;  // the font table entry written
        const char* notWritten;
        const char* family;  // read back
        bool bold, slanted;  // read back
    } cases[] = {
        {"kept", "HelveticaNeue-Light", 0, -1, "HelveticaNeue-Light;", nullptr, "Helvetica Neue", false, false},
        {"bolded", "HelveticaNeue-Light", QFont::Bold, -1, "HelveticaNeue-Light;", "HelveticaNeue-Bold",
         "Helvetica Neue", true, false},
        {"bolded MT", "ArialMT", QFont::Bold, -1, "ArialMT;", "Arial-Bold", "Arial", true, false},
        {"slanted PS", "CourierNewPSMT", 0, 1, "CourierNewPSMT;", "CourierNew-Italic", "Courier New", false, true},
        {"bold face stays bold", "CourierNewPS-BoldMT", 0, -1, "CourierNewPS-BoldMT;", nullptr, "Courier New", true,
         false},
        {"unbolded", "Arial-BoldMT", QFont::Normal, -1, "Arial;", "Arial-BoldMT", "Arial", false, false},
        {"upright again", "Helvetica-Oblique", 0, 0, "Helvetica;", "Helvetica-Oblique", "Helvetica", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0\\fnil\\fcharset0 ") + c.font + ";}\\f0\\fs24 a}",
                            &doc, nullptr, nullptr));
        QTextCursor cursor(&doc);
        cursor.select(QTextCursor::Document);
        QTextCharFormat change;
        // QFont::Normal is not 0, so "unbolded" does merge a weight. For italic, 0 is a real
        // request for upright text, which is why -1 stands for no change there.
        if (c.weight)
            change.setFontWeight(c.weight);
        if (c.italic >= 0)
            change.setFontItalic(c.italic != 0);
        // Merging touches only the properties set in change, so everything else the reader put on
        // the text is still there when it is written. An empty change leaves the text as read.
        cursor.mergeCharFormat(change);
        const QByteArray rtf = writeRtf(doc, {});
        EXPECT_TRUE(rtf.contains(c.written)) << rtf.constData();
        // A null entry means there is nothing to look for; as an empty search string it would
        // count as found in any output.
        if (c.notWritten) {
            EXPECT_FALSE(rtf.contains(c.notWritten)) << rtf.constData();
        }
        QTextDocument back;
        ASSERT_TRUE(readRtf(rtf, &back, nullptr, nullptr));
        EXPECT_EQ(formatAt(back, 0).fontFamilies().toStringList().value(0), QString::fromLatin1(c.family));
        EXPECT_EQ(formatAt(back, 0).fontWeight() >= 600, c.bold);
        EXPECT_EQ(formatAt(back, 0).fontItalic(), c.slanted);
    }
    // Text in a family without a font name of its own is written under the
    // family's name.
    QTextDocument doc;
    QTextCharFormat georgia;
    georgia.setFontFamilies({QStringLiteral("Georgia")});
    georgia.setFontWeight(QFont::Bold);
    georgia.setFontItalic(true);
    QTextCursor(&doc).insertText(QStringLiteral("g"), georgia);
    const QByteArray rtf = writeRtf(doc, {});
    EXPECT_TRUE(rtf.contains(" Georgia;")) << rtf.constData();
    EXPECT_FALSE(rtf.contains("Georgia-BoldItalic")) << rtf.constData();
    QTextDocument back;
    ASSERT_TRUE(readRtf(rtf, &back, nullptr, nullptr));
    // The table holds only the plain family name, so the weight and slant have to come back from
    // the formatting of the text itself.
    EXPECT_GE(formatAt(back, 0).fontWeight(), 600);
    EXPECT_TRUE(formatAt(back, 0).fontItalic());
}

// What was written, read and written again, gives the same bytes: line
// colours of text without the line, or text in no named font, leave nothing
// in the tables that the file would not give back.
TEST(RtfRoundTrip, WritingWhatWasWrittenGivesTheSameBytes)
{
    // The inputs are not in the writer's layout, lacking its \cocoartf header for one, so the
    // input is never compared. The first output is read and written again, and that second output
    // must equal the first.
    const QByteArray cases[] = {
        "{\\rtf1\\ansi{\\colortbl;\\red0\\green98\\blue161;}\\ulc1 line colour, no line \\ul lined\\ulnone}",
        "{\\rtf1\\ansi{\\colortbl;\\red9\\green8\\blue7;}\\strikec1 strike colour, no strike}",
        "{\\rtf1\\ansi no font table}",
        "{\\rtf1\\ansi a{\\pict 0102}{\\pict\\wmetafile8 0102}{\\pict 0102}b}",
    };
    for (const QByteArray& rtf : cases) {
        SCOPED_TRACE(rtf.constData());
        QTextDocument first;
        RtfDocumentInfo info;
        ASSERT_TRUE(readRtf(rtf, &first, &info, nullptr));
        const QByteArray written = writeRtf(first, info);
        QTextDocument second;
        RtfDocumentInfo secondInfo;
        ASSERT_TRUE(readRtf(written, &second, &secondInfo, nullptr));
        EXPECT_EQ(writeRtf(second, secondInfo), written);
    }
}
