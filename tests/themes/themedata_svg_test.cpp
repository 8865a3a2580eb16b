// SVG pictures: every colour QtSvg reads goes through the substitution, in
// every syntax and place; opacities stay; links to outside files are dropped;
// sizes are capped.
#include "platform/SvgImage.h"
#include "themes/CharacterThemeEntry.h"

#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::readFile;

// Draws a fixture picture and small SVG documents built in the tests, then checks pixels,
// rewritten text and error messages. The colour tests share one fixture, a grid of 10-point cells:
// kCells lists what rows 0 and 1 should show, and the placeholder test reads row 2. cellColor()
// picks the centre of a cell at scale 2 and near() compares it within a small tolerance. The other
// tests feed their own text straight to the parsing, rewriting, loading and rendering steps.
QByteArray colorsFixture() { return readFile(testing_support::projectFixturesDir() + "/themedata/colors.svg"); }

// Red as QtSvg reads it (255/0/0, or 254/0/0 from percentages) becomes green.
QColor redToGreen(const QColor& c) {
    if (c.red() >= 254 && c.green() == 0 && c.blue() == 0) return QColor(0, 128, 0, c.alpha());
    return c;
}

struct Cell {
    const char* what;
    int column, row;
    QRgb plain;       // unpremultiplied colour drawn without substitution
    QRgb substituted; // with redToGreen
};

const QRgb kRed = qRgba(255, 0, 0, 255);
const QRgb kRed254 = qRgba(254, 0, 0, 255);
const QRgb kGreen = qRgba(0, 128, 0, 255);
const QRgb kBlue = qRgba(0, 0, 255, 255);

// The half-opaque entries expect alpha 127 in both columns: the substitution may change the colour
// but must leave the transparency as drawn. The blue entries guard the other side, that a colour
// the function returns unchanged is still drawn the same.
const Cell kCells[] = {
    {"attribute #rgb", 0, 0, kRed, kGreen},
    {"attribute #rrggbb", 1, 0, kRed, kGreen},
    {"attribute rgb() numbers", 2, 0, kRed, kGreen},
    {"attribute rgb() percentages", 3, 0, kRed254, kGreen},
    {"attribute name", 4, 0, kRed, kGreen},
    {"style attribute", 5, 0, kRed, kGreen},
    {"<style> rule #rgb", 6, 0, kRed, kGreen},
    {"<style> rule rgb() with spaces", 7, 0, kRed, kGreen},
    {"gradient stop-color attribute and style", 8, 0, kRed, kGreen},
    {"color with currentColor", 9, 0, kRed, kGreen},
    {"stroke attribute", 0, 1, kRed, kGreen},
    {"stroke in style, upper-case hex", 1, 1, kRed, kGreen},
    {"fill-opacity kept", 2, 1, qRgba(255, 0, 0, 127), qRgba(0, 128, 0, 127)},
    {"other colour unchanged", 3, 1, kBlue, kBlue},
    {"other colour in a rule unchanged", 4, 1, kBlue, kBlue},
    {"solid-color paint server", 5, 1, kRed254, kGreen},
    {"entity from the document type", 6, 1, kRed, kGreen},
    {"opacity in style kept", 7, 1, qRgba(255, 0, 0, 127), qRgba(0, 128, 0, 127)},
    {"inherited from a group, mixed-case name", 8, 1, kRed, kGreen},
    {"fill-opacity before fill in style", 9, 1, qRgba(255, 0, 0, 127), qRgba(0, 128, 0, 127)},
};

// The pixel at the centre of a 10-point cell of a picture rendered at scale 2.
QRgb cellColor(const QImage& image, int column, int row) {
    // A 10-point cell covers 20 pixels at scale 2, so column 3, row 1 is read at pixel (70, 30).
    // Another render scale would need other factors here. pixelColor() gives the unpremultiplied
    // colour, which is what the tables hold.
    return image.pixelColor(column * 20 + 10, row * 20 + 10).rgba();
}

bool near(QRgb a, QRgb b) {
    // The allowance of 2 per channel, alpha included, absorbs rounding when half-transparent
    // colours are premultiplied and turned back. Expected colours that must be told apart have to
    // differ by more than that in some channel.
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2 && std::abs(qAlpha(a) - qAlpha(b)) <= 2;
}

std::string hex(QRgb c) { return QColor::fromRgba(c).name(QColor::HexArgb).toStdString(); }

