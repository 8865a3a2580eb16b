/*
 * Tests the strings-file parser, the old-style property list reader and the lookup of resources
 * and localized strings. Most parser tests go through parse, which returns the table and reports
 * success on request, and feed it text in several encodings and formats. The lookup tests run in a
 * fixture that points QUIVER_RESOURCES at a temporary folder. String tables are cached once read,
 * so the fixture clears the cache before and after each test, and a test that rewrites a table
 * must clear it to see the change.
 */
#include "TestEnvironment.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

using platform::parseStringsFile;
using testing_support::writeFile;

namespace {

// Returns the table even when parsing fails, so a test that depends on success passes ok and
// checks it. Each call overwrites ok, so one variable can be reused.
QHash<QString, QString> parse(const QByteArray& bytes, bool* ok = nullptr) {
    QHash<QString, QString> out;
    const bool parsed = parseStringsFile(bytes, &out);
    if (ok) *ok = parsed;
    return out;
}

// Without the byte order mark the bytes don't state their order, and the parser has to work it out
// from the content.
QByteArray utf16(const QString& s, bool bigEndian, bool bom) {
    QStringEncoder enc(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                       bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return enc.encode(s);
}

const QString kSample = QString::fromUtf8(
    "/* comment */\n\"Hello\" = \"Grüße 日本\";\n// line comment\n\"Bye\" = \"Tschüss\";\n");

TEST(StringsParser, SimplePairsAndComments) {
    bool ok = false;
    const auto t =
        parse("/* A table. */\n\"a\" = \"b\";\n// trailing\n\"c\"=\"d\" ; /* x */ \"e\" /* mid */ = \"f\";\n", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.size(), 3);
    EXPECT_EQ(t.value("a"), "b");
    EXPECT_EQ(t.value("c"), "d");
    EXPECT_EQ(t.value("e"), "f");
}

TEST(StringsParser, Escapes) {
    bool ok = false;
    const auto t = parse(R"("q" = "say \"hi\"";
"bs" = "a\\b";
"nl" = "1\n2\t3\r";
"U" = "\U03B1\u00e9";
"pair" = "\UD83D\UDE00";
"single" = "it's";
"octal" = "\101";)",
                         &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.value("q"), QString("say \"hi\""));
    EXPECT_EQ(t.value("bs"), QString("a\\b"));
    EXPECT_EQ(t.value("nl"), QString("1\n2\t3\r"));
    EXPECT_EQ(t.value("U"), QString::fromUtf8("αé"));
    EXPECT_EQ(t.value("pair"), QString::fromUtf8("😀"));
    EXPECT_EQ(t.value("single"), QString("it's"));
    EXPECT_EQ(t.value("octal"), QString("A"));
}

TEST(StringsParser, UnquotedKeysAndValuesAndShortForm) {
    bool ok = false;
    // A bare word may contain digits, a dot or a hyphen. An entry without a value, like Same, maps
    // the key to itself.
    const auto t = parse("Key1 = Value1;\n\"quoted\" = bare.word-2;\n\"Same\";\n", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.value("Key1"), "Value1");
    EXPECT_EQ(t.value("quoted"), "bare.word-2");
    EXPECT_EQ(t.value("Same"), "Same");
}

TEST(StringsParser, LastDuplicateWinsAndEmptyFileIsEmpty) {
    bool ok = false;
    EXPECT_EQ(parse("\"k\" = \"1\"; \"k\" = \"2\";", &ok).value("k"), "2");
    EXPECT_TRUE(ok);
    // An empty file, or one with nothing but a comment, is a valid table without entries, not an
    // error.
    EXPECT_TRUE(parse("", &ok).isEmpty());
    EXPECT_TRUE(ok);
    EXPECT_TRUE(parse("/* only a comment */\n", &ok).isEmpty());
    EXPECT_TRUE(ok);
    // A missing final semicolon is tolerated.
    EXPECT_EQ(parse("\"k\" = \"v\"", &ok).value("k"), "v");
    EXPECT_TRUE(ok);
}

TEST(StringsParser, Encodings) {
    const QByteArray utf8 = kSample.toUtf8();
    // UTF-8 without and with a byte order mark, then UTF-16 in both orders, first with the mark
    // and then without.
    const QByteArray inputs[] = {
        utf8,
        QByteArray("\xEF\xBB\xBF") + utf8,
        utf16(kSample, false, true),
        utf16(kSample, true, true),
        utf16(kSample, false, false),
        utf16(kSample, true, false),
    };
    int i = 0;
    for (const QByteArray& bytes : inputs) {
        SCOPED_TRACE(i++);
        bool ok = false;
        const auto t = parse(bytes, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(t.value("Hello"), QString::fromUtf8("Grüße 日本"));
        EXPECT_EQ(t.value("Bye"), QString::fromUtf8("Tschüss"));
        EXPECT_EQ(t.size(), 2);
    }
}

TEST(StringsParser, PropertyListForms) {
    const QVariantMap m{{"a", QString("b")}, {"c", QString("d")}};
    bool ok = false;
    // The parser also takes XML and binary property lists; a dictionary of strings gives the same
    // kind of table.
    auto t = parse(platform::writeXmlPropertyList(m), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.value("a"), "b");
    t = parse(platform::writeBinaryPropertyList(m), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.value("c"), "d");
    // A braced old-style dictionary.
    t = parse("{ \"x\" = \"y\"; }", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.value("x"), "y");
}

TEST(StringsParser, SyntaxErrorsAnswerFalse) {
    const char* bad[] = {
        "\"a\" = \"b\"", // fine (control)
        "\"a\" \"b\";",  "\"a\" = ;",        "\"a\" = \"unterminated;", "\"a\" = \"b\" \"c\" = \"d\";",
        "= \"b\";",      "\"a\" = \"b\"; }", "/* unterminated comment",
    };
    // The last entry in a file may lack its semicolon, as this control shows; array element 4
    // lacks one between two entries and must fail. The output pointer may be null.
    EXPECT_TRUE(parseStringsFile(bad[0], nullptr));
    for (size_t i = 1; i < sizeof bad / sizeof *bad; ++i) {
        SCOPED_TRACE(bad[i]);
        QHash<QString, QString> out;
        // The 7 is tied to the order of the array: putting another string before the unterminated
        // comment means changing it.
        if (i == 7) {
            // An unterminated comment runs to the end: nothing is defined.
            EXPECT_TRUE(parseStringsFile(bad[i], &out));
            EXPECT_TRUE(out.isEmpty());
            continue;
        }
        EXPECT_FALSE(parseStringsFile(bad[i], &out));
    }
}

// One lookup to check in one fixture file. Key and value pass through QString::fromUtf8, so both
// may hold non-ASCII text.
struct FixtureExpectation {
    const char* file;
    const char* key;
    const char* value; // UTF-8
};

TEST(StringsParser, SharedFixtures) {
    SKIP_WITHOUT_SHARED_FIXTURES("strings");
    const QString dir = testing_support::sharedFixturesDir() + "/strings/";
    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    // The count is exact, so adding or removing a fixture file means updating it.
    ASSERT_EQ(files.size(), 10);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QHash<QString, QString> t;
        EXPECT_TRUE(parseStringsFile(testing_support::readFile(dir + name), &t));
        EXPECT_GT(t.size(), 1);
    }
    const FixtureExpectation expectations[] = {
        {"01-en-utf16le-monolingual.strings", "Are you sure you want to remove these languages?",
         "Are you sure you want to remove these languages?"},
        {"02-ja-utf16le-monolingual.strings", "Are you sure you want to remove these languages?",
         "本当にこれらの言語を削除してもよろしいですか？"},
        {"03-sk-utf8-monolingual.strings", "Are you sure you want to remove these languages?",
         "Si si istý že chceš vymazať tieto jazyky?"},
        {"04-en-utf8-ironapp.strings", "__ALERT_CANCEL__", "Cancel"},
        {"06-en-ascii-longlines-texshop.strings", "Print...", "Print..."},
        {"09-en-xmlplist-format-burn.strings", "UDSP", "Sparse image"},
    };
    for (const FixtureExpectation& e : expectations) {
        SCOPED_TRACE(e.file);
        QHash<QString, QString> t;
        ASSERT_TRUE(parseStringsFile(testing_support::readFile(dir + e.file), &t));
        EXPECT_EQ(t.value(QString::fromUtf8(e.key)), QString::fromUtf8(e.value));
    }
    // With a BOM, the first key is read without it; escaped quotes in values.
    QHash<QString, QString> bom;
    ASSERT_TRUE(parseStringsFile(testing_support::readFile(dir + "05-en-utf8-bom-cwstation.strings"), &bom));
    ASSERT_TRUE(bom.contains("__AUTH_INFO__"));
    EXPECT_TRUE(bom.value("__AUTH_INFO__").contains("\"trusted\""));
    // Strings that run over several lines keep their line breaks.
    QHash<QString, QString> multi;
    ASSERT_TRUE(parseStringsFile(testing_support::readFile(dir + "08-en-ascii-eloquent.strings"), &multi));
    EXPECT_TRUE(multi.value("DisclaimerText").contains("WARNING"));
}

TEST(PropertyListOldStyle, ReadsTheOpenStepFixture) {
    SKIP_WITHOUT_SHARED_FIXTURES("plist");
    QString error;
    const QVariant v = platform::readPropertyListFile(
        testing_support::sharedFixturesDir() + "/plist/19-openstep-Greek-KeyBindings.dict", &error);
    ASSERT_EQ(v.typeId(), QMetaType::QVariantMap) << error.toStdString();
    const QVariantList alpha = v.toMap().value("a").toList();
    ASSERT_EQ(alpha.size(), 2);
    EXPECT_EQ(alpha[0].toString(), "insertText:");
    EXPECT_EQ(alpha[1].toString(), QString::fromUtf8("α"));
}

TEST(PropertyListOldStyle, ValuesAndErrors) {
    QString error;
    const QVariant v = platform::readOldStylePropertyList("{ a = (1, \"two\", <0aff 10>, {}); b = { c = d; }; }",
                                                          &error);
    ASSERT_EQ(v.typeId(), QMetaType::QVariantMap) << error.toStdString();
    const QVariantList a = v.toMap().value("a").toList();
    ASSERT_EQ(a.size(), 4);
    // A bare 1 is read as a string, not as an integer. The space inside the angle brackets is
    // skipped, so 0aff 10 becomes the three bytes 0a, ff and 10.
    EXPECT_EQ(a[0], QVariant(QString("1")));
    EXPECT_EQ(a[2], QVariant(QByteArray("\x0a\xff\x10", 3)));
    EXPECT_EQ(v.toMap().value("b").toMap().value("c"), QVariant(QString("d")));
    // A semicolon stands where the list should be closed by a parenthesis, and the message has to
    // name the line.
    EXPECT_FALSE(platform::readOldStylePropertyList("{ a = (1, 2; }", &error).isValid());
    EXPECT_TRUE(error.contains("line 1"));
    // Deep nesting is refused, not recursed into.
    EXPECT_FALSE(platform::readOldStylePropertyList(QString(100000, QChar('(')), &error).isValid());
    EXPECT_TRUE(error.contains("nested"));
}

class ResourcesTest : public testing_support::IsolatedTest {
protected:
    // The old value is saved before it is replaced, and the cache is cleared so that tables read
    // by an earlier test can't answer lookups here. xdg_ must already be set when this runs.
    void SetUp() override {
        saved_ = qgetenv("QUIVER_RESOURCES");
        root_ = xdg_->root() + "/share/quiver";
        qputenv("QUIVER_RESOURCES", root_.toUtf8());
        platform::clearLocalizedStringCache();
    }
    // Runs even after a failed ASSERT, so a test may change or unset the variable without putting
    // it back.
    void TearDown() override {
        qputenv("QUIVER_RESOURCES", saved_);
        platform::clearLocalizedStringCache();
    }
    QByteArray saved_;
    QString root_;
};

TEST_F(ResourcesTest, ResourcesPathFollowsTheEnvironment) {
    EXPECT_EQ(platform::resourcesPath(), QDir::cleanPath(root_));
    qunsetenv("QUIVER_RESOURCES");
    // With the variable unset, the folder is found from the place of the executable: share/quiver
    // beside its own folder.
    EXPECT_EQ(platform::resourcesPath(), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/quiver"));
}

TEST_F(ResourcesTest, PathForResource) {
    ASSERT_TRUE(writeFile(root_ + "/UserDefaults-QVR.plist", "x"));
    ASSERT_TRUE(writeFile(root_ + "/en.lproj/Help.html", "x"));
    // The extension may come with or without its dot, or be part of the name with the extension
    // left empty. Help.html is not in the root itself, so the answer comes from en.lproj.
    EXPECT_EQ(platform::pathForResource("UserDefaults-QVR", "plist"), root_ + "/UserDefaults-QVR.plist");
    EXPECT_EQ(platform::pathForResource("UserDefaults-QVR", ".plist"), root_ + "/UserDefaults-QVR.plist");
    EXPECT_EQ(platform::pathForResource("UserDefaults-QVR.plist", ""), root_ + "/UserDefaults-QVR.plist");
    EXPECT_EQ(platform::pathForResource("Help", "html"), root_ + "/en.lproj/Help.html");
    EXPECT_TRUE(platform::pathForResource("Missing", "plist").isEmpty());
    EXPECT_TRUE(platform::pathForResource("", "plist").isEmpty());
}

TEST_F(ResourcesTest, LocalizedStringsAreLookedUpAndCached) {
    ASSERT_TRUE(writeFile(root_ + "/en.lproj/Localizable.strings", "\"Hello\" = \"Hi there\";\n"));
    ASSERT_TRUE(writeFile(root_ + "/en.lproj/Other.strings", utf16("\"Hello\" = \"Other\";", false, true)));
    EXPECT_EQ(platform::localizedString("Hello"), "Hi there");
    EXPECT_EQ(tr_("Hello"), "Hi there");
    // A missing key, and below a missing table, both answer with the key itself, so the caller
    // still has text to show.
    EXPECT_EQ(platform::localizedString("Missing key"), "Missing key");
    EXPECT_EQ(platform::localizedString("Hello", "Other"), "Other");
    EXPECT_EQ(platform::localizedString("Hello", "NoSuchTable"), "Hello");
    // Read once: a change on disk is not seen until the cache is cleared.
    ASSERT_TRUE(writeFile(root_ + "/en.lproj/Localizable.strings", "\"Hello\" = \"Changed\";\n"));
    EXPECT_EQ(platform::localizedString("Hello"), "Hi there");
    platform::clearLocalizedStringCache();
    EXPECT_EQ(platform::localizedString("Hello"), "Changed");
}

TEST_F(ResourcesTest, LocalizedStringInFolder) {
    const QString bundle = xdg_->root() + "/Some.bundle";
    ASSERT_TRUE(writeFile(bundle + "/en.lproj/Table.strings", "\"k\" = \"v\";"));
    EXPECT_EQ(platform::localizedStringInFolder(bundle, "k", "Table"), "v");
    EXPECT_EQ(platform::localizedStringInFolder(bundle, "other", "Table"), "other");
    // A missing table gives a null string, while a missing key gives the key back, so a caller can
    // tell the two apart.
    EXPECT_TRUE(platform::localizedStringInFolder(bundle, "k", "Missing").isNull());
}

TEST_F(ResourcesTest, BrokenTableIsReportedAndAnswersKeys) {
    ASSERT_TRUE(writeFile(root_ + "/en.lproj/Localizable.strings", "\"Hello\" = \"unterminated;\n"));
    // The capture must exist before the first lookup, since that is when the broken table is read
    // and reported. The second lookup must add no line.
    platform::LogCapture log;
    EXPECT_EQ(platform::localizedString("Hello"), "Hello");
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_EQ(platform::localizedString("Hello"), "Hello");
    EXPECT_EQ(log.lines().size(), 1); // reported once
}

TEST(ResourcesInstalled, TheApplicationTableParses) {
    // Reads the application's own table through a path built from the QUIVER_TEST_FIXTURES macro,
    // so it needs neither the fixture class nor the environment variable. Without that file the
    // test is skipped, not failed.
    const QString path = QDir::cleanPath(
        QString::fromUtf8(QUIVER_TEST_FIXTURES "/../../resources/en.lproj/Localizable.strings"));
    if (!QFileInfo::exists(path)) GTEST_SKIP() << "no application string table";
    QHash<QString, QString> t;
    EXPECT_TRUE(parseStringsFile(testing_support::readFile(path), &t));
    EXPECT_FALSE(t.isEmpty());
}

} // namespace
