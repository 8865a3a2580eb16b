// Theme collections on disk and CharacterThemeEntry: choosing the character
// list, descenders, pictures per screen scale, the SVG cache, the enabled
// state, titles, and hostile collections.
#include "themes/CharacterThemeEntry.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "settings/Settings.h"
#include "platform/Resources.h"
#include "platform/FakeScreens.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/Zlib.h"

#include "fixtures/thememodel/ScopedThemeManager.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using testing_support::writeFile;

QByteArray png(QSize size, const QColor& color) { return testing_support::encodedImage(size, color, "png"); }

QByteArray tiff(QSize size, const QColor& color) { return testing_support::encodedImage(size, color, "tiff"); }

QByteArray svg(int width, int height, const QString& fill) { return testing_support::solidSvg(width, height, fill); }

// Fixtures for "png" and "svg" files go through here because the loader expects those two kinds as
// zlib streams, while TIFF files are written as they are. The result of deflate is dereferenced
// unchecked, so compression has to succeed.
QByteArray packed(const QByteArray& bytes) { return *platform::zlib::deflate(bytes); }

// The ID is inserted after the extra values are copied, so an "ID" inside `more` would be
// overwritten. Tests that need a missing, empty or numeric ID therefore build their QVariantMap by
// hand.
QVariantMap character(const QString& id, const QVariantMap& more = {}) {
    QVariantMap c = more;
    c.insert(QStringLiteral("ID"), id);
    return c;
}

// Screens with the given largest scale for the lifetime of the object.
class ScreensAtScale {
public:
    explicit ScreensAtScale(double scale) {
        platform::ScreenInfo screen;
        screen.name = QStringLiteral("fake");
        screen.frame = platform::Rect{0, 0, 1000, 800};
        screen.visibleFrame = screen.frame;
        screen.scaleFactor = scale;
        // A single screen makes its own scale the largest one. The fake member is constructed
        // before this body runs, so the list goes to the installed fake and stays in force until
        // the object is destroyed.
        screens_->setScreens({screen});
    }

private:
    platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens_;
};

class ThemeDataEntry : public testing_support::IsolatedTest {
protected:
    // The SVG cache belongs to the class and not to an entry, so pictures would outlive a test.
    // Emptying it on both sides keeps one test's pictures away from the next, whatever the order
    // they run in.
    void SetUp() override { CharacterThemeEntry::clearSVGCache(); }
    void TearDown() override { CharacterThemeEntry::clearSVGCache(); }