TEST(ThemeDataSvg, EveryColourSyntaxAndPlaceIsSubstituted) {
    QString error;
    const platform::SvgImage svg = platform::SvgImage::fromData(colorsFixture(), &error);
    ASSERT_FALSE(svg.isNull()) << error.toStdString();
    EXPECT_EQ(svg.pointSize(), QSizeF(100, 30));

    // Both drawings come from the same SvgImage: the substitution is chosen per render() call, not
    // at loading.
    const QImage plain = svg.render(2.0);
    const QImage substituted = svg.render(2.0, redToGreen);
    ASSERT_EQ(plain.size(), QSize(200, 60));
    ASSERT_EQ(substituted.size(), QSize(200, 60));
    for (const Cell& cell : kCells) {
        // The plain drawing is checked too, because it shows that the fixture's cell really holds
        // the intended colour. Without that, a matching green would prove little.
        EXPECT_PRED2(near, cellColor(plain, cell.column, cell.row), cell.plain)
            << cell.what << ": drawn " << hex(cellColor(plain, cell.column, cell.row));
        EXPECT_PRED2(near, cellColor(substituted, cell.column, cell.row), cell.substituted)
            << cell.what << ": drawn " << hex(cellColor(substituted, cell.column, cell.row));
    }
}

TEST(ThemeDataSvg, ThePlaceholderTakesTheNoteColourKeepingAlpha) {
    const platform::SvgImage svg = platform::SvgImage::fromData(colorsFixture());
    ASSERT_FALSE(svg.isNull());
    const QColor note(10, 20, 200);
    const struct {
        const char* what;
        std::optional<QColor> placeholder;
        // One expected colour per cell of row 2, in columns 0 to 4. The last stays 254/243/140 in
        // each case, since a blue one step off must not count as the placeholder.
        QRgb hash, styleRgb, percentages, halfOpaque, offByOne;
    } cases[] = {
        {"no placeholder colour", std::nullopt, qRgb(254, 243, 139), qRgb(254, 243, 139), qRgb(254, 243, 139),
         qRgba(254, 243, 139, 127), qRgb(254, 243, 140)},
        {"note colour", note, note.rgb(), note.rgb(), note.rgb(), qRgba(10, 20, 200, 127), qRgb(254, 243, 140)},
        {"white", QColor(Qt::white), qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255),
         qRgba(255, 255, 255, 127), qRgb(254, 243, 140)},
    };
    for (const auto& c : cases) {
        const QImage image = svg.render(2.0, CharacterThemeEntry::placeholderSubstitution(c.placeholder));
        EXPECT_PRED2(near, cellColor(image, 0, 2), c.hash) << c.what << " #fef38b";
        EXPECT_PRED2(near, cellColor(image, 1, 2), c.styleRgb) << c.what << " rgb() in style";
        EXPECT_PRED2(near, cellColor(image, 2, 2), c.percentages) << c.what << " percentages";
        EXPECT_PRED2(near, cellColor(image, 3, 2), c.halfOpaque) << c.what << " with fill-opacity";
        // The tolerance of near() hides the step from 139 to 140, so this check has force in the
        // cases with a colour: 10/20/200 or white would be far from 254/243/140.
        EXPECT_PRED2(near, cellColor(image, 4, 2), c.offByOne) << c.what << " blue 140 is no placeholder";
    }
}

TEST(ThemeDataSvg, ColourValuesAreReadAsQtSvgReadsThem) {
    // Fractions are cut toward zero before the range counts: 255.9 gives 255 and -0.5 gives 0,
    // while 300 is refused. Percentages run up to 254, so 50% gives 127. Mixed units, a missing
    // component and huge exponents give no colour, as do keywords that name no fixed colour.
    const struct {
        const char* text;
        std::optional<QColor> expected;
    } cases[] = {
        {"#f00", QColor(255, 0, 0)},
        {" #FEF38B ", QColor(254, 243, 139)},
        {"rgb(254,243,139)", QColor(254, 243, 139)},
        {"rgb( 254 243 139 )", QColor(254, 243, 139)},
        {"rgb(100%,0%,50%)", QColor(254, 0, 127)},
        {"khaki", QColor(240, 230, 140)},
        {"currentColor", std::nullopt},
        {"none", std::nullopt},
        {"inherit", std::nullopt},
        {"#80ff0000", std::nullopt}, // QtSvg reads no alpha form
        {"rgb(1,2)", std::nullopt},
        {"rgb(1%,2,3)", std::nullopt},
        {"rgb(300,0,0)", std::nullopt},
        {"rgb(1e10,0,0)", std::nullopt},
        {"rgb(0,-1e10,0)", std::nullopt},
        {"rgb(1e40%,0%,0%)", std::nullopt},
        {"rgb(255.9,0,-0.5)", QColor(255, 0, 0)},
        {"notacolour", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QColor> parsed = platform::SvgImage::parseColor(QString::fromLatin1(c.text));
        // An assertion, since the next step reads both optionals and would be undefined if just
        // one held a value.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->rgba(), c.expected->rgba()) << c.text;
        }
    }
}

