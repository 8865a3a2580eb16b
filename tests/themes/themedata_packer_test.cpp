// The packing tool: compressed pictures, copied files, sample pictures for
// characters without one, names kept inside the output folder, and a packed
// collection loading back as the application reads it.
#include "themes/CharacterThemeEntry.h"
#include "themes/ThemePacker.h"

#include "platform/ImageDecode.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/FakeScreens.h"
#include "platform/Screens.h"
#include "platform/Zlib.h"

#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::readFile;
using testing_support::writeFile;

QByteArray png(QSize size, const QColor& color) { return testing_support::encodedImage(size, color, "png"); }

QByteArray svg(int width, int height, const QString& fill) { return testing_support::solidSvg(width, height, fill); }

QVariantMap character(const QString& id, const QVariantMap& more = {}) {
    QVariantMap c = more;
    c.insert(QStringLiteral("ID"), id);
    return c;
}

// Going through inflate first also checks that the file was stored compressed. Bytes that do not
// inflate give a null image of size 0 x 0, so the size checks in the tests fail cleanly.
QImage inflatedPicture(const QString& path) {
    const std::optional<QByteArray> bytes = platform::zlib::inflate(readFile(path));
    if (!bytes) return {};
    return platform::decodeImage(*bytes, "png");
}

class ThemeDataPacker : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        source_ = dir_.filePath("Pins.src");
        QDir().mkpath(source_ + "/sub");
        // Each character stands for one outcome of sample making: a sample already named, a
        // vector, a bitmap at both scales, no bottom picture, a name leading out of the folder, a
        // file that is absent, and a bitmap at 1x alone. Three of them cannot get a sample, so
        // packing this source reports problems in every test that uses it.
        const QVariantList characters = {
            character("GIVEN", {{"imageBottom", "vec"}, {"imageSample", "given"}}),
            character("VECTOR", {{"imageBottom", "vec"}, {"descender", 3}}),
            character("BITMAP", {{"imageBottom", "bit"}}),
            character("NOBOTTOM", {{"imageTop", "vec"}}),
            character("ESCAPE", {{"imageBottom", "../escape"}}),
            character("MISSING", {{"imageBottom", "absent"}}),
            character("ONLY1X", {{"imageBottom", "one"}}),
        };
        ASSERT_TRUE(writeFile(source_ + "/Pins.plist", platform::writeXmlPropertyList(characters)));
        ASSERT_TRUE(writeFile(source_ + "/vec.svg", svg(40, 20, "red")));
        ASSERT_TRUE(writeFile(source_ + "/bit.png", png(QSize(10, 20), Qt::blue)));
        ASSERT_TRUE(writeFile(source_ + "/bit@2x.png", png(QSize(20, 40), Qt::blue)));
        ASSERT_TRUE(writeFile(source_ + "/one.png", png(QSize(20, 10), Qt::yellow)));
        // The upper-case extension is deliberate: the packer compresses "png" but copies "PNG"
        // unchanged, as it does with the picture in the subfolder below.
        ASSERT_TRUE(writeFile(source_ + "/LOUD.PNG", png(QSize(3, 3), Qt::green)));
        ASSERT_TRUE(writeFile(source_ + "/pic.tiff", "II*\0 tiff bytes"));
        ASSERT_TRUE(writeFile(source_ + "/readme.txt", "hello"));
        ASSERT_TRUE(writeFile(source_ + "/sub/inner.png", png(QSize(2, 2), Qt::red)));
        // This file exists and is a sound picture, so "../escape" has to be refused because of
        // where it leads and not because nothing is found there.
        ASSERT_TRUE(writeFile(dir_.filePath("escape.svg"), svg(4, 4, "red")));
    }

    QVariantMap packedCharacter(const QString& output, const QString& id) {
        // The list is read from the packed copy, so callers see the "imageSample" values that the
        // packer added. An unreadable list or an unknown ID gives an empty map, which they check
        // for before going on.
        const QVariantList list = platform::readPropertyListFile(output + "/Pins.plist").toList();
        for (const QVariant& c : list)
            if (c.toMap().value("ID") == id) return c.toMap();
        return {};
    }

    QTemporaryDir dir_;
    QString source_;
};

