// The JSON codec of the window-state record: number and text forms as the
// record writes them, the lenient member values, and the strict reader
// against the JSONTestSuite.
#include "windowstate/DataModelJSON.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace DataModelJSON;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A valid QVariant holding a null pointer, written as JSON null; it is not the same as the invalid
// QVariant().
QVariant nullValue() { return QVariant::fromValue(nullptr); }

// ---------------------------------------------------------------- location text

struct LocationCase {
    double value;
    const char* text;
};

// Rounding can leave a whole number, and then neither the point nor zeros remain: 0.99996 gives
// "1" and 0.00004 gives "0". A sign stays in front of the bare point, as in "-.5".
TEST(WindowStateJson, LocationTextHasAtMostFourFractionDigitsAndNoLeadingZero) {
    const LocationCase cases[] = {
        {0, "0"},
        {1, "1"},
        {0.5, ".5"},
        {0.25, ".25"},
        {0.123456, ".1235"},
        {0.001, ".001"},
        {0.999, ".999"},
        {0.0001, ".0001"},
        {0.00004, "0"},
        {0.99996, "1"},
        {1.5, "1.5"},
        {12345.678901, "12345.6789"},
        {-0.5, "-.5"},
        {-1.25, "-1.25"},
        // Halves at the fifth digit go to the even neighbour.
        {0.12345, ".1234"},
        {0.12355, ".1236"},
        {0.00005, "0"},
        {0.00015, ".0002"},
        {0.123451, ".1235"},
        // Values read in single precision still write their short form.
        {double(0.1f), ".1"},
        {double(0.999f), ".999"},
        {double(0.3f), ".3"},
    };
    for (const LocationCase& c : cases)
        EXPECT_EQ(locationText(c.value), QString::fromUtf8(c.text)) << "value " << c.value;
}

// ---------------------------------------------------------------- whole numbers

struct WholeCase {
    double value;
    const char* json;
};

TEST(WindowStateJson, SizesAndPositionsAreWrittenAsWholeNumbers) {
    // Here halves go away from zero, 2.5 to 3 and -12.5 to -13, unlike the location text, which
    // takes them to the even neighbour. The sign survives rounding to nothing, so -0.4 is written
    // as "-0".
    const WholeCase cases[] = {
        {260, "260"},
        {170.2, "170"},
        {12.5, "13"},
        {-12.5, "-13"},
        {0.49, "0"},
        {-0.4, "-0"},
        {-0.0, "-0"},
        {0.0, "0"},
        {2.5, "3"},
        {1000000.7, "1000001"},
        // Beyond single precision: the largest float, written in full.
        {1e300, "340282346638528859811704183484516925440"},
        {-1e300, "-340282346638528859811704183484516925440"},
        {kNaN, "0"},
    };
    for (const WholeCase& c : cases) {
        // NaN has to become 0 before it gets here, because write refuses numbers that are not
        // finite and the record would be lost.
        const std::optional<QByteArray> json = write(wholeNumber(c.value));
        ASSERT_TRUE(json.has_value()) << c.value;
        EXPECT_EQ(*json, QByteArray(c.json)) << "value " << c.value;
    }
}

// ---------------------------------------------------------------- writer

struct WriteCase {
    QVariant value;
    const char* json;
};

TEST(WindowStateJson, WriterEmitsCompactJsonWithMinimalEscapes) {
    const WriteCase cases[] = {
        {true, "true"},
        {false, "false"},
        {qint64(9223372036854775807LL), "9223372036854775807"},
        {qint64(-3), "-3"},
        {quint64(18446744073709551615ULL), "18446744073709551615"},
        {0.25, "0.25"},
        {nullValue(), "null"},
        {QString("a/b"), "\"a/b\""},
        {QString("quote \" backslash \\"), "\"quote \\\" backslash \\\\\""},
        {QString("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\""},
        {QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f), "\"\\u0001\\u001f\x7f\""},
        {QString::fromUtf8("Grüße ✓ 😀"), "\"Grüße ✓ 😀\""},
        {QVariantList{1, "x", QVariantList{}}, "[1,\"x\",[]]"},
        {QVariantMap{{"b", 1}, {"a", QVariantMap{}}}, "{\"a\":{},\"b\":1}"},
    };
    for (const WriteCase& c : cases) {
        const std::optional<QByteArray> json = write(c.value);
        ASSERT_TRUE(json.has_value()) << c.json;
        EXPECT_EQ(*json, QByteArray(c.json));
    }
}

TEST(WindowStateJson, WriterRefusesNumbersThatAreNotFinite) {
    for (const double v : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(write(v).has_value()) << v;
        // One bad number inside a container makes the whole write fail, instead of leaving a gap
        // or a null in the output.
        EXPECT_FALSE(write(QVariantMap{{"x", v}}).has_value()) << v;
    }
}