QByteArray pngBytes(const QColor& color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

TEST(ThemeDataSvg, LinksToOutsideFilesAreDropped) {
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside.png");
    // Both outside files really exist, and in a colour that would show. A blank area later
    // therefore comes from the dropped link and not from a file that could not be found.
    ASSERT_TRUE(testing_support::writeFile(outside, pngBytes(Qt::red)));
    ASSERT_TRUE(testing_support::writeFile(dir.filePath("sheet.css"), "rect { fill: red }"));
    const QByteArray inlinePng = "data:image/png;base64," + pngBytes(Qt::blue).toBase64();

    // The three images sit side by side: a plain path, a file URL and inline data. The blue pixel
    // in the corner would turn red if the style sheet applied, because a CSS rule outranks a fill
    // attribute. The use element has opacity 0, so its link is tested without painting over the
    // first image.
    const QByteArray document =
        "<?xml version='1.0'?>\n"
        "<?xml-stylesheet type=\"text/css\" href=\"" +
        dir.filePath("sheet.css").toUtf8() +
        "\"?>\n"
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='30' height='10'>"
        "<defs><rect id='r' width='10' height='10' fill='lime'/></defs>"
        "<image x='0' y='0' width='10' height='10' xlink:href='" +
        outside.toUtf8() +
        "'/>"
        "<image x='10' y='0' width='10' height='10' href='file://" +
        outside.toUtf8() +
        "'/>"
        "<image x='20' y='0' width='10' height='10' xlink:href='" +
        inlinePng +
        "'/>"
        "<use x='0' y='0' xlink:href='#r' opacity='0'/>"
        "<rect x='0' y='0' width='1' height='1' fill='blue'/>"
        "</svg>";

    QString error;
    const std::optional<QByteArray> rewritten = platform::SvgImage::rewrite(document, {}, &error);
    ASSERT_TRUE(rewritten.has_value()) << error.toStdString();
    EXPECT_FALSE(rewritten->contains(outside.toUtf8()));
    EXPECT_FALSE(rewritten->contains("sheet.css"));
    // A link within the document must survive. It is expected in double quotes although the source
    // has single ones, since the markup is written out afresh.
    EXPECT_TRUE(rewritten->contains("xlink:href=\"#r\""));
    EXPECT_TRUE(rewritten->contains("data:image/png;base64,"));

    const platform::SvgImage svg = platform::SvgImage::fromData(document, &error);
    ASSERT_FALSE(svg.isNull()) << error.toStdString();
    const QImage image = svg.render(1.0);
    ASSERT_EQ(image.size(), QSize(30, 10));
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0) << "the outside file is not drawn";
    EXPECT_EQ(qAlpha(image.pixel(15, 5)), 0) << "the outside file URL is not drawn";
    EXPECT_EQ(image.pixelColor(25, 5).rgb(), qRgb(0, 0, 255)) << "the inline picture is drawn";
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), qRgb(0, 0, 255)) << "the outside style sheet is not applied";
}

TEST(ThemeDataSvg, SizesAreCapped) {
    auto document = [](int width, int height) {
        return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                              "<rect width='%1' height='%2' fill='red'/></svg>")
            .arg(width)
            .arg(height)
            .toUtf8();
    };
    // At scale 2 a width of 2048 gives 4096 pixels and passes, while 2049 gives 4098 and is
    // refused. Sizes are cut, not rounded: 15 x 7 at 1.5 is 22.5 x 10.5 and becomes 22 x 10. By
    // the same rule 1 x 1 at 0.5 becomes 0 x 0, which leaves no picture.
    const struct {
        int width, height;
        double scale;
        QSize expected; // empty: refused
    } cases[] = {
        {2048, 2, 2.0, QSize(4096, 4)}, {2049, 2, 2.0, QSize()},     {5000, 1, 1.0, QSize()},
        {10, 4000000, 1.0, QSize()},    {15, 7, 1.5, QSize(22, 10)}, // truncated
        {1, 1, 0.5, QSize()},                                        // nothing left to draw
    };
    for (const auto& c : cases) {
        const platform::SvgImage svg = platform::SvgImage::fromData(document(c.width, c.height));
        // Loading succeeds even for the oversized pictures. The limit applies at rendering, as the
        // pixel size depends on the scale.
        ASSERT_FALSE(svg.isNull()) << c.width;
        QString error;
        const QImage image = svg.render(c.scale, {}, &error);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(image.isNull()) << c.width << "x" << c.height;
            EXPECT_FALSE(error.isEmpty());
        } else {
            EXPECT_EQ(image.size(), c.expected) << c.width << "x" << c.height;
        }
    }
}

TEST(ThemeDataSvg, BrokenDocumentsAreRefusedWithAMessage) {
    // They fail at different points: no input, text without markup, an element left open, and a
    // declaration with no root element.
    const char* cases[] = {
        "",
        "not xml at all",
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect></svg>",
        "<?xml version='1.0'?>",
    };
    for (const char* text : cases) {
        QString error;
        EXPECT_TRUE(platform::SvgImage::fromData(QByteArray(text), &error).isNull()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

} // namespace