TEST_F(ThemeDataPacker, PacksEveryEntryAsItsKindWants) {
    // Without an output argument the bundle is made inside the source folder and named after it:
    // "Pins.src" gives "Pins_deflated.bundle".
    const ThemePackReport report = ThemePacker::pack(source_);
    const QString output = source_ + "/Pins_deflated.bundle";
    EXPECT_EQ(report.outputFolder, output);
    ASSERT_TRUE(QFileInfo(output).isDir());

    // Pictures with the extensions "png" and "svg" are zlib streams of the source.
    for (const char* name : {"vec.svg", "bit.png", "bit@2x.png"}) {
        const std::optional<QByteArray> inflated = platform::zlib::inflate(readFile(output + "/" + name));
        ASSERT_TRUE(inflated.has_value()) << name;
        EXPECT_EQ(*inflated, readFile(source_ + "/" + name)) << name;
    }
    // Everything else is copied unchanged, folders included.
    for (const char* name : {"LOUD.PNG", "pic.tiff", "readme.txt", "sub/inner.png"})
        EXPECT_EQ(readFile(output + "/" + name), readFile(source_ + "/" + name)) << name;
    // The list stays an uncompressed XML property list.
    EXPECT_TRUE(readFile(output + "/Pins.plist").startsWith("<?xml"));

    // For a row with a sample, drawn1x is the source picture fitted into the 40 x 40 square. The
    // 20 x 10 picture grows to 40 x 20, and the 10 x 20 one to 20 x 40. The checks below use just
    // its proportions, to choose which pixels to look at.
    const struct {
        const char* id;
        QVariant sample;    // invalid: none
        const char* file1x; // nullptr: no sample files
        QSize drawn1x;      // the picture within the square sample
        bool sample2x;      // a 2x sample only from a 2x picture: an @2x PNG or the SVG
    } cases[] = {
        {"GIVEN", "given", nullptr, {}, false},
        {"VECTOR", "vec_sample", "vec_sample", QSize(40, 20), true},
        {"BITMAP", "bit_sample", "bit_sample", QSize(20, 40), true},
        {"NOBOTTOM", QVariant(), nullptr, {}, false},
        {"ESCAPE", QVariant(), nullptr, {}, false},
        {"MISSING", QVariant(), nullptr, {}, false},
        {"ONLY1X", "one_sample", "one_sample", QSize(40, 20), false},
    };
    for (const auto& c : cases) {
        const QVariantMap packed = packedCharacter(output, c.id);
        ASSERT_FALSE(packed.isEmpty()) << c.id;
        // A missing key reads as an invalid QVariant, so rows without a sample require that
        // "imageSample" was not written at all, not even as an empty string.
        EXPECT_EQ(packed.value("imageSample"), c.sample) << c.id;
        if (!c.file1x) continue;
        const QImage sample = inflatedPicture(output + "/" + c.file1x + ".png");
        EXPECT_EQ(sample.size(), QSize(40, 40)) << c.id;
        const QString file2x = output + "/" + c.file1x + "@2x.png";
        // Presence and absence are both checked. "ONLY1X" must have no 2x file, because enlarging
        // its 1x bitmap would pass off a blurred picture as a sharp one.
        EXPECT_EQ(QFileInfo::exists(file2x), c.sample2x) << c.id;
        if (c.sample2x) {
            EXPECT_EQ(inflatedPicture(file2x).size(), QSize(80, 80)) << c.id;
        }
        // Aspect kept, standing on the bottom: the top-left corner of a wide picture is empty.
        if (c.drawn1x.width() > c.drawn1x.height()) {
            // A 40 x 20 picture standing on the bottom fills rows 20 to 39. Pixel (1, 1) is
            // therefore transparent and (20, 38) opaque; a picture placed at the top would swap
            // the two.
            EXPECT_EQ(qAlpha(sample.pixel(1, 1)), 0) << c.id;
            EXPECT_EQ(qAlpha(sample.pixel(20, 38)), 255) << c.id;
        } else {
            // A 20 x 40 picture takes the full height but half the width, so the left margin at
            // (1, 38) stays transparent while (20, 1), near the top, is covered.
            EXPECT_EQ(qAlpha(sample.pixel(1, 38)), 0) << c.id;
            EXPECT_EQ(qAlpha(sample.pixel(20, 1)), 255) << c.id;
        }
    }
    // A character that already names a sample keeps it, and none is generated for it, even though
    // this source has no file called "given".
    EXPECT_FALSE(QFileInfo::exists(output + "/given_sample.png"));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("escape_sample.png"))) << "names never leave the output folder";
    // The bundle lies inside the source folder, so "../escape_sample.png" would land here when
    // resolved from the output, and in the parent folder when resolved from the source. Both
    // places have to stay empty.
    EXPECT_FALSE(QFileInfo::exists(source_ + "/escape_sample.png"));
    // Having no bottom picture is a mere warning, since a character may leave it out. A name that
    // leaves the folder or a file that cannot be found counts as an error.
    EXPECT_TRUE(report.warnings.join("\n").contains("NOBOTTOM"));
    EXPECT_TRUE(report.errors.join("\n").contains("ESCAPE"));
    EXPECT_TRUE(report.errors.join("\n").contains("absent"));
}