// ---------------------------------------------------------------- Base64

TEST(WindowStateJson, Base64BreaksLinesAfterEvery64Characters) {
    QByteArray hundred;
    for (int i = 0; i < 100; ++i) hundred.append(char(i));
    // Three bytes make four characters, so a line of 64 holds 48 bytes. The 100 bytes split into
    // 48 + 48 + 4, and the last 4 give the 8 characters "YGFiYw==".
    const QByteArray text = base64WithLineBreaks(hundred);
    EXPECT_EQ(text, QByteArray("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\n"
                               "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5f\r\n"
                               "YGFiYw=="));
    // Exactly two lines' worth: no break after the last line.
    EXPECT_EQ(base64WithLineBreaks(QByteArray(96, 'x')).count("\r\n"), 1);
    EXPECT_EQ(base64WithLineBreaks(QByteArray(48, 'x')).count("\r\n"), 0);
    EXPECT_EQ(base64WithLineBreaks(QByteArray()), QByteArray());
}

TEST(WindowStateJson, Base64ReaderSkipsEverythingOutsideTheAlphabet) {
    QByteArray hundred;
    for (int i = 0; i < 100; ++i) hundred.append(char(i));
    const QString broken = QString::fromLatin1(base64WithLineBreaks(hundred));
    const QString plain = QString::fromLatin1(hundred.toBase64());
    QString noisy = plain;
    noisy.insert(10, QStringLiteral(" \t\n*"));
    // The position counts the four characters put in just before. Together with the row without
    // "=" this shows that neither line breaks, stray signs nor missing padding matter to the
    // reader.
    noisy.insert(40, QStringLiteral("\r\n"));
    for (const QString& text : {broken, plain, QString(plain).remove('='), noisy})
        EXPECT_EQ(base64Decode(text), hundred) << text.toStdString();
}

// ---------------------------------------------------------------- lenient values

struct FloatCase {
    QVariant value;
    double expected;
};

