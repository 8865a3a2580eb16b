// The collections that ship with the program, loaded the way it loads them.
#include "TestEnvironment.h"
#include "fixtures/thememodel/ScopedThemeManager.h"

#include "platform/FakeScreens.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Screens.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/NoteTheme.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

#include <QFileInfo>
#include <QImage>

namespace {

// Loads the built collections into the shared theme manager before each test and queries them
// there, so the tests hold only the expectations about what ships. One test checks the registry's
// contents, the default character and text tab drawing. The other renders a bottom tab for each
// listed character at two theme scales and two screen scales, and hands the picture to a pixel
// scan of its edges.
class ShippedCollections : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        // Only Tabs.bundle is looked for, as a sign that the bundles were built. The skip returns
        // from here, so nothing is loaded and the test body does not run.
        if (!QFileInfo(testing_support::buildDir() + "/share/quiver/Tabs.bundle").isDir())
            GTEST_SKIP() << "the built-in collections are not built";
        // The program's own folders, read afresh for this test.
        themes_.load(platform::resourcesPath(), platform::customThemesFolder());
    }
    // GoogleTest calls this after a skip too, so unload() also runs when load() was never reached.
    void TearDown() override { themes_.unload(); }
    // Members are destroyed in reverse order, so this one outlives themes_.
    ScopedFirstLoadedCharacter firstCharacter_;
    ScopedThemeManager themes_;
};

TEST_F(ShippedCollections, LoadWithTextTabsIconsAndADefaultCharacter) {
    ThemeManager* registry = ThemeManager::sharedManager();
    QStringList keys;
    for (CharacterThemeEntry* entry : registry->allCharacterThemes()) {
        keys << entry->key();
        EXPECT_FALSE(entry->icon().isNull()) << entry->key().toStdString();
        EXPECT_GE(entry->characters().size(), 6) << entry->key().toStdString();
    }
    // List equality compares order as well, so a collection that is added, missing or sorted
    // differently fails here.
    EXPECT_EQ(keys, QStringList({"Burrowkin", "Pins", "Tabs"}));
    EXPECT_TRUE(registry->characterWithID("TAB1").has_value());
    EXPECT_TRUE(registry->characterWithID("TAB2").has_value());

    // A fresh install gives new notes the first character of the first collection.
    Theme* fallback = registry->defaultCharacterTheme();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->identifier(), "burrowkin.fox");

    // Text tabs are drawn with their title on every edge.
    Theme* tab = registry->themeForKey("TAB1");
    ASSERT_NE(dynamic_cast<NoteTheme*>(tab), nullptr);
    // The title goes on a copy, not on the theme the registry handed out.
    auto copy = tab->copy();
    copy->setTitle("Groceries");
    for (EdgeAnchor anchor : {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight})
        EXPECT_FALSE(copy->createScaledImageForAnchor(anchor, 0).isNull()) << anchor;
}

// Which outer sides of a bottom-edge tab picture carry paint (the bottom row
// lies on the screen edge and may): a picture cut off by its own frame.
QString paintedOuterSides(const QImage& picture) {
    // Alpha runs to 255, so faint edge smoothing of 40 or less does not count as paint.
    const auto painted = [&picture](int x, int y) { return picture.pixelColor(x, y).alpha() > 40; };
    bool top = false, left = false, right = false;
    for (int x = 0; x < picture.width(); ++x) top = top || painted(x, 0);
    // The bottom row is included here, so paint in a bottom corner still reports left or right.
    for (int y = 0; y < picture.height(); ++y) {
        left = left || painted(0, y);
        right = right || painted(picture.width() - 1, y);
    }
    QStringList sides;
    if (top) sides << "top";
    if (left) sides << "left";
    if (right) sides << "right";
    return sides.join(',');
}

TEST_F(ShippedCollections, TabPicturesStayInsideTheirFrames) {
    ThemeManager* registry = ThemeManager::sharedManager();
    // Counts the pictures examined, four per character, so that empty collections cannot let the
    // test pass without checking anything.
    int checked = 0;
    platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens;
    for (double screenScale : {1.0, 2.0}) {
        screens->setScreens(
            {platform::ScreenInfo{"a", platform::Rect(0, 0, 1000, 800), platform::Rect(0, 0, 1000, 780), screenScale}});
        for (CharacterThemeEntry* entry : registry->allCharacterThemes()) {
            for (const QVariant& value : entry->characters()) {
                const QString identifier = value.toMap().value("ID").toString();
                for (double scale : {0.6, 1.0}) {
                    Theme theme;
                    theme.setIdentifier(identifier);
                    theme.setScale(scale);
                    const QImage picture = theme.headerImageForBottom();
                    // A null picture ends the whole test, while a painted edge is reported and the
                    // loops go on.
                    ASSERT_FALSE(picture.isNull()) << identifier.toStdString();
                    EXPECT_EQ(paintedOuterSides(picture).toStdString(), "")
                        << identifier.toStdString() << " at scale " << scale << " on screens of scale " << screenScale;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