TEST_F(ThemeDataPacker, SamplePicturesAreWrittenThroughThePngWriter) {
    platform::LogCapture log;
    const QString output = dir_.filePath("out");
    ThemePacker::pack(source_, output);
    // The lines are compared whole after the output folder is put in for %1, so the wording and
    // the path must match exactly. Rows marked false require that the line is absent: "given" has
    // its own sample, so the writer must not be called for it.
    const struct {
        const char* line;
        bool logged;
    } cases[] = {
        {"destination %1/vec_sample.png", true},
        {"destination %1/vec_sample@2x.png", true},
        {"destination %1/bit_sample.png", true},
        {"image <40 x 40 pixels>", true},
        {"image <80 x 80 pixels>", true},
        // No bottom picture: the writer is asked all the same, and says so.
        {"destination %1/absent_sample.png", true},
        {"image (null)", true},
        {"Failed to write image to %1/absent_sample.png", true},
        {"Failed to write image to %1/vec_sample.png", false},
        {"destination %1/one_sample.png", true},
        {"Failed to write image to %1/one_sample.png", false},
        {"Failed to write image to %1/one_sample@2x.png", true},
        {"destination %1/given_sample.png", false},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromLatin1(c.line).arg(output);
        EXPECT_EQ(log.lines().contains(line), c.logged) << line.toStdString();
    }
    // The writer was called with a null image for this name, and the failed attempt must not leave
    // an empty or partial file behind at either scale.
    EXPECT_FALSE(QFileInfo::exists(output + "/absent_sample.png"));
    EXPECT_FALSE(QFileInfo::exists(output + "/absent_sample@2x.png"));
}

TEST_F(ThemeDataPacker, PackingAgainLeavesTheEarlierOutputOut) {
    ThemePacker::pack(source_);
    // The new file proves that the second run really updated the existing bundle. Without it, a
    // run that did nothing would also pass the check against nesting.
    ASSERT_TRUE(writeFile(source_ + "/later.txt", "added"));
    ThemePacker::pack(source_);
    const QString output = source_ + "/Pins_deflated.bundle";
    EXPECT_TRUE(QFileInfo::exists(output + "/later.txt"));
    // The default output is a folder inside the source, and folders are copied. Unless the packer
    // leaves its own bundle out, each run would put the previous result inside the new one.
    EXPECT_FALSE(QFileInfo::exists(output + "/Pins_deflated.bundle"));
}

TEST_F(ThemeDataPacker, APackedCollectionLoadsBack) {
    const QString output = dir_.filePath("Pins.bundle");
    ThemePacker::pack(source_, output);
    CharacterThemeEntry entry("Pins", output, false);
    ASSERT_TRUE(entry.loadTheme()) << entry.loadError().toStdString();
    EXPECT_EQ(entry.key(), "Pins");

    // The sizes link packer and loader. The 40 x 20 SVG is drawn at 80 x 40 for scale 2, the
    // bitmap comes from its "@2x" file, and anchor 4 reads the generated squares of 40 or 80
    // pixels.
    const struct {
        double scale;
        const char* id;
        int anchor;
        QSize expected;
    } cases[] = {
        {1.0, "VECTOR", 0, QSize(40, 20)}, {2.0, "VECTOR", 0, QSize(80, 40)}, {1.0, "VECTOR", 4, QSize(40, 40)},
        {2.0, "VECTOR", 4, QSize(80, 80)}, {1.0, "BITMAP", 0, QSize(10, 20)}, {2.0, "BITMAP", 0, QSize(20, 40)},
        {2.0, "BITMAP", 4, QSize(80, 80)},
    };
    // One fake serves all the cases, and its screen list is replaced in each pass. The cache is
    // emptied as well, so each picture comes from the packed file and not from an earlier lookup.
    platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens;
    for (const auto& c : cases) {
        platform::ScreenInfo screen;
        screen.frame = platform::Rect(0, 0, 800, 600);
        screen.visibleFrame = screen.frame;
        screen.scaleFactor = c.scale;
        screens->setScreens({screen});
        CharacterThemeEntry::clearSVGCache();
        double descender = 0;
        EXPECT_EQ(entry.imageForThemeID(c.id, c.anchor, &descender).size(), c.expected)
            << c.id << " anchor " << c.anchor << " scale " << c.scale;
    }
}