    QString folder(const QString& name) {
        const QString path = dir_.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // The key becomes the file's base name, which is what an entry reports as key() after trying
    // that list. A failed ASSERT_TRUE leaves this helper but not the test that called it.
    static void writeList(const QString& folder, const QString& key, const QVariant& list) {
        ASSERT_TRUE(writeFile(folder + "/" + key + ".plist", platform::writeXmlPropertyList(list)));
    }

    QTemporaryDir dir_;
    // The fallback identifier is shared by the whole process and set by the first successful load.
    // This guard lets a test start without one, which the checks for an empty or a particular
    // identifier depend on.
    ScopedFirstLoadedCharacter firstCharacter_;
};

// ---------------------------------------------------------------- character lists

TEST_F(ThemeDataEntry, TheFirstUsableListIsUsedAndNamesTheKey) {
    const QString path = folder("Pins.bundle");
    writeList(path, "empty", QVariantList{});
    writeList(path, "dictionary", QVariantMap{{"ID", "X"}});
    ASSERT_TRUE(writeFile(path + "/garbage.plist", "\x01\x02 not a property list"));
    // This is the one property list here that is a non-empty array of dictionaries with IDs. The
    // expected result therefore holds in whatever order the files are tried: the unusable lists
    // are passed over, and the text file is no candidate at all.
    writeList(path, "chars", QVariantList{character("A"), character("B")});
    ASSERT_TRUE(writeFile(path + "/notes.txt", "chars.plist is the list"));

    CharacterThemeEntry entry("Pins", path, false);
    ASSERT_TRUE(entry.loadTheme()) << entry.loadError().toStdString();
    EXPECT_EQ(entry.key(), "chars");
    EXPECT_EQ(entry.characters().size(), 2);
    EXPECT_EQ(CharacterThemeEntry::fallbackDefaultCharacterIdentifier(), "A");
    ASSERT_TRUE(entry.characterWithID("B").has_value());
    EXPECT_EQ(entry.characterWithID("B")->value("ID").toString(), "B");
    EXPECT_FALSE(entry.characterWithID("C").has_value());
}

TEST_F(ThemeDataEntry, BrokenCollectionsDoNotLoadAndSayWhy) {
    // The message is a fragment looked for inside loadError(), so the wording around it may change
    // freely. An invalid QVariant marks the row whose file cannot come from the property list
    // writer.
    const struct {
        const char* name;
        QVariant list; // invalid: garbage bytes
        const char* message;
    } cases[] = {
        {"empty array", QVariantList{}, "empty"},
        {"dictionary", QVariantMap{{"ID", "X"}}, "not a list"},
        {"array of strings", QVariantList{"A"}, "not a dictionary"},
        {"character without ID", QVariantList{QVariantMap{{"imageBottom", "b"}}}, "no \"ID\""},
        {"ID that is a number", QVariantList{QVariantMap{{"ID", 5}}}, "no \"ID\""},
        {"garbage", QVariant(), "list.plist"},
    };
    for (const auto& c : cases) {
        const QString path = folder(QString::fromLatin1(c.name));
        // The writer produces well-formed XML, so the unreadable case writes raw bytes with
        // unclosed elements. Its expected fragment is the file name, which means a parse failure
        // has to tell the user which list was at fault.
        if (c.list.isValid()) writeList(path, "list", c.list);
        else ASSERT_TRUE(writeFile(path + "/list.plist", "<?xml version='1.0'?><plist><array><dict>"));
        CharacterThemeEntry entry(QString::fromLatin1(c.name), path, true);
        EXPECT_FALSE(entry.loadTheme()) << c.name;
        EXPECT_TRUE(entry.loadError().contains(QString::fromLatin1(c.message)))
            << c.name << ": " << entry.loadError().toStdString();
        EXPECT_EQ(entry.key(), "list") << c.name << ": the key names the last list tried";
    }
    // filePath() only composes a path, so this folder does not exist, whereas folder("nolist")
    // creates an empty one. Both must fail to load. With no list to try, the key stays empty,
    // unlike the cases above, where it names the list that failed.
    CharacterThemeEntry missing("Missing", dir_.filePath("nothing-here"), true);
    EXPECT_FALSE(missing.loadTheme());
    EXPECT_FALSE(missing.loadError().isEmpty());
    CharacterThemeEntry noList("NoList", folder("nolist"), true);
    EXPECT_FALSE(noList.loadTheme());
    EXPECT_TRUE(noList.key().isEmpty());
    // None of the failed loads above may claim the fallback identifier, or a later good collection
    // could no longer set it.
    EXPECT_TRUE(CharacterThemeEntry::fallbackDefaultCharacterIdentifier().isEmpty());
}

TEST_F(ThemeDataEntry, BrokenCharactersAreSkippedAndTheRestLoad) {
    // The indices in the log fragments count from zero over the list as stored, broken items
    // included: in "A", string, "C" the string is character 1. Each row has exactly one broken
    // item, which the check for a single log line relies on.
    const struct {
        const char* name;
        QVariantList list;
        const char* loaded; // IDs, in order
        const char* logged; // part of the log line
    } cases[] = {
        {"string among characters", {character("A"), "B", character("C")}, "A C", "character 1 is not a dictionary"},
        {"no ID first", {QVariantMap{{"imageBottom", "b"}}, character("B")}, "B", "character 0 has no \"ID\""},
        {"number ID last", {character("A"), QVariantMap{{"ID", 5}}}, "A", "character 1 has no \"ID\""},
        {"empty ID", {QVariantMap{{"ID", ""}}, character("B")}, "B", "character 0 has no \"ID\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback identifier is set once per process, so without a new guard in each pass the
        // first row's "A" would still be answered when the second row expects "B".
        const ScopedFirstLoadedCharacter freshProcess;
        const QString path = folder(QString::fromLatin1(c.name));
        writeList(path, "list", c.list);
        platform::LogCapture log;
        CharacterThemeEntry entry(QString::fromLatin1(c.name), path, true);
        ASSERT_TRUE(entry.loadTheme()) << entry.loadError().toStdString();
        QStringList ids;
        for (const QVariant& character : entry.characters()) ids << character.toMap().value("ID").toString();
        EXPECT_EQ(ids.join(' '), QString::fromLatin1(c.loaded));
        // The fallback is the first character that survived, not the first item in the file. With
        // an item without ID in front of "B", the identifier is "B".
        EXPECT_EQ(CharacterThemeEntry::fallbackDefaultCharacterIdentifier(), ids.value(0));
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(log.lines().first().contains(QString::fromLatin1(c.logged))) << log.lines().first().toStdString();
        EXPECT_TRUE(log.lines().first().contains(path + "/list.plist"));
    }
}

TEST_F(ThemeDataEntry, TheFallbackIdentifierIsSetOnce) {
    const QString first = folder("first");
    writeList(first, "one", QVariantList{character("FIRST"), character("SECOND")});
    const QString second = folder("second");
    writeList(second, "two", QVariantList{character("OTHER")});
    // The entries are constructed in one order and loaded in the other. Because "OTHER" is
    // expected, it is the first successful load that counts, and neither construction order nor a
    // later load changes the identifier.
    CharacterThemeEntry a("first", first, true), b("second", second, true);
    ASSERT_TRUE(b.loadTheme());
    ASSERT_TRUE(a.loadTheme());
    EXPECT_EQ(CharacterThemeEntry::fallbackDefaultCharacterIdentifier(), "OTHER");
}

// ---------------------------------------------------------------- descenders

TEST_F(ThemeDataEntry, DescendersFollowTheirFallbacks) {
    const QString path = folder("desc");
    writeList(
        path, "d",
        QVariantList{
            character("ALL",
                      {{"descender", 1.5}, {"descenderTop", 2.25}, {"descenderLeft", 3.0}, {"descenderRight", 4.0}}),
            character("LEFT", {{"descenderLeft", 7.0}}),
            character("BASE", {{"descender", 5.5}}),
            character("NONE"),
            character("TENTH", {{"descender", 0.1}}),
        });
    CharacterThemeEntry entry("desc", path, true);
    ASSERT_TRUE(entry.loadTheme());
    // No descender in the table has this value, so finding it afterwards proves that the call did
    // not write through the pointer. That differs from writing 0.0: for "NONE", anchor 0 leaves
    // the variable alone while anchors 1 to 3 set it to zero.
    const double untouched = -99.0;
    // clang-format off
    const struct {
        const char* id;
        int anchor;
        double expected;
    } cases[] = {
        {"ALL", 0, 1.5},   {"ALL", 1, 2.25},  {"ALL", 2, 3.0},    {"ALL", 3, 4.0},  {"ALL", 4, untouched},
        {"LEFT", 0, untouched}, {"LEFT", 1, 0.0}, {"LEFT", 2, 7.0}, {"LEFT", 3, 7.0},
        {"BASE", 1, 5.5},  {"BASE", 2, 5.5},  {"BASE", 3, 5.5},
        {"NONE", 0, untouched}, {"NONE", 1, 0.0}, {"NONE", 2, 0.0}, {"NONE", 3, 0.0},
        {"TENTH", 0, double(0.1f)}, // read in single precision
        {"MISSING", 1, untouched},
        {"ALL", 5, untouched},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The variable starts from the marker again in each pass; otherwise a case that expects no
        // write would see the number left by the case before it.
        double d = untouched;
        entry.imageForThemeID(QString::fromLatin1(c.id), c.anchor, &d);
        // The comparison is exact on purpose. 0.1 read in single precision and widened again is
        // about 0.1000000015, which differs from the double 0.1, so a change to double precision
        // would show up in the "TENTH" row.
        EXPECT_EQ(d, c.expected) << c.id << " anchor " << c.anchor;
    }
    EXPECT_TRUE(entry.imageForThemeID("ALL", 1, nullptr).isNull()); // no pictures, no crash
}

// ---------------------------------------------------------------- pictures

// clang-format off
TEST_F(ThemeDataEntry, PicturesDependOnTheLargestScreenScale) {
    const QString path = folder("pics");
    // Each side names a different kind of file, so the anchor in the table below selects the kind
    // being tested: 0 a PNG without a 2x file, 1 a PNG with one, 2 an SVG, 3 a pair of TIFF files.
    writeList(path, "p", QVariantList{character("C", {{"imageBottom", "plain"}, {"imageTop", "both"},
                                                      {"imageLeft", "vector"}, {"imageRight", "tiffy"}})});
    ASSERT_TRUE(writeFile(path + "/plain.png", packed(png(QSize(20, 10), Qt::red))));
    ASSERT_TRUE(writeFile(path + "/both.png", packed(png(QSize(20, 10), Qt::red))));
    ASSERT_TRUE(writeFile(path + "/both@2x.png", packed(png(QSize(40, 20), Qt::red))));
    ASSERT_TRUE(writeFile(path + "/vector.svg", packed(svg(30, 12, "red"))));
    ASSERT_TRUE(writeFile(path + "/tiffy.tiff", tiff(QSize(6, 4), Qt::blue)));
    ASSERT_TRUE(writeFile(path + "/tiffy@2x.tiff", tiff(QSize(12, 8), Qt::blue)));
    CharacterThemeEntry entry("pics", path, true);
    ASSERT_TRUE(entry.loadTheme());

    // Bitmaps are picked by file name, vectors are drawn at the scale: the 30 x 12 SVG gives 60 x
    // 24 at 2.0 and 45 x 18 at 1.5. At 2.0 "plain" gives no picture because it has no "@2x" file.
    const struct {
        double scale;
        int anchor;
        QSize expected; // empty: no picture
    } cases[] = {
        {1.0, 0, QSize(20, 10)}, {1.0, 1, QSize(20, 10)}, {1.0, 2, QSize(30, 12)}, {1.0, 3, QSize(6, 4)},
        // No fallback from "@2x" names to plain ones.
        {2.0, 0, QSize()}, {2.0, 1, QSize(40, 20)}, {2.0, 2, QSize(60, 24)}, {2.0, 3, QSize(12, 8)},
        {1.5, 2, QSize(45, 18)},
    };
    for (const auto& c : cases) {
        // The fake screens last for one pass. The SVG cache is not emptied between passes, so the
        // three sizes expected for "vector" also require the cache to tell scales apart.
        ScreensAtScale screens(c.scale);
        const QImage image = entry.imageForThemeID("C", c.anchor, nullptr);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(image.isNull()) << "scale " << c.scale << " anchor " << c.anchor;
        } else {
            EXPECT_EQ(image.size(), c.expected) << "scale " << c.scale << " anchor " << c.anchor;
            // The picture carries no scale of its own, so size() is in plain pixels. Code that
            // lays it out in points has to take the screen scale into account itself.
            EXPECT_EQ(image.devicePixelRatio(), 1.0);
        }
    }
}
// clang-format on

TEST_F(ThemeDataEntry, TheSampleStandsInForTheBottomAndMakesTheIcon) {
    const QString path = folder("samples");
    writeList(path, "s",
              QVariantList{
                  character("NOSAMPLE", {{"imageBottom", "wide"}}),
                  character("SAMPLE", {{"imageBottom", "wide"}, {"imageSample", "tall"}}),
                  character("NOTHING", {{"imageTop", "wide"}}),
              });
    ASSERT_TRUE(writeFile(path + "/wide.svg", packed(svg(64, 16, "red"))));
    ASSERT_TRUE(writeFile(path + "/tall.svg", packed(svg(8, 16, "blue"))));
    ScreensAtScale screens(1.0);
    CharacterThemeEntry entry("samples", path, true);
    ASSERT_TRUE(entry.loadTheme());

    // Anchor 4 asks for the sample and falls back to the bottom picture when "imageSample" is
    // absent. The substitution does not work for other sides: "NOTHING" has just a top picture and
    // yields no sample, and a missing top picture is not replaced by the bottom one.
    EXPECT_EQ(entry.imageForThemeID("NOSAMPLE", 4, nullptr).size(), QSize(64, 16));
    EXPECT_EQ(entry.imageForThemeID("SAMPLE", 4, nullptr).size(), QSize(8, 16));
    EXPECT_TRUE(entry.imageForThemeID("NOTHING", 4, nullptr).isNull());
    EXPECT_TRUE(entry.imageForThemeID("NOSAMPLE", 1, nullptr).isNull());
    EXPECT_TRUE(entry.imageForThemeID("NOSAMPLE", -1, nullptr).isNull());
    // The icon fits 32 x 32 points with its aspect kept (64 x 16 -> 32 x 8).
    EXPECT_EQ(entry.icon().size(), QSize(64, 16));
    // The icon is made from the first character, here "NOSAMPLE". The factor is the smaller of
    // 32/64 and 32/16, which is 0.5, and it is applied to the size in points while all 64 x 16
    // pixels are kept. Had "SAMPLE" been used, the icon would be taller than wide.
    EXPECT_EQ(entry.icon().deviceIndependentSize(), QSizeF(32, 8));

    // A first character without any sample leaves the collection without an icon.
    const QString bare = folder("bare");
    // The top picture does not count for the icon, and neither "imageSample" nor "imageBottom" is
    // given. The collection must still load, so callers have to be ready for a null icon.
    writeList(bare, "b", QVariantList{character("NOTHING", {{"imageTop", "wide"}})});
    CharacterThemeEntry bareEntry("bare", bare, true);
    ASSERT_TRUE(bareEntry.loadTheme());
    EXPECT_TRUE(bareEntry.icon().isNull());

    // Small pictures grow to fit.
    const QString small = folder("small");
    writeList(small, "m", QVariantList{character("S", {{"imageBottom", "dot"}})});
    ASSERT_TRUE(writeFile(small + "/dot.png", packed(png(QSize(16, 8), Qt::red))));
    CharacterThemeEntry smallEntry("small", small, true);
    ASSERT_TRUE(smallEntry.loadTheme());
    // The same fitting rule works upwards: the smaller of 32/16 and 32/8 is 2, so 16 x 8 becomes
    // 32 x 16 points.
    EXPECT_EQ(smallEntry.icon().deviceIndependentSize(), QSizeF(32, 16));
}

TEST_F(ThemeDataEntry, SvgPicturesAreCachedPerFileColourAndScale) {
    const QString path = folder("cache");
    writeList(path, "c", QVariantList{character("C", {{"imageBottom", "note"}})});
    ASSERT_TRUE(writeFile(path + "/note.svg", packed(svg(10, 10, "#fef38b"))));
    CharacterThemeEntry entry("cache", path, true);
    ASSERT_TRUE(entry.loadTheme());
    // One scale for the whole test keeps (5, 5) in the middle of the 10 x 10 picture and leaves
    // the colour as the one thing that varies between lookups.
    ScreensAtScale screens(1.0);

    // The pixel is read well inside the solid square, away from edges that could be blended. The
    // fill #fef38b is (254, 243, 139), the colour that a valid placeholder argument replaces in
    // the drawn picture.
    auto centre = [&](const std::optional<QColor>& placeholder) {
        return entry.imageForThemeID("C", 0, nullptr, placeholder).pixelColor(5, 5).rgb();
    };
    EXPECT_EQ(centre(std::nullopt), qRgb(254, 243, 139));
    EXPECT_EQ(centre(QColor(Qt::white)), qRgb(255, 255, 255));
    EXPECT_EQ(centre(QColor(0, 0, 255)), qRgb(0, 0, 255));
    EXPECT_EQ(centre(std::nullopt), qRgb(254, 243, 139)) << "each colour has its own cache entry";
    EXPECT_EQ(centre(QColor()), qRgb(254, 243, 139)) << "an invalid colour is no placeholder colour";

    // The file changes on disk: the cached picture is answered until the cache is emptied.
    ASSERT_TRUE(writeFile(path + "/note.svg", packed(svg(10, 10, "lime"))));
    EXPECT_EQ(centre(std::nullopt), qRgb(254, 243, 139));
    CharacterThemeEntry::clearSVGCache();
    // Pure green shows that the file was read again after the cache was emptied. The lookup just
    // before it, made after the same change on disk, still had to give the old colour.
    EXPECT_EQ(centre(std::nullopt), qRgb(0, 255, 0));
}

// ---------------------------------------------------------------- hostile collections

QByteArray hugePngHeader() {
    // A valid PNG signature and header chunk declaring 100000 x 100000 pixels.
    QByteArray ihdr("IHDR");
    // An IHDR body is 13 bytes: four each for width and height, then bit depth, colour type,
    // compression, filter and interlace. The zero fill already supplies valid values for the last
    // three, so just the first four fields need setting.
    QByteArray fields(13, '\0');
    // PNG stores its integers in big-endian order. 100000 x 100000 is ten thousand million pixels,
    // about 40 GB at four bytes each, so the picture has to be turned down from its header, before
    // memory is taken for it.
    qToBigEndian<quint32>(100000, fields.data());
    qToBigEndian<quint32>(100000, fields.data() + 4);
    fields[8] = 8; // bit depth
    fields[9] = 6; // RGBA
    ihdr += fields;
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(13, chunk.data());
    chunk += ihdr;
    QByteArray crc(4, '\0');
    // A chunk's checksum covers its type and data but not its length field. That is why the type
    // and fields are collected in `ihdr` first and the length is put in front separately; a wrong
    // checksum would get the file rejected for another reason than its size.
    qToBigEndian<quint32>(platform::zlib::crc32(ihdr), crc.data());
    chunk += crc;
    // A small image-data chunk, so that the header is read completely.
    const QByteArray idat = "IDAT" + *platform::zlib::deflate(QByteArray(64, '\0'));
    QByteArray dataChunk(4, '\0');
    // The length counts the data alone, so the four bytes of the type "IDAT" are taken off.
    qToBigEndian<quint32>(quint32(idat.size() - 4), dataChunk.data());
    dataChunk += idat;
    QByteArray dataCrc(4, '\0');
    qToBigEndian<quint32>(platform::zlib::crc32(idat), dataCrc.data());
    dataChunk += dataCrc;
    // Both literals need their explicit sizes. The closing chunk starts with a zero length field,
    // and a QByteArray made from the bare literal would end at the first NUL and be empty.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk + dataChunk + QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

TEST_F(ThemeDataEntry, HostileCollectionsGiveNoPictureAndAMessage) {
    // The collection sits one level down so that names with ".." lead into a folder the test
    // controls. Both "../secret" and "sub/../../secret" resolve to "hostile/secret".
    const QString path = folder("hostile/inner");
    const QString outside = dir_.filePath("hostile");
    // The outside files are sound pictures in both formats. A null result for these names
    // therefore comes from the check on the path, not from a missing or unreadable file.
    ASSERT_TRUE(writeFile(outside + "/secret.png", packed(png(QSize(4, 4), Qt::red))));
    ASSERT_TRUE(writeFile(outside + "/secret.svg", packed(svg(4, 4, "red"))));
    ASSERT_TRUE(QFile::link(outside + "/secret.png", path + "/linked.png"));
    const QByteArray good = packed(png(QSize(4, 4), Qt::red));
    // Six bytes reach past the four-byte checksum at the end of a zlib stream into the compressed
    // data, so the stream itself ends early.
    ASSERT_TRUE(writeFile(path + "/truncated.png", good.left(good.size() - 6)));
    ASSERT_TRUE(writeFile(path + "/notzlib.png", png(QSize(4, 4), Qt::red)));
    ASSERT_TRUE(writeFile(path + "/huge.png", packed(hugePngHeader())));
    // 20 MiB of spaces compress to a small file, so the limit has to apply to the inflated size;
    // the size on disk would give no hint.
    ASSERT_TRUE(writeFile(path + "/bomb.svg", packed(QByteArray(20 * 1024 * 1024, ' '))));
    ASSERT_TRUE(writeFile(path + "/notsvg.svg", packed("<svg")));
    ASSERT_TRUE(writeFile(path + "/giant.svg", packed(svg(100000, 10, "red"))));
    ASSERT_TRUE(writeFile(path + "/garbage.tiff", "II*\0garbage"));
    ASSERT_TRUE(writeFile(path + "/ok.png", good));

    const char* names[] = {"../secret", "..",   "sub/../../secret", "/etc/passwd", "linked", "truncated", "notzlib",
                           "huge",      "bomb", "notsvg",           "giant",       "garbage"};
    QVariantList characters;
    for (const char* name : names)
        characters << character(QString::fromUtf8(name), {{"imageBottom", QString::fromUtf8(name)}});
    // A picture name that is not a string, or is empty, must not keep the list from loading. It
    // just gives no picture when that character is asked for.
    characters << character("NUMBER", {{"imageBottom", 5}});
    characters << character("EMPTY", {{"imageBottom", ""}});
    characters << character("OK", {{"imageBottom", "ok"}});
    writeList(path, "h", characters);

    ScreensAtScale screens(1.0);
    CharacterThemeEntry entry("hostile", path, true);
    ASSERT_TRUE(entry.loadTheme()) << entry.loadError().toStdString();
    // Capturing starts after the list has loaded, so the messages checked below come from looking
    // up pictures and not from loading the collection.
    platform::LogCapture log;
    for (const char* name : names)
        EXPECT_TRUE(entry.imageForThemeID(QString::fromUtf8(name), 0, nullptr).isNull()) << name;
    // Property lists cannot carry NUL in a string; names from elsewhere may.
    EXPECT_TRUE(CharacterThemeEntry::imageForName(QStringLiteral("ok") + QChar(0), path).isNull());
    // The same name without the NUL loads, which shows that the embedded character alone caused
    // the refusal above.
    EXPECT_FALSE(CharacterThemeEntry::imageForName(QStringLiteral("ok"), path).isNull());
    EXPECT_TRUE(entry.imageForThemeID("NUMBER", 0, nullptr).isNull());
    EXPECT_TRUE(entry.imageForThemeID("EMPTY", 0, nullptr).isNull());
    EXPECT_EQ(entry.imageForThemeID("OK", 0, nullptr).size(), QSize(4, 4)) << "the good picture still loads";
    // Each fragment has to appear somewhere in the log, without being tied to a particular name.
    // Several names can share one reason, for example the different ways of climbing out of the
    // folder.
    for (const char* fragment : {"leaves its collection folder", "lies outside", "truncated", "not a valid zlib",
                                 "too large", "beyond", "not well-formed", "4096"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(fragment))) << fragment << "\n"
                                                                 << log.lines().join("\n").toStdString();
}

// ---------------------------------------------------------------- enabled state and titles

TEST_F(ThemeDataEntry, SwitchingOffAndOnKeepsTheKeyOnceInTheDefaults) {
    platform::UserDefaults& defaults = settings::store();
    // A foreign path is stored first, to show that switching this collection off and on leaves the
    // entries of others in place and in order.
    defaults.setObject(QVariantList{"other"}, QLatin1String(Settings::disabledCollectionPaths));
    CharacterThemeEntry entry("Pins", dir_.path(), false);
    // No list is loaded here, so the key is set by hand. It is the key, not the title "Pins", that
    // ends up in the stored list.
    entry.setKey("pins");
    int before = 0, after = 0;
    QObject::connect(&entry, &CharacterThemeEntry::titleAboutToChange, [&] { ++before; });
    QObject::connect(&entry, &CharacterThemeEntry::titleChanged, [&] { ++after; });

    // Each state is set twice in a row. The second "off" must not add "pins" again, and the second
    // "on" must cope with a list that no longer holds it.
    const struct {
        bool on;
        QVariantList expected;
    } steps[] = {
        {false, {"other", "pins"}},
        {false, {"other", "pins"}},
        {true, {"other"}},
        {true, {"other"}},
    };
    for (const auto& step : steps) {
        entry.setOn(step.on);
        EXPECT_EQ(entry.on(), step.on);
        EXPECT_EQ(defaults.arrayForKey(QLatin1String(Settings::disabledCollectionPaths)), step.expected) << step.on;
    }
    // Four calls give four pairs of signals, so both are sent even when the state stays the same.
    // Listeners cannot take a signal as proof of a change.
    EXPECT_EQ(before, 4);
    EXPECT_EQ(after, 4);
    // The list is written to disk.
    platform::UserDefaults::resetStandardUserDefaults();
    // The store is fetched again instead of going through the earlier reference, so that the
    // answer comes from what was saved and not from the object that was in use before the reset.
    EXPECT_EQ(settings::store().arrayForKey(QLatin1String(Settings::disabledCollectionPaths)), QVariantList{"other"});
}

TEST_F(ThemeDataEntry, TitlesAreLookedUpForBuiltInCollectionsAndMarkedWhenOff) {
    // The expected texts go through the same lookup as the entry, so the test holds in any
    // language. The assertion below makes sure that the translated pattern kept its "%@", without
    // which replace() would change nothing.
    const QString pins = platform::localizedString("Pins");
    QString disabled = platform::localizedString("%@ (disabled)");
    ASSERT_TRUE(disabled.contains("%@"));
    const struct {
        const char* title;
        bool editable, on;
        QString expected;
    } cases[] = {
        {"Pins", false, true, pins},
        {"Pins", false, false, QString(disabled).replace("%@", pins)},
        {"%@ (disabled)", true, true, "%@ (disabled)"}, // a user's title is never looked up
        {"Mine", true, false, QString(disabled).replace("%@", "Mine")},
    };
    for (const auto& c : cases) {
        // The third argument decides whether the title is looked up, the on state whether it is
        // marked. "Mine" is off and editable, so it is put into the pattern untranslated.
        CharacterThemeEntry entry(QString::fromLatin1(c.title), dir_.path(), c.editable);
        entry.setOn(c.on);
        EXPECT_EQ(entry.title().toStdString(), c.expected.toStdString()) << c.title;
        // The stored title must stay the raw string in all four cases. Saving the displayed one
        // instead would build the translation or the "disabled" mark into the name.
        EXPECT_EQ(entry.storedTitle(), QString::fromLatin1(c.title));
    }
}

} // namespace
