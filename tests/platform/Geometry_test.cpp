/*
 * Turns points, sizes and rectangles into brace text and back, comparing each result with an
 * expected value or with the original. Malformed input is expected to give zeros, not an error.
 * The locale test changes LC_NUMERIC for the whole process, so it takes both results first and
 * restores the locale before checking them.
 */
#include "platform/Geometry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

struct SizeCase {
    const char* text;
    Size size;
};

TEST(GeometryStrings, SizesAreReadNumberByNumberAndMissingOnesAreZero) {
    // clang-format off
    const SizeCase cases[] = {
        {"{260, 347}", {260, 347}},
        {"{260.5,347.25}", {260.5, 347.25}},
        {"  { 1 ,  2 }  ", {1, 2}},
        {"{-3, +4}", {-3, 4}},
        {"{.5, -.25}", {0.5, -0.25}},
        {"{1e3, 2E-1}", {1000, 0.2}},
        {"{7}", {7, 0}},
        {"", {0, 0}},
        {"{abc, def}", {0, 0}},
        {"{1e999, 5}", {0, 5}},  // out of range: unreadable
        {"{3, 4, 5}", {3, 4}},
    };
    // clang-format on
    for (const SizeCase& c : cases) {
        EXPECT_EQ(platform::sizeFromString(QString::fromLatin1(c.text)), c.size) << c.text;
    }
}

TEST(GeometryStrings, PointsAndRectsRoundTrip) {
    const Rect r(1, 2.5, -3.125, 4e6);
    EXPECT_EQ(platform::stringFromRect(r), QStringLiteral("{{1, 2.5}, {-3.125, 4000000}}"));
    EXPECT_EQ(platform::rectFromString(platform::stringFromRect(r)), r);
    // -1e-7 would read back as zero from text written with six decimals, so small values need an
    // exponent or more digits.
    const Point p{0.1, -1e-7};
    EXPECT_EQ(platform::pointFromString(platform::stringFromPoint(p)), p);
    EXPECT_EQ(platform::rectFromString(QStringLiteral("{{1, 2}}")), Rect(1, 2, 0, 0));
}

// The application object takes the user's locale for the C library; the
// platform's text form keeps its decimal point whatever that locale writes.
TEST(GeometryStrings, ReadingIgnoresTheProcessLocale) {
    // The string returned by setlocale may be overwritten by a later call, so it is copied before
    // the loop switches locales.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8",
                                  "fr_FR.utf8",  "nl_NL.UTF-8", "ru_RU.UTF-8"};
    bool switched = false;
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_NUMERIC, name)) {
            switched = true;
            break;
        }
    }
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const Size read = platform::sizeFromString(QStringLiteral("{260.5, 347.75}"));
    const QString written = platform::stringFromSize({0.5, 2.25});
    // Restored ahead of the checks, so neither their messages nor later tests run under the comma
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(read, (Size{260.5, 347.75}));
    EXPECT_EQ(written, QStringLiteral("{0.5, 2.25}"));
}

} // namespace
