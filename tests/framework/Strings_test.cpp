// Free and safe file names, natural comparison, trimming, emoji conversion
// and the framework's string tables.
#include "framework/KXPath.h"
#include "framework/LionEmoji.h"
#include "framework/VeskResources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// ASSERT_TRUE returns from this helper alone, so a failed open is reported but the calling test
// carries on. The empty file is closed when f goes out of scope.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}
} // namespace

// The counter goes before the last extension and starts at 2, so archive.tar.gz gives
// archive.tar-2.gz. A "-2" already in the wanted name is plain text, not a counter to raise:
// note-2.rtf gives note-2-2.rtf.
TEST(KXPath, FreeNamesCountFromTwo) {
    struct Case {
        // Names that exist before the call; a trailing slash asks for a folder instead of a file.
        std::vector<const char*> taken;
        const char* wanted;
        const char* expected;
    } cases[] = {
        {{}, "note.rtf", "note.rtf"},
        {{"note.rtf"}, "note.rtf", "note-2.rtf"},
        {{"note.rtf", "note-2.rtf"}, "note.rtf", "note-3.rtf"},
        {{"README"}, "README", "README-2"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar-2.gz"},
        {{"note-2.rtf"}, "note-2.rtf", "note-2-2.rtf"},
        {{"Folder.rtfd/"}, "Folder.rtfd", "Folder-2.rtfd"}, // a folder counts as taken
        {{"Plan %1.rtf"}, "Plan %1.rtf", "Plan %1-2.rtf"},  // names are never formats
        {{"%2 %1"}, "%2 %1", "%2 %1-2"},
        {{"a.%1", "a-2.%1"}, "a.%1", "a-3.%1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        // A fresh folder for each case, since names left by an earlier case would push the counter
        // on.
        QTemporaryDir dir;
        for (const char* name : c.taken) {
            const QString n = QString::fromUtf8(name);
            if (n.endsWith(QLatin1Char('/'))) QDir(dir.path()).mkdir(n.chopped(1));
            else touch(dir.filePath(n));
        }
        // Takes and returns a full path. The next call takes name and folder apart and returns the
        // bare name. Both expect the same number, which also shows that asking for a free name
        // does not create it.
        EXPECT_EQ(KXPath::uniquePathForFolder(dir.filePath(QString::fromUtf8(c.wanted))),
                  dir.filePath(QString::fromUtf8(c.expected)));
        EXPECT_EQ(KXPath::uniqueFilenameForFolder(QString::fromUtf8(c.wanted), dir.path()),
                  QString::fromUtf8(c.expected));
    }
}

// QFile::exists follows links and returns false when the target is missing, so a check resting on
// it alone would hand out note.rtf. The name has to count as taken because the link itself is
// there.
TEST(KXPath, DanglingLinkIsNotOverwritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("note.rtf"))));
    EXPECT_EQ(KXPath::uniquePathForFolder(dir.filePath(QStringLiteral("note.rtf"))),
              dir.filePath(QStringLiteral("note-2.rtf")));
}

