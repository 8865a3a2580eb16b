// Shortening of titles: head, tail and middle cuts, whole composed characters,
// tidy ends, and the middle cut whose parts would overlap.
#include "themes/TitleTruncation.h"

#include <gtest/gtest.h>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The same attributes serve for measuring here and for the cut under test, so expected widths
// follow the installed font instead of fixed pixel numbers.
TextAttributes attributes() { return TextAttributes{systemFontOfSize(13, true), Qt::black}; }

double w(const QString& text) { return widthWithAttributes(text, attributes()); }
double e() { return w(kEllipsis); }

struct CutCase {
    const char* name;
    QString text;
    double width;
    unsigned long style;
    QString expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class TruncationTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(TruncationTable, AnswersTheExpectedText) {
    const CutCase& c = GetParam();
    EXPECT_EQ(truncateWithAttributes(c.text, attributes(), c.width, c.style).toStdString(), c.expected.toStdString())
        << c.name;
}

std::vector<CutCase> cutCases() {
    // The widths are built from the pieces that should stay: w("Hello W") + e() has room for seven
    // characters and the ellipsis. w("Hello ") + e() has room for the space too, yet "Hello…" is
    // expected, so the trimming shortens the result below the given width.
    const QString hello = QStringLiteral("Hello World");
    // clang-format off
    return {
        {"tail fits exactly", hello, w(hello), TruncateTail, hello},
        {"head fits exactly", hello, w(hello), TruncateHead, hello},
        {"tail keeps seven characters", hello, w("Hello W") + e(), TruncateTail, "Hello W" + kEllipsis},
        {"tail trims the space before the ellipsis", hello, w("Hello ") + e(), TruncateTail, "Hello" + kEllipsis},
        {"head keeps the end", hello, w("lo World") + e(), TruncateHead, kEllipsis + "lo World"},
        {"head trims the space after the ellipsis", hello, w(" World") + e(), TruncateHead, kEllipsis + "World"},
        {"tail trims dots", QStringLiteral("Notes... draft"), w("Notes... ") + e(), TruncateTail,
         "Notes" + kEllipsis},
        {"head trims dots and spaces", QStringLiteral("draft .. notes"), w(".. notes") + e(), TruncateHead,
         kEllipsis + "notes"},
        {"combining mark goes with its letter", QStringLiteral("xe\u0301ab"), w("ab") + e(), TruncateHead,
         kEllipsis + "ab"},
        {"one unit too wide is kept", QStringLiteral("W"), 1, TruncateTail, QStringLiteral("W")},
        {"middle one character whatever the width", QStringLiteral("W"), 0, TruncateMiddle, QStringLiteral("W")},
        {"middle wider than the text", hello, w(hello) + 1, TruncateMiddle, hello},
        {"other styles answer the text", hello, 1, 7, hello},
        {"clipping style answers the text", hello, 1, 0, hello},
    };
    // clang-format on
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncationTable, ::testing::ValuesIn(cutCases()),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so "tail fits exactly" becomes "tail_fits_exactly". Two names
                             // differing only in punctuation would collide.
                             std::string name = info.param.name;
                             // The cast matters because isalnum is undefined for negative char
                             // values.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Unlike the tail and head cuts, which give the text back at exactly its own width, the middle cut
// already drops characters there; the table's middle row needs w(hello) + 1 to keep it whole.
TEST(MiddleTruncation, ExactlyWideTextIsCutIntoStartAndEnd) {
    const QString text = QStringLiteral("Hello World");
    const QString cut = truncateWithAttributes(text, attributes(), w(text), TruncateMiddle);
    const qsizetype at = cut.indexOf(kEllipsis);
    ASSERT_GT(at, 0) << cut.toStdString();
    // The ellipsis U+2026 is one UTF-16 unit, so at + 1 is where the end part starts.
    const QString start = cut.left(at), end = cut.mid(at + 1);
    EXPECT_TRUE(text.startsWith(start));
    EXPECT_TRUE(text.endsWith(end));
    EXPECT_FALSE(end.isEmpty());
    EXPECT_LT(start.size() + end.size(), text.size());
}

TEST(MiddleTruncation, PartsThatWouldOverlapGiveTheTailCut) {
    // A text narrower than half the width plus half the ellipsis would be kept
    // whole on both sides ("ii…ii"); the tail cut is answered instead.
    int tried = 0;
    for (const char* candidate : {"ii", "il", "li", "ll", "i'", "!!", "i!", "'i", "l!"}) {
        const QString text = QString::fromLatin1(candidate);
        const double width = w(text);
        // The cast drops the fraction, as in a limit of whole points. With a text of 6 and an
        // ellipsis of 12 the limit is 3 + 6 = 9 and the text is tried; a text of 14 has the limit
        // 13 and is skipped.
        if (w(text) > double(qint64(width * 0.5 + e() * 0.5))) continue; // too wide for this font
        ++tried;
        const QString middle = truncateWithAttributes(text, attributes(), width, TruncateMiddle);
        EXPECT_EQ(middle, truncateWithAttributes(text, attributes(), width, TruncateTail)) << text.toStdString();
        EXPECT_EQ(middle, text);
    }
    // Without this check a font in which no candidate qualifies would let the test pass with
    // nothing compared.
    ASSERT_GT(tried, 0) << "no text narrow enough in this font";
    // Narrower widths still cut, without repeating characters.
    const QString cut = truncateWithAttributes(QStringLiteral("ii"), attributes(), 0, TruncateMiddle);
    // Two characters and one ellipsis make 3, while a repeated "ii…ii" would be 5.
    EXPECT_LE(cut.size(), 3);
}

TEST(OmitSpacesAndDots, TrimsBothEnds) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(". . ."), QString()},
        {QStringLiteral("\u3000Name\u3000"), QStringLiteral("Name")},
        {QStringLiteral(" .a b. "), QStringLiteral("a b")},
        {QStringLiteral("a.b"), QStringLiteral("a.b")},
        {QString(), QString()},
    };
    // QString compares null and empty as equal, so a text trimmed down to nothing may come back as
    // either.
    for (const auto& [in, out] : cases) EXPECT_EQ(omitSpacesAndDotsAtBothEnds(in), out) << in.toStdString();
}

} // namespace