TEST(WindowStateJson, FloatValueOfEveryForm) {
    // A text gives the longest number at its start after white space: "12.75xyz" is 12.75, and
    // "1e" is 1 because an exponent without digits is left out. "0x10" stops at the x and gives 0,
    // where strtod would read 16. Results pass through single precision, so 0.1 comes back as
    // double(0.1f).
    const FloatCase cases[] = {
        {QString("0.5"), 0.5},
        {QString(".5"), 0.5},
        {0.5, 0.5},
        {QString("  \t12.75xyz"), 12.75},
        {QString("+3"), 3},
        {QString("-.5"), -0.5},
        {QString("5."), 5},
        {QString("1e2"), 100},
        {QString("1E-1"), double(0.1f)},
        {QString("1e"), 1},
        {QString("1e+"), 1},
        {QString("1,5"), 1},
        {QString("0x10"), 0},
        {QString("abc"), 0},
        {QString(""), 0},
        {QString("."), 0},
        {QString("-"), 0},
        {true, 1},
        {false, 0},
        {qint64(7), 7},
        {int(8), 8},
        {quint64(9), 9},
        {3.5f, 3.5},
        {-2.5, -2.5},
        {0.1, double(0.1f)},
        {nullValue(), 0},
        {QVariantList{1}, 0},
        {QVariantMap{{"a", 1}}, 0},
        {QVariant(), 0},
    };
    for (const FloatCase& c : cases) EXPECT_EQ(floatValue(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(WindowStateJson, FloatValueKnowsTheWordsOfNonFiniteNumbers) {
    EXPECT_TRUE(std::isnan(floatValue(QString("nan"))));
    EXPECT_TRUE(std::isnan(floatValue(QString(" NaN"))));
    EXPECT_EQ(floatValue(QString("inf")), kInf);
    EXPECT_EQ(floatValue(QString("-Infinity")), -kInf);
    // Beyond single precision.
    EXPECT_EQ(floatValue(QString("1e39")), kInf);
    // Reading lets 1e300 overflow to infinity, whereas wholeNumber holds it at the largest float
    // when writing.
    EXPECT_EQ(floatValue(1e300), kInf);
}

struct IntegerCase {
    QVariant value;
    qint64 expected;
};

TEST(WindowStateJson, IntegerValueOfEveryForm) {
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // Texts are read as whole digits and stop at the first other character, so "1e3" is 1 although
    // floatValue would give 1000. Doubles lose their fraction toward zero, -2.9 to -2. Values out
    // of range stop at the limits; a bare cast of 1e30 to qint64 would be undefined.
    const IntegerCase cases[] = {
        {QString("2"), 2},
        {QString(" 3xyz"), 3},
        {QString("2.9"), 2},
        {QString("-4"), -4},
        {QString("+5"), 5},
        {QString("1e3"), 1},
        {QString("abc"), 0},
        {QString("99999999999999999999"), max},
        {QString("-99999999999999999999"), min},
        {QString("9223372036854775807"), max},
        {qint64(max), max},
        {2.9, 2},
        {-2.9, -2},
        {1e30, max},
        {-1e30, min},
        {kNaN, 0},
        {true, 1},
        {false, 0},
        {nullValue(), 0},
        {QVariantList{}, 0},
        {QVariant(), 0},
    };
    for (const IntegerCase& c : cases) EXPECT_EQ(integerValue(c.value), c.expected) << c.value.toString().toStdString();
}

struct BoolCase {
    QVariant value;
    bool expected;
};

TEST(WindowStateJson, BoolValueOfEveryForm) {
    // In a text, white space, one sign and leading zeros are passed over and the next character
    // decides: Y, T in either case or a digit from 1 to 9 means true. So "  +007" is true at the
    // 7, "0.5" is false at the point, and " - 1" is false at the space after the sign. NaN is
    // false here, although C++ itself converts it to true.
    const BoolCase cases[] = {
        {true, true},
        {false, false},
        {qint64(1), true},
        {qint64(0), false},
        {qint64(2), true},
        {qint64(-1), true},
        {1.0, true},
        {0.0, false},
        {kNaN, false},
        {QString("YES"), true},
        {QString("yes"), true},
        {QString("Y"), true},
        {QString("true"), true},
        {QString("True"), true},
        {QString("t"), true},
        {QString("1"), true},
        {QString("9"), true},
        {QString("  +007"), true},
        {QString("-1"), true},
        {QString("0001x"), true},
        {QString("0"), false},
        {QString("000"), false},
        {QString("0.5"), false},
        {QString("no"), false},
        {QString("NO"), false},
        {QString("false"), false},
        {QString("x"), false},
        {QString(""), false},
        {QString("   "), false},
        {QString(" - 1"), false},
        {nullValue(), false},
        {QVariantList{true}, false},
        {QVariantMap{{"a", true}}, false},
        {QVariant(), false},
    };
    for (const BoolCase& c : cases) EXPECT_EQ(boolValue(c.value), c.expected) << c.value.toString().toStdString();
}

// ---------------------------------------------------------------- reader

TEST(WindowStateJson, ReaderGivesTheTypesOfItsValues) {
    const std::optional<QVariant> v = parse(
        R"({"i":-42,"big":9223372036854775808,"d":0.5,"e":1E2,"t":true,"f":false,"n":null,"s":"a\u00e9\ud83d\ude00\/","a":[],"o":{}, "dup":1, "dup":2, "empty":""})");
    ASSERT_TRUE(v.has_value());
    const QVariantMap m = v->toMap();
    EXPECT_EQ(m.value("i").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(m.value("i").toLongLong(), -42);
    // 9223372036854775808 is one more than the largest qint64, so it is read as a double and not
    // refused or wrapped.
    EXPECT_EQ(m.value("big").metaType().id(), QMetaType::Double);
    EXPECT_EQ(m.value("d").toDouble(), 0.5);
    EXPECT_EQ(m.value("e").toDouble(), 100);
    EXPECT_EQ(m.value("t").metaType().id(), QMetaType::Bool);
    EXPECT_EQ(m.value("n").metaType().id(), QMetaType::Nullptr);
    EXPECT_EQ(m.value("s").toString(), QString::fromUtf8("aé😀/"));
    EXPECT_EQ(m.value("a").metaType().id(), QMetaType::QVariantList);
    EXPECT_EQ(m.value("o").metaType().id(), QMetaType::QVariantMap);
    // The later of two equal names wins.
    EXPECT_EQ(m.value("dup").toLongLong(), 2);
    // An empty text must stay apart from a null QString, so that a member that is present but
    // empty can be told from one that is missing.
    EXPECT_FALSE(m.value("empty").toString().isNull());
}

TEST(WindowStateJson, WhatIsReadIsWrittenAgainTheSameWay) {
    // clang-format off
    const struct {
        // Literals are split after some hexadecimal escapes because a following "b" or "E" would
        // be taken as another digit of the escape.
        const char* text;
        const char* written; // the first and every later write
    } cases[] = {
        {R"({"locationX":-0.0})", R"({"locationX":-0})"},
        {"[-0,0,-0e5,-1,0.0]", "[-0,0,-0,-1,0]"},
        {"-0", "-0"},
        {"[-0.5,1e2,-10]", "[-0.5,100,-10]"},
        {"[\"a\xEF\xBB\xBF" "b\"]", "[\"a\xEF\xBB\xBF" "b\"]"},  // U+FEFF inside a string
        {R"(["\uD83F\uFEFFE"])", "[\"\xEF\xBF\xBD\xEF\xBB\xBF" "E\"]"},  // a lone surrogate, then U+FEFF
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::optional<QVariant> first = parse(c.text);
        ASSERT_TRUE(first.has_value()) << c.text;
        const std::optional<QByteArray> written = write(*first);
        ASSERT_TRUE(written.has_value()) << c.text;
        // The first write may change the form, as 1e2 becomes 100 and a lone surrogate becomes
        // U+FFFD. After that the text must be stable, which the second parse and write confirm.
        EXPECT_EQ(*written, QByteArray(c.written)) << c.text;
        const std::optional<QVariant> second = parse(*written);
        ASSERT_TRUE(second.has_value()) << c.text;
        EXPECT_EQ(write(*second), written) << c.text << ": a second write differs";
    }
    const std::optional<QVariant> zero = parse("-0");
    ASSERT_TRUE(zero.has_value());
    // An integer has no negative zero, so "-0" is read as a double to keep its sign, while a plain
    // "0" is an integer.
    EXPECT_EQ(zero->metaType().id(), QMetaType::Double);
    // The sign bit is tested because -0.0 == 0.0 is true and would hide its loss.
    EXPECT_TRUE(std::signbit(zero->toDouble()));
    EXPECT_EQ(parse("0")->metaType().id(), QMetaType::LongLong);
}

TEST(WindowStateJson, ReaderAcceptsNestingUpTo32Levels) {
    // The innermost {} counts as a level too: nested(32) is 31 brackets around an object.
    const auto nested = [](int depth) { return QByteArray(depth - 1, '[') + "{}" + QByteArray(depth - 1, ']'); };
    EXPECT_TRUE(parse(nested(32)).has_value());
    EXPECT_FALSE(parse(nested(33)).has_value());
    // Input this deep must be answered with a refusal and not use up the stack.
    EXPECT_FALSE(parse(QByteArray(100000, '[')).has_value());
}

TEST(WindowStateJson, ReaderRefusesWhatIsNotJson) {
    // The byte rows are broken UTF-8: a byte that cannot occur, an overlong form, an encoded
    // surrogate, a code point above U+10FFFF and a sequence cut short. A byte order mark with
    // nothing after it holds no value either. ".5" is refused as a bare number, though floatValue
    // takes it from a text.
    const char* const cases[] = {
        "",
        " ",
        "{",
        "{\"a\":1,}",
        "[1,]",
        "{'a':1}",
        "{\"a\" 1}",
        "{a:1}",
        "01",
        "1.",
        ".5",
        "+1",
        "-",
        "NaN",
        "Infinity",
        "0x10",
        "tru",
        "nul",
        "\"\\x\"",
        "\"\\u12\"",
        "\"a\tb\"",
        "\"a\nb\"",
        "{} {}",
        "/* */ {}",
        "{\"a\":1}//",
        "\"\xff\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "[\"\xe2\x82\"]",
        "\xef\xbb\xbf",
    };
    for (const char* text : cases) EXPECT_FALSE(parse(QByteArray(text)).has_value()) << text;
}

TEST(WindowStateJson, ParseObjectWantsAnObjectAtTheTop) {
    EXPECT_TRUE(parseObject("{}").has_value());
    // A leading byte order mark and white space around the object are skipped.
    EXPECT_TRUE(parseObject("\xef\xbb\xbf {\"a\":1} ").has_value());
    for (const char* text : {"[]", "1", "\"x\"", "null", "true"})
        EXPECT_FALSE(parseObject(QByteArray(text)).has_value()) << text;
}

// ---------------------------------------------------------------- JSONTestSuite

TEST(WindowStateJson, JsonTestSuiteIsReadAsTheStandardSays) {
    SKIP_WITHOUT_SHARED_FIXTURES("json");
    const QDir dir(testing_support::sharedFixturesDir() + "/json");
    // Names are collected so that one run reports the wrong files together instead of stopping at
    // the first.
    QStringList accepted, refused;
    for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        const QByteArray bytes = testing_support::readFile(dir.filePath(name));
        const bool ok = parse(bytes).has_value();
        // In this suite n_ files must be refused and y_ files accepted, while i_ files are left to
        // the implementation, so either answer passes for them.
        if (name.startsWith("n_") && ok) accepted << name;
        if (name.startsWith("y_") && !ok) refused << name;
        // Whatever i_ files give, a round trip of an accepted value is accepted again.
        if (ok && name.startsWith("i_")) {
            const std::optional<QByteArray> again = write(*parse(bytes));
            // write may give nothing, as it does for numbers that are not finite; that is no
            // failure here, and just text that was written has to parse again.
            if (again) {
                EXPECT_TRUE(parse(*again).has_value()) << name.toStdString();
            }
        }
    }
    EXPECT_TRUE(accepted.isEmpty()) << "accepted: " << accepted.join(", ").toStdString();
    EXPECT_TRUE(refused.isEmpty()) << "refused: " << refused.join(", ").toStdString();
}

} // namespace
