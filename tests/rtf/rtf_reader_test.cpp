// Reading RTF: text decoding, attributes, links, the information group, the
// background shape, attachments and hostile input.
#include "RtfTestUtil.h"

#include <QColor>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <QStringDecoder>

#include <cmath>

using namespace platform::rtf;
using rtf_test::formatAt;
using rtf_test::indexOf;
using rtf_test::plainText;
using rtf_test::readText;

namespace {

// One row of the decoding table. The source is a QByteArray rather than a C string because a row
// may hold a NUL byte, and the name is printed when the row fails.
struct TextCase {
    const char* name;
    QByteArray rtf;
    QString expected;
};

QString u(const char16_t* s)
{
    return QString::fromUtf16(s);
}

}  // namespace

TEST(RtfReader, DecodesTextForms)
{
    // clang-format off
    const TextCase cases[] = {
        {"escapes", R"({\rtf1\ansi a\\b\{c\}d})", QStringLiteral("a\\b{c}d")},
        {"paragraphs", "{\\rtf1\\ansi one\\\ntwo\\par three}", QStringLiteral("one\ntwo\nthree")},
        {"tab and line", R"({\rtf1\ansi a\tab b\line c})", u(u"a\tb\u2028c")},
        {"raw tab", "{\\rtf1\\ansi a\tb}", QStringLiteral("a\tb")},
        {"line breaks in source are no text", "{\\rtf1\\ansi a\r\nb\nc}", QStringLiteral("abc")},
        {"specials", R"({\rtf1\ansi \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\~\-\_})",
         u(u"\u2014\u2013\u2022\u2018\u2019\u201C\u201D\u00A0\u00AD\u2011")},
        {"cp1252 hex", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80 \'93x\'94})", u(u"café € \u201Cx\u201D")},
        {"mac roman", R"({\rtf1\mac\ansicpg10000 G\'8en\'8erales \'a5})", u(u"Générales \u2022")},
        {"cp1251 document", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", u(u"Привет")},
        {"fcharset 204 font", R"({\rtf1\ansi{\fonttbl\f0\fnil\fcharset204 Arial;}\f0 \'cf\'f0})", u(u"Пр")},
        {"fcharset 128 double byte", R"({\rtf1\ansi{\fonttbl\f0\fnil\fcharset128 MS;}\f0 \'82\'a8\'8c\'b3\'8b\'43})",
         u(u"お元気")},
        {"fcharset 134", R"({\rtf1\ansi{\fonttbl\f0\fnil\fcharset134 SimSun;}\f0 \'d6\'d0\'b9\'fa})", u(u"中国")},
        {"fcharset 136", R"({\rtf1\ansi{\fonttbl\f0\fnil\fcharset136 Ming;}\f0 \'a4\'a4\'a4\'e5})", u(u"中文")},
        {"fcharset 178", R"({\rtf1\ansi{\fonttbl\f0\fnil\fcharset178 Geeza;}\f0 \'c7\'d3\'e3})", u(u"اسم")},
        {"fcharset 0 in a double-byte document is 1252",
         R"({\rtf1\ansi\ansicpg950{\fonttbl\f0\fnil\fcharset0 Lucida;}\f0 \'a9 2004})", u(u"© 2004")},
        {"unicode with uc0", R"({\rtf1\ansi \uc0\u1050 \u1086 x})", u(u"Коx")},
        {"unicode skips fallback", R"({\rtf1\ansi \uc1\u1050?\u1086?x})", u(u"Коx")},
        {"uc2 skips two fallback bytes", R"({\rtf1\ansi \uc2\u20013\'d6\'d0x})", u(u"中x")},
        {"negative unicode", R"({\rtf1\ansi \uc0\u-3913 })", u(u"\uF0B7")},
        {"surrogate pair", R"({\rtf1\ansi \uc0\u55357 \u56634 !})", QString::fromUcs4(U"\U0001F53A!")},
        {"uc is scoped to its group", R"({\rtf1\ansi {\uc0\u1050 }\u1086?})", u(u"Ко")},
        {"unknown starred groups are skipped", R"({\rtf1\ansi a{\*\unknownthing secret}b})", QStringLiteral("ab")},
        {"skipped destinations", R"({\rtf1\ansi{\stylesheet{\s0 Normal;}}{\*\listtable{\list x}}a})",
         QStringLiteral("a")},
        {"listtext stays", R"({\rtf1\ansi {\listtext	1.	}Item\par})", QStringLiteral("\t1.\tItem\n")},
        {"table cells and rows",
         R"({\rtf1\ansi \trowd\cellx100\cellx200 \intbl a\cell b\cell \row \trowd \intbl c\cell d\cell \row after})",
         QStringLiteral("a\tb\nc\td\nafter")},
        {"trailing empty cells keep their tabs",
         R"({\rtf1\ansi \trowd\cellx1000\cellx2000\cellx3000\pard\intbl A\cell\pard\intbl\cell\pard\intbl\cell\row})",
         QStringLiteral("A\t\t\n")},
        {"a row of empty cells",
         R"({\rtf1\ansi \trowd\cellx1000\cellx2000\pard\intbl\cell\pard\intbl\cell\row x})",
         QStringLiteral("\t\nx")},
        {"empty cells on both sides",
         R"({\rtf1\ansi \trowd\intbl\cell b\cell\cell\row})", QStringLiteral("\tb\t\n")},
        {"lead byte without its trail byte", R"({\rtf1\ansi\ansicpg932 a\'83\par b})", u(u"a\uFFFD\nb")},
        {"lead byte before a byte that cannot trail", R"({\rtf1\ansi\ansicpg936 \'d6\'20\'d6\'d0})", u(u"\uFFFD 中")},
        {"bin data is skipped", QByteArray("{\\rtf1\\ansi a{\\*\\x \\bin4 }}}}}b}"), QStringLiteral("ab")},
        {"field result is text", R"({\rtf1\ansi {\field{\*\fldinst{PAGE}}{\fldrslt 7}}})", QStringLiteral("7")},
        {"text after the last group is ignored", R"({\rtf1\ansi a}b)", QStringLiteral("a")},
        {"nul bytes are dropped", QByteArray("{\\rtf1\\ansi a\0b}", 16), QStringLiteral("ab")},
    };
    // clang-format on
    for (const TextCase& c : cases)
        EXPECT_EQ(readText(c.rtf), c.expected) << c.name;
}

// Checks decodeCodePage against an independent source, byte by byte, so a single wrong entry is
// reported with its code page and position.
TEST(RtfReader, BuiltInCodePagesMatchTheSystemConverters)
{
    for (auto [cp, name] : {std::pair{10000, "macintosh"}, std::pair{1252, "windows-1252"}}) {
        // A Qt build may lack converters for legacy encodings, and then there is nothing to
        // compare with. GTEST_SKIP returns from the whole test function, not just from this turn
        // of the loop.
        if (!QStringDecoder(name).isValid())
            GTEST_SKIP() << "this Qt has no converter for " << name;
        // Only the upper half is compared, because both encodings agree with ASCII below 0x80.
        for (int b = 0x80; b <= 0xFF; ++b) {
            // A decoder keeps state between calls, so each byte gets a new one and cannot be
            // affected by the byte before it.
            QStringDecoder decoder(name);
            const QByteArray byte(1, char(b));
            const QString theirs = decoder.decode(byte);
            if (theirs.size() != 1 || theirs.at(0) == QChar::ReplacementCharacter)
                continue;  // positions the converter leaves undefined
            // The code units are compared as numbers. Taking at(0) relies on decodeCodePage
            // returning at least one character for a single byte.
            EXPECT_EQ(decodeCodePage(cp, byte).at(0).unicode(), theirs.at(0).unicode())
                << "code page " << cp << " byte " << b;
        }
    }
}

// The font table mixes entries written directly in the table with one in a group of its own, and
// both forms must be understood. Each letter of the body uses a different font, so its position in
// the text selects the row to compare.
TEST(RtfReader, FontTableGivesFamilyWeightSlantAndKeepsTheName)
{
    QTextDocument doc;
    ASSERT_TRUE(
        readRtf(R"({\rtf1\ansi{\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fswiss\fcharset0 Helvetica-BoldOblique;)"
                R"({\f2\fnil\fcharset0 TimesNewRomanPSMT;}\f3\fnil\fcharset0 Arial-BoldMT;})"
                R"(\f0\fs24 a\f1 b\f2 c\f3 d})",
                &doc, nullptr, nullptr));
    // The family is the name after mapping, while ps is the name exactly as the font table spelled
    // it. Both have to be available from the same character format.
    struct Expect {
        int pos;
        const char* family;
        bool bold;
        bool italic;
        const char* ps;
    };
    const Expect expects[] = {
        {0, "Helvetica", false, false, "Helvetica"},
        {1, "Helvetica", true, true, "Helvetica-BoldOblique"},
        {2, "Times New Roman", false, false, "TimesNewRomanPSMT"},
        {3, "Arial", true, false, "Arial-BoldMT"},
    };
    for (const Expect& e : expects) {
        const QTextCharFormat f = formatAt(doc, e.pos);
        EXPECT_EQ(f.fontFamilies().toStringList().value(0), QString::fromLatin1(e.family)) << e.pos;
        // Bold is tested as a threshold of 600, so this test does not fix the exact weight; the
        // PostScript name test does.
        EXPECT_EQ(f.fontWeight() >= 600, e.bold) << e.pos;
        EXPECT_EQ(f.fontItalic(), e.italic) << e.pos;
        EXPECT_EQ(f.property(FontPostScriptName).toString(), QString::fromLatin1(e.ps)) << e.pos;
        // \fs counts half points, so \fs24 is 12 points. It is given once before the first letter
        // and must survive the three font changes that follow.
        EXPECT_DOUBLE_EQ(f.fontPointSize(), 12.0);
    }
}

// Tests the name mapping directly, without an RTF document around it, so a failure here points at
// fontFaceForPostScriptName and not at the parser.
TEST(RtfReader, PostScriptNamesMapToFaces)
{
    struct Case {
        const char* name;
        const char* family;
        int weight;
        bool italic;
    };
    // The rows pin down rules that pull against each other. LucidaGrande is split at its capital,
    // but AppleGothic and AppleMyungjo stay whole. The PS and MT parts of TimesNewRomanPS-BoldMT
    // vanish while Bold becomes 700, and a leading ST is dropped from STSongti-SC-Regular. W3
    // counts as the normal weight of 400, not as light. A change to one rule should be checked
    // against all rows.
    const Case cases[] = {
        {"Helvetica-Bold", "Helvetica", 700, false},
        {"Times-Roman", "Times", 400, false},
        {"HelveticaNeue-Light", "Helvetica Neue", 300, false},
        {"LucidaGrande", "Lucida Grande", 400, false},
        {"Menlo-Regular", "Menlo", 400, false},
        {"Georgia-BoldItalic", "Georgia", 700, true},
        {"Times New Roman", "Times New Roman", 400, false},
        {"HiraMinProN-W3", "Hiragino Mincho ProN", 400, false},
        {"CourierNewPS-BoldMT", "Courier New", 700, false},
        {"CourierNewPS-ItalicMT", "Courier New", 400, true},
        {"TimesNewRomanPS-BoldMT", "Times New Roman", 700, false},
        {"TimesNewRomanPSMT", "Times New Roman", 400, false},
        {"STSongti-SC-Regular", "Songti SC", 400, false},
        {"STKaiti-TC-Bold", "Kaiti TC", 700, false},
        {"AppleGothic", "AppleGothic", 400, false},
        {"AppleMyungjo", "AppleMyungjo", 400, false},
        // Installed fonts (fonts-dejavu-core) answer with their own family.
        {"DejaVuSansMono-Bold", "DejaVu Sans Mono", 700, false},
        {"DejaVuSerif-Italic", "DejaVu Serif", 400, true},
        {"DejaVuSans-Thin", "DejaVu Sans", 100, false},  // not installed, its family is
    };
    for (const Case& c : cases) {
        const FontFace face = fontFaceForPostScriptName(QString::fromLatin1(c.name));
        EXPECT_EQ(face.family, QString::fromLatin1(c.family)) << c.name;
        EXPECT_EQ(face.weight, c.weight) << c.name;
        EXPECT_EQ(face.italic, c.italic) << c.name;
    }
}

TEST(RtfReader, CharacterAttributes)
{
    QTextDocument doc;
    // Each attribute is switched on, covers one capital letter and is switched off again, so a
    // leftover from one letter would show on a later one. The space after a control word only ends
    // it and is not text. The colour table starts with an empty entry, number 0, which makes \cf1
    // red and \cf2 or \cb2 blue.
    const QByteArray rtf =
        R"({\rtf1\ansi{\fonttbl\f0\fswiss\fcharset0 Helvetica;}{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
        R"(\f0\fs24 \cf1 R\cf0 \cb2 B\cb0 \ul U\ulnone \uldb D\ulnone \strike S\strike0 \super P\nosupersub )"
        R"(\sub Q\nosupersub \fs36 L\fs24 \expnd2\expndtw10 E\expnd0\expndtw0 \up6 O\up0 \b X\b0 \i Y\i0 \plain Z})";
    ASSERT_TRUE(readRtf(rtf, &doc, nullptr, nullptr));
    const QString text = doc.toPlainText();
    // Asserted before the formats are looked at, because the lookup below finds letters by their
    // place in this string.
    ASSERT_EQ(text, QStringLiteral("RBUDSPQLEOXYZ"));
    // Works only while each letter occurs once and the text is a single paragraph, so that an
    // index in the string is also a position in the document.
    auto at = [&](QChar c) { return formatAt(doc, int(text.indexOf(c))); };
    EXPECT_EQ(at('R').foreground().color(), QColor(255, 0, 0));
    // \cf0 must take the colour away instead of setting black, so the text keeps following the
    // default colour.
    EXPECT_FALSE(at('B').hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(at('B').background().color(), QColor(0, 0, 255));
    EXPECT_EQ(at('U').underlineStyle(), QTextCharFormat::SingleUnderline);
    // QTextCharFormat has no double underline. The control word is therefore kept in a property of
    // its own, while the text still shows as underlined.
    EXPECT_EQ(at('D').property(UnderlineWord).toString(), QStringLiteral("uldb"));
    EXPECT_TRUE(at('D').fontUnderline());
    EXPECT_TRUE(at('S').fontStrikeOut());
    EXPECT_EQ(at('P').verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(at('Q').verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_DOUBLE_EQ(at('L').fontPointSize(), 18.0);
    // The two words state the same distance in different units: \expnd2 is two quarter points and
    // \expndtw10 is ten twentieths, both 0.5 points.
    EXPECT_DOUBLE_EQ(at('E').fontLetterSpacing(), 0.5);

    // Spacing far beyond a page is capped, keeping its sign.
    // clang-format off
    const struct {
        // The cap is 1600 points either way: 500000000 quarter points would be 125000000 points.
        // The row with -2147483648 is the smallest 32-bit integer, which has no positive
        // counterpart in that type. The last two rows are ordinary values that must pass
        // unchanged: 4 / 4 is 1 and -30 / 20 is -1.5.
        const char* words;
        double points;
    } spacings[] = {
        {"\\expnd500000000", 1600}, {"\\expnd-500000000", -1600},
        {"\\expndtw2147483647", 1600}, {"\\expndtw-2147483648", -1600},
        {"\\expnd4", 1}, {"\\expndtw-30", -1.5},
    };
    // clang-format on
    for (const auto& c : spacings) {
        QTextDocument spaced;
        ASSERT_TRUE(readRtf(QByteArray("{\\rtf1\\ansi ") + c.words + " x}", &spaced, nullptr, nullptr));
        EXPECT_DOUBLE_EQ(formatAt(spaced, 0).fontLetterSpacing(), c.points) << c.words;
        QTextDocument back;
        // The limited value must also survive the writer, so a spacing at the cap reads back as
        // the same number.
        ASSERT_TRUE(readRtf(writeRtf(spaced, {}), &back, nullptr, nullptr));
        EXPECT_DOUBLE_EQ(formatAt(back, 0).fontLetterSpacing(), c.points) << c.words << " written and read again";
    }
    // Here the spacing is set through Qt and never passed through the reader, so the huge value
    // reaches writeRtf as it is. Writing and reading together must still end at the cap.
    for (const double points : {1e12, -1e12}) {
        QTextDocument edited;
        QTextCharFormat wide;
        // Without this the number would be taken as a percentage, which is Qt's default type for
        // letter spacing.
        wide.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        wide.setFontLetterSpacing(points);
        QTextCursor(&edited).insertText(QStringLiteral("x"), wide);
        QTextDocument back;
        ASSERT_TRUE(readRtf(writeRtf(edited, {}), &back, nullptr, nullptr));
        EXPECT_DOUBLE_EQ(formatAt(back, 0).fontLetterSpacing(), std::copysign(1600.0, points)) << points;
    }
    EXPECT_DOUBLE_EQ(at('O').property(BaselineOffset).toDouble(), 3.0);
    EXPECT_TRUE(at('X').fontWeight() >= 700);
    EXPECT_TRUE(at('Y').fontItalic());
    EXPECT_FALSE(at('Z').fontUnderline());
    EXPECT_FALSE(at('Z').fontItalic());
}

TEST(RtfReader, ParagraphAttributesApplyToTheParagraphTheyEnd)
{
    QTextDocument doc;
    // The first paragraph ends with a backslash before a line break, which counts as \par. The
    // attributes stand before the text, but it is the paragraph end that applies them, and \pard
    // then clears them for the next one.
    const QByteArray rtf =
        R"({\rtf1\ansi \pard\tx560\tqr\tx1120\li720\fi-360\ri100\sb40\sa80\sl280\qc a\)"
        "\n"
        R"(\pard\qj\sl360\slmult1\pardeftab720 b\par \pard\qr\slleading60 c\par \pard\ql d\par \pard e})";
    ASSERT_TRUE(readRtf(rtf, &doc, nullptr, nullptr));
    // Four paragraph ends and the unfinished last paragraph make five blocks. The lookups by
    // number below depend on it.
    ASSERT_EQ(doc.blockCount(), 5);
    const QTextBlockFormat a = doc.findBlockByNumber(0).blockFormat();
    EXPECT_EQ(a.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Distances are in twips, twenty to the point: 720 / 20 is 36, and the first line indent of
    // -360 becomes -18.
    EXPECT_DOUBLE_EQ(a.leftMargin(), 36.0);
    EXPECT_DOUBLE_EQ(a.textIndent(), -18.0);
    EXPECT_DOUBLE_EQ(a.rightMargin(), 5.0);
    EXPECT_DOUBLE_EQ(a.topMargin(), 2.0);
    EXPECT_DOUBLE_EQ(a.bottomMargin(), 4.0);
    // A positive \sl without \slmult1 is a minimum height and not an exact one: 280 / 20 gives at
    // least 14 points.
    EXPECT_EQ(a.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
    EXPECT_DOUBLE_EQ(a.lineHeight(), 14.0);
    ASSERT_EQ(a.tabPositions().size(), 2);
    EXPECT_DOUBLE_EQ(a.tabPositions()[0].position, 28.0);
    // \tqr applies to the next \tx only, so the stop at 1120 is right-aligned and the one at 560
    // before it is not.
    EXPECT_EQ(a.tabPositions()[1].type, QTextOption::RightTab);
    const QTextBlockFormat b = doc.findBlockByNumber(1).blockFormat();
    EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    EXPECT_EQ(b.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    // With \slmult1 the value counts in 240ths of a line: 360 / 240 is 1.5, which Qt expresses as
    // 150 percent.
    EXPECT_DOUBLE_EQ(b.lineHeight(), 150.0);
    // Kept in twips as read, unlike the margins, which are converted to points. The same holds for
    // the leading below.
    EXPECT_EQ(b.property(ParagraphDefaultTab).toInt(), 720);
    const QTextBlockFormat c = doc.findBlockByNumber(2).blockFormat();
    EXPECT_TRUE(c.alignment() & Qt::AlignRight);
    EXPECT_EQ(c.property(ParagraphLeading).toInt(), 60);
    // \ql means the left side whatever the text direction is, hence AlignAbsolute.
    EXPECT_EQ(doc.findBlockByNumber(3).blockFormat().alignment(), Qt::AlignLeft | Qt::AlignAbsolute);
    // A paragraph that names no alignment leaves the property unset, which keeps it apart from one
    // that asks for left explicitly.
    EXPECT_FALSE(doc.findBlockByNumber(4).blockFormat().hasProperty(QTextFormat::BlockAlignment));
}

TEST(RtfReader, HyperlinkFieldsBecomeAnchors)
{
    QTextDocument doc;
    // Covers two spellings of the instruction: with braces around it and without. In the second
    // the backslash is itself escaped, so the field sees the switch \l, which names a target
    // inside the document and becomes "#top".
    ASSERT_TRUE(readRtf(R"({\rtf1\ansi see {\field{\*\fldinst{HYPERLINK "https://example.com/a?b=1"}})"
                        R"({\fldrslt \ul here}} and {\field{\*\fldinst HYPERLINK \\l "top"}{\fldrslt there}}.})",
                        &doc, nullptr, nullptr));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("see here and there."));
    // Finds the first "here", the one at position 4. The word "there" contains it too but comes
    // later.
    const QTextCharFormat link = formatAt(doc, indexOf(doc, "here"));
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.com/a?b=1"));
    EXPECT_TRUE(link.fontUnderline());
    // The link must end with its field and not run on into the text that follows.
    EXPECT_FALSE(formatAt(doc, indexOf(doc, " and")).isAnchor());
    EXPECT_EQ(formatAt(doc, indexOf(doc, "there")).anchorHref(), QStringLiteral("#top"));
}

TEST(RtfReader, InformationGroupAndBackground)
{
    const QByteArray rtf =
        R"({\rtf1\ansi\ansicpg1252{\fonttbl\f0\fswiss\fcharset0 Helvetica;})"
        "\n"
        R"({\info{\title T\'e9}{\author Me}{\doccomm \{"anchor":2,"p":"a\\b\{\}","n":"\uc0\u8364 \'e9"\}}})"
        R"({\*\background {\shp{\*\shpinst\shpleft0{\sp{\sn fillColor}{\sv 14811135}}{\sp{\sn fFilled}{\sv 1}}}}})"
        R"(\f0 body})";
    RtfDocumentInfo info;
    // Reading only "body" shows that neither the information texts nor the shape's property names
    // and values leak into the text.
    EXPECT_EQ(readText(rtf, &info), QStringLiteral("body"));
    EXPECT_TRUE(info.hasDocumentComment);
    EXPECT_EQ(info.documentComment, u(u"{\"anchor\":2,\"p\":\"a\\b{}\",\"n\":\"€é\"}"));
    EXPECT_EQ(info.title, u(u"Té"));
    EXPECT_EQ(info.author, QStringLiteral("Me"));
    ASSERT_TRUE(info.backgroundColor.has_value());
    // Word's order: r + g * 256 + b * 65536; 14811135 is 0xE1FFFF.
    EXPECT_EQ(*info.backgroundColor, QColor(255, 255, 225));

    // The shortcut that takes only the bytes must agree with the full read. Comparing the optional
    // with the string also fails when it is empty.
    EXPECT_EQ(readDocumentComment(rtf), info.documentComment);
    EXPECT_FALSE(readDocumentComment(R"({\rtf1\ansi text})").has_value());

    // A document with neither group must leave both fields unset, so callers can tell absence from
    // a value.
    RtfDocumentInfo none;
    readText(R"({\rtf1\ansi x})", &none);
    EXPECT_FALSE(none.hasDocumentComment);
    EXPECT_FALSE(none.backgroundColor.has_value());
}

TEST(RtfReader, InformationTextsAreInTheDocumentCodePage)
{
    // The body's font has a code page of its own; the information group
    // follows the document's.
    const struct {
        // In most rows the font's character set disagrees with the document's code page, so
        // decoding by the wrong one gives other letters. The exception is the row that selects \f1
        // inside the group: there the author follows that font, and the title in the next group is
        // back to the document's code page. The \plain row checks that resetting the character
        // format does not switch to the font's code page.
        const char* name;
        QByteArray rtf;
        QString author, title, comment;
    } cases[] = {
        {"author in 1251",
         R"({\rtf1\ansi\ansicpg1251{\fonttbl\f0\fswiss\fcharset0 Helvetica;}{\info{\author \'cf\'f0\'e8\'e2\'e5\'f2}}\f0 body})",
         u(u"Привет"),
         {},
         {}},
        {"comment and title in 1251",
         R"({\rtf1\ansi\ansicpg1251{\fonttbl\f0\fswiss\fcharset0 Helvetica;})"
         R"({\info{\title \'cc\'e8\'f0}{\doccomm \{"p":"\'cf\'f0\'e8\'e2\'e5\'f2"\}}}\f0 body})",
         {},
         u(u"Мир"),
         u(u"{\"p\":\"Привет\"}")},
        {"comment in Mac Roman",
         R"({\rtf1\mac\ansicpg10000{\fonttbl\f0\fnil\fcharset204 Cyr;}{\info{\doccomm caf\'8e}}\f0 body})",
         {},
         {},
         u(u"café")},
        {"comment in a double-byte code page",
         R"({\rtf1\ansi\ansicpg932{\fonttbl\f0\fnil\fcharset0 Helvetica;}{\info{\doccomm \'82\'a8\'8c\'b3\'8b\'43}}\f0 body})",
         {},
         {},
         u(u"お元気")},
        {"a font named inside the group keeps its code page",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl\f0\fnil\fcharset0 Helvetica;\f1\fnil\fcharset204 Cyr;})"
         R"({\info{\author \f1 \'cf\'f0}{\title \'e9}}\f1 body})",
         u(u"Пр"),
         u(u"é"),
         {}},
        {"plain inside the group",
         R"({\rtf1\ansi\ansicpg1251{\fonttbl\f0\fswiss\fcharset0 Helvetica;}{\info\plain{\doccomm \plain \'cc\'e8\'f0}}\f0 body})",
         {},
         {},
         u(u"Мир")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        RtfDocumentInfo info;
        ASSERT_TRUE(readRtf(c.rtf, &doc, &info, nullptr));
        EXPECT_EQ(info.author, c.author);
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.documentComment, c.comment);
        // A row without a comment expects an empty string, while readDocumentComment gives an
        // empty optional when there is none. The two would not compare equal.
        if (!c.comment.isEmpty()) {
            EXPECT_EQ(readDocumentComment(c.rtf), c.comment) << "the fast path reads it alike";
        }
        // Written back and read again, nothing is garbled.
        QTextDocument back;
        RtfDocumentInfo backInfo;
        ASSERT_TRUE(readRtf(writeRtf(doc, info), &back, &backInfo, nullptr));
        EXPECT_EQ(backInfo.author, c.author);
        EXPECT_EQ(backInfo.title, c.title);
        EXPECT_EQ(backInfo.documentComment, c.comment);
    }
}

TEST(RtfReader, AttachmentReferencesUseTheLoaderAndSkipTheMarker)
{
    // The marker byte after the group may stand raw or as a hex escape, and both must be
    // swallowed. Otherwise a stray character would follow the picture.
    for (const QByteArray& marker : {QByteArray("\xAC"), QByteArray("\\'ac")}) {
        const QByteArray rtf =
            "{\\rtf1\\ansi a{{\\NeXTGraphic Pasted Graphic 1.tiff \\width2880 \\height1920 \\noorient\n}" + marker +
            "}b}";
        QStringList asked;
        // Records the names asked for and finds nothing, which leads the reader down the path for
        // missing files.
        AttachmentLoader loader = [&](const QString& name) -> std::optional<QByteArray> {
            asked << name;
            return std::nullopt;
        };
        QTextDocument doc;
        RtfDocumentInfo info;
        ASSERT_TRUE(readRtf(rtf, &doc, &info, nullptr, loader));
        // value(0) gives an empty string if the loader was never called, so that case fails the
        // comparison instead of reading past the list. The name contains spaces and ends only
        // where \width starts.
        EXPECT_EQ(asked.value(0), QStringLiteral("Pasted Graphic 1.tiff"));
        const QString text = plainText(doc);
        // The group and its marker together make exactly one object character, and the text on
        // both sides stays.
        EXPECT_EQ(text, QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("b"));
        const QTextCharFormat f = formatAt(doc, 1);
        ASSERT_TRUE(f.isImageFormat());
        const QTextImageFormat img = f.toImageFormat();
        // The sizes are twips: 2880 / 20 is 144 points wide and 1920 / 20 is 96 points high.
        EXPECT_DOUBLE_EQ(img.width(), 144.0);
        EXPECT_DOUBLE_EQ(img.height(), 96.0);
        EXPECT_TRUE(img.property(AttachmentMissing).toBool());
        // The name is kept on the image even though the file could not be loaded, so the reference
        // is not lost.
        EXPECT_EQ(img.property(AttachmentFileName).toString(), QStringLiteral("Pasted Graphic 1.tiff"));
        // The missing picture still has an image to show.
        EXPECT_FALSE(doc.resource(QTextDocument::ImageResource, QUrl(img.name())).isNull());
        // A missing attachment does not fail the read, as asserted above; it is reported as a
        // warning.
        EXPECT_FALSE(info.warnings.isEmpty());
    }
}

TEST(RtfReader, AttachmentNamesInUtf8AreDecoded)
{
    QStringList asked;
    AttachmentLoader loader = [&](const QString& name) -> std::optional<QByteArray> {
        asked << name;
        return std::nullopt;
    };
    QTextDocument doc;
    // A decomposed "è" as raw UTF-8 in a Mac Roman document.
    ASSERT_TRUE(
        readRtf("{\\rtf1\\mac\\ansicpg10000 {{\\NeXTGraphic bibliothe\xCC\x80que.tiff \\width20 \\height20\n}\xAC}}",
                &doc, nullptr, nullptr, loader));
    // The bytes CC 80 are UTF-8 for U+0300. Read as Mac Roman they would become two unrelated
    // letters. The accent stays a separate character: the name is not composed into a single "è".
    EXPECT_EQ(asked.value(0), u(u"bibliothe\u0300que.tiff"));
}

TEST(RtfReader, EmbeddedPngPictureBecomesAnImage)
{
    // A 1x1 PNG.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    // The pixel size of 1 and the wanted size of 300 twips differ on purpose, so the width checked
    // below shows which of them is used.
    const QByteArray rtf = "{\\rtf1\\ansi x{\\pict\\pngblip\\picw1\\pich1\\picwgoal300\\pichgoal300 " + png.toHex() +
                           "}y{\\pict\\wmetafile8 0102}z}";
    QTextDocument doc;
    ASSERT_TRUE(readRtf(rtf, &doc, nullptr, nullptr));
    const QString text = plainText(doc);
    // The metafile is kept as it is (a placeholder).
    const QChar object(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(text, QStringLiteral("x") + object + QStringLiteral("y") + object + QStringLiteral("z"));
    const QTextImageFormat img = formatAt(doc, 1).toImageFormat();
    // The original bytes are kept with the image and compared exactly, so a picture that was
    // decoded and encoded again would not pass.
    EXPECT_EQ(img.property(AttachmentData).toByteArray(), png);
    // 300 twips / 20 is 15 points, so the wanted size wins over the pixel size.
    EXPECT_DOUBLE_EQ(img.width(), 15.0);
}

TEST(RtfReader, HostileInputIsRefusedOrContained)
{
    QTextDocument doc;
    QString error;
    EXPECT_FALSE(readRtf("plain text, no RTF", &doc, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(readRtf(QByteArray(), &doc, nullptr, &error));

    // Nesting beyond the cap: the text before it survives, the rest is refused.
    QByteArray deep = "{\\rtf1\\ansi kept";
    // Far more levels than the cap of 1000 that the error message names. A reader that recursed
    // once per group without a limit could exhaust the stack.
    deep += QByteArray(5000, '{');
    deep += "lost";
    deep += QByteArray(5000, '}');
    deep += "}";
    // The refusals above left a message behind, which must not be mistaken for the one expected
    // here.
    error.clear();
    EXPECT_FALSE(readRtf(deep, &doc, nullptr, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("1000")));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("kept"));

    // A \bin length beyond the data, unterminated groups, a truncated escape.
    const QByteArray cases[] = {
        "{\\rtf1\\ansi a{\\*\\x\\bin999999999999 xyz",
        "{\\rtf1\\ansi a{\\b b",
        "{\\rtf1\\ansi a\\'",
        "{\\rtf1\\ansi a\\'4",
        "{\\rtf1\\ansi a\\u",
        "{\\rtf1\\ansi a\\uc99999999999\\u65 bcd}",
        "{\\rtf1\\ansi a\\fs-99999999999999999999 b\\li99999999999999 c\\par}",
        "{\\rtf1\\ansi{\\fonttbl\\f0\\fcharset128 X;}\\f0 a\\'82}",
        "{\\rtf1\\ansi {\\field{\\*\\fldinst{HYPERLINK \"}}{\\fldrslt}}}",
        "{\\rtf1\\ansi a{{\\NeXTGraphic \\width-5 \\height99999999999\n}}}",
        "{\\rtf1\\ansi a{\\pict\\pngblip\\bin5 \x89PNG\r}}",
    };
    for (const QByteArray& c : cases) {
        RtfDocumentInfo info;
        // The result is not checked, since a row may be refused or read in part. The document is
        // reused and still holds "kept" from the nesting case, so the check that follows also
        // shows that a new read replaces the old content.
        readRtf(c, &doc, &info, &error);
        EXPECT_TRUE(doc.toPlainText().startsWith(QLatin1Char('a')) || doc.toPlainText().isEmpty()) << c.constData();
    }
}

TEST(RtfReader, EmptyParagraphTakesTheFormatOfItsMark)
{
    QTextDocument doc;
    // The second paragraph has no text, so the size in force at its \par is the only source for
    // its format: \fs48 is 24 points.
    ASSERT_TRUE(readRtf(R"({\rtf1\ansi \fs24 a\par \fs48 \par \fs20 b})", &doc, nullptr, nullptr));
    ASSERT_EQ(doc.blockCount(), 3);
    // The block's own character format is read here, because an empty paragraph has no character
    // to ask.
    EXPECT_DOUBLE_EQ(doc.findBlockByNumber(1).charFormat().fontPointSize(), 24.0);
    EXPECT_DOUBLE_EQ(formatAt(doc, doc.findBlockByNumber(2).position()).fontPointSize(), 10.0);
}

TEST(RtfReader, DamagedCopiesOfARealNoteNeverBreakTheReader)
{
    // Deterministic damage: cut short, bytes replaced by RTF syntax, bytes dropped.
    const QByteArray note =
        R"({\rtf1\ansi\ansicpg1252{\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fnil\fcharset128 Osaka;})"
        R"({\colortbl;\red255\green255\blue255;}{\info{\doccomm \{"a":1\}}}\pard\tx560\qc\f0\fs24 \cf1 a\'e9\uc0\u8364 )"
        R"({\field{\*\fldinst{HYPERLINK "x"}}{\fldrslt l}}\f1 \'82\'a0{{\NeXTGraphic f.tiff \width20 \height20)"
        "\n}\xAC}{\\pict\\pngblip 89504e47}\\\n\\trowd a\\cell b\\cell\\row\\bin3 xyz}";
    // Bytes with a meaning in RTF, which break the structure more often than arbitrary letters
    // would. The array has no terminating zero, so its sizeof is the number of choices.
    const char syntax[] = {'{', '}', '\\', '\'', ';', ' ', '0', '-', '\xAC', 'u'};
    // With a fixed seed a failing round comes back on the next run. Adding, removing or reordering
    // calls of next() changes the damage in the rounds after it.
    quint32 seed = 12345;
    // A linear congruential generator. Unsigned arithmetic wraps at 32 bits by definition, so the
    // sequence is the same on each platform.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 600; ++round) {
        QByteArray damaged = note;
        const int edits = 1 + int(next() % 6);
        // A removal can leave nothing, and the modulo below would then divide by zero.
        for (int e = 0; e < edits && !damaged.isEmpty(); ++e) {
            const int pos = int(next() % quint32(damaged.size()));
            switch (next() % 3) {
            // Cutting keeps at least six bytes, the length of "{\rtf1", so that the cut alone does
            // not reduce the round to input without a header.
            case 0: damaged.truncate(std::max(pos, 6)); break;
            case 1: damaged[pos] = syntax[next() % sizeof(syntax)]; break;
            // Drops one to eight bytes. QByteArray stops at the end of the data when fewer are
            // left.
            default: damaged.remove(pos, 1 + int(next() % 8)); break;
            }
        }
        QTextDocument doc;
        RtfDocumentInfo info;
        QString error;
        // Refusal is a valid outcome, so the result is ignored. Whatever the document and info
        // hold afterwards still goes through the round trip below.
        readRtf(damaged, &doc, &info, &error);
        readDocumentComment(damaged);
        // What was read can always be written and read again.
        QTextDocument back;
        // The text comparison needs a document that was read, hence the assertion. It prints the
        // damaged source, which is enough to replay the case alone.
        ASSERT_TRUE(readRtf(writeRtf(doc, info), &back, nullptr, &error)) << damaged.constData();
        EXPECT_EQ(back.toPlainText(), doc.toPlainText()) << damaged.constData();
    }
}
