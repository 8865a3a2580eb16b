// The collections that ship with the program, loaded the way it loads them.
#include "TestEnvironment.h"

#include "themes/CharacterThemeEntry.h"
#include "themes/NoteTheme.h"
#include "themes/ThemeManager.h"

#include <QFileInfo>

namespace {

class ShippedCollections : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        if (!QFileInfo(testing_support::buildDir() + "/share/quiver/Tabs.bundle").isDir())
            GTEST_SKIP() << "the built-in collections are not built";
        ThemeManager::resetSharedManager();
    }
    void TearDown() override { ThemeManager::resetSharedManager(); }
};

TEST_F(ShippedCollections, LoadWithTextTabsIconsAndADefaultCharacter) {
    ThemeManager* registry = ThemeManager::sharedManager();
    QStringList keys;
    for (CharacterThemeEntry* entry : registry->allCharacterThemes()) {
        keys << entry->key();
        EXPECT_FALSE(entry->icon().isNull()) << entry->key().toStdString();
        EXPECT_GE(entry->characters().size(), 6) << entry->key().toStdString();
    }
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
    auto copy = tab->copy();
    copy->setTitle("Groceries");
    for (EdgeAnchor anchor : {EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight})
        EXPECT_FALSE(copy->createScaledImageForAnchor(anchor, 0).isNull()) << anchor;
}

} // namespace