TEST_F(ThemeDataPacker, BrokenSourcesAreReportedAndNothingIsLost) {
    ASSERT_TRUE(writeFile(source_ + "/broken.plist", "<plist><array>"));
    ASSERT_TRUE(writeFile(source_ + "/broken.svg", "<svg"));
    const ThemePackReport report = ThemePacker::pack(source_, dir_.filePath("out"));
    EXPECT_FALSE(report.ok());
    // A list that does not read is copied unchanged; a broken picture is still packed.
    EXPECT_EQ(readFile(dir_.filePath("out/broken.plist")), QByteArray("<plist><array>"));
    // The packer compresses the bytes without needing them to be valid SVG, so the text must come
    // back exactly as it was written. The comparison also fails if the file does not inflate.
    EXPECT_EQ(platform::zlib::inflate(readFile(dir_.filePath("out/broken.svg"))), std::optional<QByteArray>("<svg"));
    EXPECT_FALSE(ThemePacker::pack(dir_.filePath("no-such-folder"), dir_.filePath("out2")).ok());
}

TEST_F(ThemeDataPacker, TheCommandLineToolPacksAndReports) {
    const QString tool = testing_support::buildDir() + "/bin/themepack";
    if (!QFileInfo(tool).isExecutable()) GTEST_SKIP() << "themepack is not built";
    QProcess process;
    process.start(tool, {"-o", dir_.filePath("cli.bundle"), source_});
    ASSERT_TRUE(process.waitForFinished(60000));
    // Exit code 1 goes together with a written bundle: the sample checked below must exist even
    // though some characters had errors. A call without arguments gives 2, so scripts can tell
    // wrong usage from faults in the source.
    EXPECT_EQ(process.exitCode(), 1) << "the broken characters are errors";
    const QString messages = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(messages.contains("ESCAPE")) << messages.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath("cli.bundle/vec_sample.png")));

    QProcess usage;
    usage.start(tool, {});
    ASSERT_TRUE(usage.waitForFinished(60000));
    EXPECT_EQ(usage.exitCode(), 2);
}

// The collections packed by the build: every character has its pictures and
// samples at both scales, and every animation frame decodes.
TEST(ThemeDataBuiltInCollections, EveryCharacterHasItsPictures) {
    for (const char* name : {"Burrowkin", "Pins", "Tabs"}) {
        const QString path = testing_support::buildDir() + "/share/quiver/" + name + ".bundle";
        // The skip returns from the whole test, so one bundle that was not built also ends the
        // checks for the names after it.
        if (!QFileInfo(path).isDir()) GTEST_SKIP() << name << ".bundle is not built";
        CharacterThemeEntry entry(name, path, false);
        ASSERT_TRUE(entry.loadTheme()) << entry.loadError().toStdString();
        EXPECT_EQ(entry.key(), QString::fromLatin1(name));
        EXPECT_FALSE(entry.icon().isNull()) << name;
        platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens;
        for (double scale : {1.0, 2.0}) {
            platform::ScreenInfo screen;
            screen.frame = platform::Rect(0, 0, 800, 600);
            screen.visibleFrame = screen.frame;
            screen.scaleFactor = scale;
            screens->setScreens({screen});
            CharacterThemeEntry::clearSVGCache();
            for (const QVariant& value : entry.characters()) {
                const QVariantMap c = value.toMap();
                const QString id = c.value("ID").toString();
                const std::string label = id.toStdString() + " at scale " + std::to_string(scale);
                EXPECT_FALSE(entry.imageForCharacterTheme(c, 0).isNull()) << label;
                // The size matches the samples the packer makes: 40 x 40 at scale 1 and 80 x 80 at
                // scale 2. A hand-made sample in a built-in collection has to keep to this size
                // too.
                EXPECT_EQ(entry.imageForCharacterTheme(c, 4).size(), QSize(40, 40) * scale) << label;
                // A character without one of these keys gives an empty list, so still characters
                // pass with nothing to check. For animated ones, each frame's "filename" must
                // resolve inside the bundle at both scales.
                for (const char* key : {"animationBottom", "animationTop", "animationLeft", "animationRight"})
                    for (const QVariant& frame : c.value(key).toList())
                        EXPECT_FALSE(CharacterThemeEntry::imageForName(frame.toMap().value("filename").toString(), path)
                                         .isNull())
                            << label << " " << key;
            }
        }
    }
    // This test does not use the fixture that empties the cache around each test, so it has to
    // clear the shared pictures itself before others run.
    CharacterThemeEntry::clearSVGCache();
}

} // namespace