// A leading dot is kept but gets a space in front, colons and both slashes become spaces, and line
// feeds are dropped. The order matters for "\n.x": its first character is the line feed, so no
// space is added, and the result does start with a dot.
TEST(KXPath, SafeFilename) {
    // clang-format off
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {".a:b/c\\d\n", " .a b c d"},
        {"\n.x", ".x"},               // the line feed goes after the leading-dot test
        {"a\tb\r", "a\tb\r"},         // tabs and carriage returns stay
        {"plain name", "plain name"},
        {"", ""},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(KXPath::safeFilename(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(KXPath, FolderPathAndComponents) {
    EXPECT_EQ(KXPath::folderPath(QStringLiteral("/a/b/c.txt")), QStringLiteral("/a/b/"));
    EXPECT_EQ(KXPath::folderPath(QStringLiteral("/a/b/")), QStringLiteral("/a/b"));
    // QString compares by content, so this accepts an empty string as well as a null one.
    EXPECT_EQ(KXPath::folderPath(QStringLiteral("name")), QString());
    EXPECT_EQ(KXPath::pathExtension(QStringLiteral("/x/.profile")), QString());
    EXPECT_EQ(KXPath::deletingPathExtension(QStringLiteral("/x.y/z")), QStringLiteral("/x.y/z"));
}

TEST(KXPath, CompareNumerically) {
    // clang-format off
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"x2y", "x10y", -1},
        {"abc", "abcd", -1},
        {"B", "a", -1},
        {"a007", "a7", 0},
        {"file9", "file10", -1},
        {"same", "same", 0},
        {"", "", 0},
        {"", "a", -1},
        {"v1.10", "v1.9", 1},
        {"a7b", "a07c", -1},   // equal numbers, then the text decides
        // Runs far beyond 64 bits compare by value.
        {"n99999999999999999999", "n100000000000000000000", -1},
        {"n18446744073709551616", "n18446744073709551615", 1},
        {"n000000000000000000000000000001", "n1", 0},
        {"n123456789012345678901234567890", "n123456789012345678901234567891", -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(KXPath::compareNumerically(a, b), c.expected);
        // Swapping the arguments must flip the sign, as a sort needs. It also requires results of
        // exactly -1, 0 or 1.
        EXPECT_EQ(KXPath::compareNumerically(b, a), -c.expected);
    }
}

// Plain character order would put ".Hidden" before "Zapf" and "Arial", because the dot's code is
// below the letters.
TEST(KXPath, FontFamilyNamesPutDotNamesLast) {
    EXPECT_EQ(KXPath::comparForFontFamilyName(QStringLiteral(".Hidden"), QStringLiteral("Zapf")), 1);
    EXPECT_EQ(KXPath::comparForFontFamilyName(QStringLiteral("Arial"), QStringLiteral(".Hidden")), -1);
    EXPECT_EQ(KXPath::comparForFontFamilyName(QStringLiteral("Arial"), QStringLiteral("Courier")), -1);
    EXPECT_EQ(KXPath::comparForFontFamilyName(QStringLiteral(".B"), QStringLiteral(".A")), 1);
}

TEST(KXPath, RangesAndReverseLocation) {
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(KXPath::fullRange(QStringLiteral("abc")), (NSRange{0, 3}));
    // The result is length - 1 - location, here 5 - 1 - 0 = 4.
    EXPECT_EQ(KXPath::reverseLocation(QStringLiteral("abcde"), 0), 4u);
    EXPECT_EQ(KXPath::reverseLocation(QStringLiteral("abcde"), 4), 0u);
    // With length 0 the unsigned 32-bit subtraction wraps to its largest value, so the result for
    // an empty string is not a usable index.
    EXPECT_EQ(KXPath::reverseLocation(QString(), 0), 4294967295u);
}

// The two functions differ in more than their character sets. The first also drops a leading
// U+FFFC but keeps a trailing one; the second keeps it at both ends. In ",,, \n" the first changes
// nothing, because the space is shielded by the line feed after it.
TEST(KXPath, Trimming) {
    struct Case {
        QString in, spacesOnly, spacesReturnsCommas;
    } cases[] = {
        {QStringLiteral("   "), QString(), QString()},
        {QString(), QString(), QString()},
        {QStringLiteral(", a b,\n"), QStringLiteral(", a b,\n"), QStringLiteral("a b")},
        {QStringLiteral("\uFFFC a "), QStringLiteral("a"), QStringLiteral("\uFFFC a")},
        {QStringLiteral(" a\uFFFC"), QStringLiteral("a\uFFFC"), QStringLiteral("a\uFFFC")},
        {QStringLiteral(",,, \n"), QStringLiteral(",,, \n"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(KXPath::omitSpacesAtBothEnds(c.in), c.spacesOnly);
        EXPECT_EQ(KXPath::omitSpacesReturnsAndCommaAtBothEnds(c.in), c.spacesReturnsCommas);
    }
}

// The string has seven UTF-16 units but three composed characters. The index function maps a
// character number to its starting unit: 0 to 0, 1 to 2 (after e and its accent), 2 to 3.
TEST(LionEmoji, ComposedSequences) {
    const QString s = QStringLiteral("e\u0301x\U0001F44D\U0001F3FD"); // é (two units), x, thumbs up with skin tone
    EXPECT_EQ(LionEmoji::kx_composedLength(s), 3u);
    EXPECT_EQ(LionEmoji::kx_indexOfComposedStringAtIndex(s, 0), 0u);
    EXPECT_EQ(LionEmoji::kx_indexOfComposedStringAtIndex(s, 1), 2u);
    EXPECT_EQ(LionEmoji::kx_indexOfComposedStringAtIndex(s, 2), 3u);
    EXPECT_EQ(LionEmoji::kx_indexOfComposedStringAtIndex(s, 3), NSNotFound);
    EXPECT_EQ(LionEmoji::kx_composedLength(QString()), 0u);
    // Index 0 of an empty string gives 0 rather than NSNotFound, unlike an index one past the end
    // of a filled string.
    EXPECT_EQ(LionEmoji::kx_indexOfComposedStringAtIndex(QString(), 0), 0u);
    EXPECT_EQ(LionEmoji::kx_indexOfComposedStringAtIndex(QString(), 1), NSNotFound);
}

// Each of the three replacements here takes two UTF-16 units in place of one, so the text grows
// from six units to nine. Positions taken before a replacement would be off by one for each entry
// already replaced.
TEST(LionEmoji, OlderEmojiBecomeTheirTableEntries) {
    // Entries longer than one unit keep every later character in its place.
    EXPECT_EQ(LionEmoji::convertedToLionEmoji(QStringLiteral("a\uE001b\uE415c\uE022")),
              QStringLiteral("a\U0001F466b\U0001F604c\u2764\uFE0F"));
    EXPECT_EQ(LionEmoji::convertedToLionEmoji(QStringLiteral("plain \U0001F44D")), QStringLiteral("plain \U0001F44D"));
    // Letters of the collections' key names are not emoji.
    EXPECT_EQ(LionEmoji::convertedToLionEmoji(QStringLiteral("EmojiCollection")), QStringLiteral("EmojiCollection"));
}

TEST(VeskLocalizable, LooksUpTheBundleTables) {
    EXPECT_EQ(VeskLocalizable(QStringLiteral("Menu Secondary")), QStringLiteral("Next"));
    // A key that is not in the table comes back unchanged.
    EXPECT_EQ(VeskLocalizable(QStringLiteral("No such key")), QStringLiteral("No such key"));
    EXPECT_EQ(VeskEmojiLocalizable(QStringLiteral("Emoji1-1")), QStringLiteral("\U0001F466"));
    // size() counts UTF-16 units, not emoji; U+1F466 alone takes two.
    EXPECT_EQ(VeskEmojiLocalizable(QStringLiteral("EmojiCollection1")).size(), 5);
}
