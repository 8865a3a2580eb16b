// The theme registry: loading built-in and user collections (broken ones
// skipped, duplicate keys renamed), the user's order, enabling, recents, the
// default character, shared themes per key and the key of a theme.
#include "fixtures/thememodel/ScopedThemeManager.h"
#include "fixtures/thememodel/ThemeFixtures.h"
#include "settings/Settings.h"
#include "support/TestEnvironment.h"

#include "platform/Log.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/NoteTheme.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"
#include "themes/TitleTheme.h"

#include <QFileInfo>
#include <QUuid>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thememodel_fixtures;

namespace {

// Runs the theme registry against collections written into a temporary folder and checks what it
// answers. Tests write bundles, call load() and query the ThemeManager it returns. Calling load()
// again stands for a new start of the program, so what survives it must have come from disk or
// from the settings. Files and settings thus outlast a load within one test, while entries and
// themes are fetched anew after it.
class RegistryTest : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        // Both folders exist even when a test writes nothing, so an empty registry there differs
        // from the case of missing folders.
        QDir().mkpath(builtIn());
        QDir().mkpath(custom());
    }

    QString builtIn() const { return dir_.filePath("resources"); }
    QString custom() const { return dir_.filePath("custom"); }
    ThemeManager* load() { return themes_.load(builtIn(), custom()); }

    // Built-in "Pins" (key pins: PIN1..PIN6), "Tabs" (key tabs: TAB1, TAB2,
    // TABX1) and a user collection "Mine" (key mine: MY1..MY6).
    void writeStandardCollections() {
        writeCollection(builtIn(), "Pins.bundle", "pins", characters("PIN", 6));
        writeCollection(builtIn(), "Tabs.bundle", "tabs", {character("TAB1"), character("TAB2"), character("TABX1")});
        writeCollection(custom(), "Mine.notesthemebundle", "mine", characters("MY", 6));
    }

    // Declared first and so destroyed last, after the registry that was loaded from this folder.
    QTemporaryDir dir_;
    ScopedFirstLoadedCharacter firstCharacter_;
    ScopedThemeManager themes_;
};

TEST_F(RegistryTest, LoadsBuiltInCollectionsInTheirOrderThenTheUsers) {
    // Written in a different order from the one expected, so the result cannot stem from the order
    // of creation. Other.bundle sits in the built-in folder but must not be picked up under that
    // name, and Ignored.bundle in the user folder lacks the suffix of a user collection. The
    // suffix of Mine is in mixed case and must still be accepted.
    writeCollection(builtIn(), "Tabs.bundle", "tabs", {character("TAB1")});
    writeCollection(builtIn(), "Pins.bundle", "pins", {character("PIN1")});
    writeCollection(builtIn(), "Burrowkin.bundle", "burrowkin", {character("B1")});
    writeCollection(builtIn(), "Other.bundle", "other", {character("O1")});
    writeCollection(custom(), "Mine.NotesThemeBundle", "mine", {character("MY1")});
    writeCollection(custom(), "Ignored.bundle", "ignored", {character("IG1")});
    ThemeManager* registry = load();
    EXPECT_EQ(keysOf(registry->characterThemeEntries()), QStringList({"burrowkin", "pins", "tabs", "mine"}));
    const QList<CharacterThemeEntry*> entries = registry->characterThemeEntries();
    EXPECT_FALSE(entries[0]->editable());
    EXPECT_TRUE(entries[3]->editable());
    EXPECT_EQ(entries[1]->storedTitle(), "Pins");
    EXPECT_EQ(entries[3]->storedTitle(), "Mine");
    EXPECT_FALSE(registry->characterWithID("IG1"));
    EXPECT_FALSE(registry->characterWithID("O1"));
}

TEST_F(RegistryTest, BrokenCollectionsAreSkippedWithOneLogLine) {
    // Uses a name that is otherwise loaded, so the collection is skipped for its content and not
    // for its name.
    writeCollection(builtIn(), "Burrowkin.bundle", QString(), {}); // no list at all
    writeCollection(builtIn(), "Pins.bundle", "pins", {character("PIN1")});
    writeCollection(custom(), "Empty.notesthemebundle", "empty", {}); // empty list
    testing_support::writeFile(QDir(custom()).filePath("Bad.notesthemebundle/bad.plist"), "not a plist");
    writeCollection(custom(), "Mine.notesthemebundle", "mine", {character("MY1")});
    // Capturing has to begin before load(), where the messages are written.
    platform::LogCapture log;
    ThemeManager* registry = load();
    EXPECT_EQ(keysOf(registry->characterThemeEntries()), QStringList({"pins", "mine"}));
    // Each broken collection must be named in exactly one line, so neither silence nor repeated
    // messages pass.
    for (const char* name : {"Burrowkin.bundle", "Empty.notesthemebundle", "Bad.notesthemebundle"})
        EXPECT_EQ(log.lines().filter(QString::fromLatin1(name)).size(), 1) << name << "\n"
                                                                           << log.lines().join("\n").toStdString();
}

TEST_F(RegistryTest, MissingFoldersGiveAnEmptyRegistry) {
    ThemeManager* registry = themes_.load(dir_.filePath("none"), dir_.filePath("nothing"));
    EXPECT_TRUE(registry->characterThemeEntries().isEmpty());
    Theme* theme = registry->defaultCharacterTheme();
    // With no first character to fall back on, the default is the plain theme, the same object the
    // null key gives.
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme, registry->themeForKey(QString()));
    EXPECT_TRUE(theme->identifier().isNull());
}

TEST_F(RegistryTest, UserCollectionWithATakenKeyGetsAFreshKeyOnDisk) {
    writeCollection(builtIn(), "Pins.bundle", "pins", {character("PIN1")});
    // The user collection claims the key pins, which the built-in one holds already because
    // built-in collections load first.
    const QString folder = writeCollection(custom(), "Copy.notesthemebundle", "pins", {character("CP1")});
    ThemeManager* registry = load();
    const QStringList keys = keysOf(registry->characterThemeEntries());
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0], "pins");
    EXPECT_NE(keys[1], "pins");
    // The new key has to parse as a UUID; its exact value differs from run to run and cannot be
    // compared.
    EXPECT_FALSE(QUuid::fromString(keys[1]).isNull()) << keys[1].toStdString();
    // The list file is named after the key, so renaming means moving pins.plist to the new name.
    // Without that the next load would meet the same clash again.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("pins.plist")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(keys[1] + ".plist")));
    EXPECT_EQ(registry->characterThemeThatContainsCharacterWithID("CP1")->key(), keys[1]);
    // Loaded again, the collection keeps its new key.
    load();
    EXPECT_EQ(keysOf(ThemeManager::sharedManager()->characterThemeEntries()), keys);
}

TEST_F(RegistryTest, StoredOrderComesFirstAndTheRestKeepsLoadingOrder) {
    writeCollection(builtIn(), "Burrowkin.bundle", "burrowkin", {character("B1")});
    writeCollection(builtIn(), "Pins.bundle", "pins", {character("PIN1")});
    writeCollection(builtIn(), "Tabs.bundle", "tabs", {character("TAB1")});
    writeCollection(custom(), "Mine.notesthemebundle", "mine", {character("MY1")});
    // In the last case gone matches no collection and is passed over: mine and tabs lead as
    // stored, then burrowkin and pins follow in loading order.
    const struct {
        QStringList stored;
        QStringList expected;
    } cases[] = {
        {{}, {"burrowkin", "pins", "tabs", "mine"}},
        {{"pins", "burrowkin"}, {"pins", "burrowkin", "tabs", "mine"}},
        {{"mine", "gone", "tabs"}, {"mine", "tabs", "burrowkin", "pins"}},
    };
    for (const auto& c : cases) {
        // The store keeps its values between the cases, so an unset order has to be removed
        // explicitly.
        if (c.stored.isEmpty()) settings::store().removeObject(QLatin1String(Settings::ThemeIdentifierOrder));
        else settings::store().setObject(QVariant(c.stored), QLatin1String(Settings::ThemeIdentifierOrder));
        EXPECT_EQ(keysOf(load()->characterThemeEntries()), c.expected) << c.stored.join(",").toStdString();
    }
    // Moving a collection and saving keeps the new order.
    ThemeManager* registry = ThemeManager::sharedManager();
    // The registry still has the order of the last case: mine, tabs, burrowkin, pins. Moving index
    // 3 to 0 puts pins in front and shifts the other three back by one.
    EXPECT_EQ(registry->moveCharacterThemeEntries({3}, 0), 0);
    registry->saveCharacterThemeOrder();
    EXPECT_EQ(settings::store().stringArrayForKey(QLatin1String(Settings::ThemeIdentifierOrder)),
              QStringList({"pins", "mine", "tabs", "burrowkin"}));
    EXPECT_EQ(keysOf(load()->characterThemeEntries()), QStringList({"pins", "mine", "tabs", "burrowkin"}));
}

TEST_F(RegistryTest, DisabledCollectionsAreLeftOutOfTheMenusOnly) {
    writeStandardCollections();
    settings::store().setObject(QVariantList{"tabs"}, QLatin1String(Settings::disabledCollectionPaths));
    ThemeManager* registry = load();
    // allCharacterThemes() leaves out disabled collections while characterThemeEntries() still
    // lists them. The lookups by character below also go on working, so a character of a disabled
    // collection can be found, join the recents and have a theme.
    EXPECT_EQ(keysOf(registry->allCharacterThemes()), QStringList({"pins", "mine"}));
    EXPECT_EQ(keysOf(registry->characterThemeEntries()), QStringList({"pins", "tabs", "mine"}));
    EXPECT_TRUE(registry->characterWithID("TAB2"));
    EXPECT_EQ(registry->characterThemeThatContainsCharacterWithID("TAB2")->key(), "tabs");
    registry->addToRecents("TAB2");
    EXPECT_EQ(idsOf(registry->recentEntry()->characters()), QStringList({"TAB2"}));
    EXPECT_EQ(registry->themeForKey("TAB2")->identifier(), "TAB2");
}

TEST_F(RegistryTest, CollectionQueries) {
    writeStandardCollections();
    ThemeManager* registry = load();
    EXPECT_EQ(registry->numberOfCharactersInCharacterThemeKey("tabs"), 3u);
    EXPECT_EQ(registry->numberOfCharactersInCharacterThemeKey("nothing"), 0u);
    EXPECT_EQ(registry->characterIDAtIndex(0, "tabs"), "TAB1");
    EXPECT_EQ(registry->characterIDAtIndex(2, "tabs"), "TABX1");
    // The collection has three characters, so index 3 is one past the end and gives a null string,
    // as an unknown key does.
    EXPECT_TRUE(registry->characterIDAtIndex(3, "tabs").isNull());
    EXPECT_TRUE(registry->characterIDAtIndex(0, "nothing").isNull());
    EXPECT_EQ(registry->characterThemeThatContainsCharacterWithID("MY3")->key(), "mine");
    EXPECT_EQ(registry->characterThemeThatContainsCharacterWithID("NOPE"), nullptr);
    EXPECT_TRUE(registry->representedImageForCharacterThemeKey("nothing").isNull());
    // 42 is a marker: an unknown character must leave the caller's value untouched as well as
    // return a null image.
    double descender = 42;
    EXPECT_TRUE(registry->imageForThemeID("NOPE", EdgeAnchorBottom, &descender).isNull());
    EXPECT_EQ(descender, 42);
}

// --- Recents -------------------------------------------------------------------

TEST_F(RegistryTest, RecentsKeepTenMostRecentFirst) {
    writeStandardCollections();
    ThemeManager* registry = load();
    EXPECT_TRUE(registry->recentEntry()->characters().isEmpty());
    EXPECT_EQ(registry->recentEntry()->storedTitle(), "RecentThemes");

    registry->addToRecents("PIN1");
    EXPECT_EQ(idsOf(registry->recentEntry()->characters()), QStringList({"PIN1"}));
    EXPECT_EQ(settings::store().stringArrayForKey(QLatin1String(Settings::ThemeManagerRecents)), QStringList({"PIN1"}));

    for (const char* id : {"PIN2", "PIN3", "PIN4", "PIN5", "PIN6", "MY1", "MY2", "MY3", "MY4"})
        registry->addToRecents(id);
    const QStringList ten = {"MY4", "MY3", "MY2", "MY1", "PIN6", "PIN5", "PIN4", "PIN3", "PIN2", "PIN1"};
    EXPECT_EQ(idsOf(registry->recentEntry()->characters()), ten);

    // clang-format off
    const struct {
        const char* add;
        QStringList expected;
    } steps[] = {
        {"MY5", {"MY5", "MY4", "MY3", "MY2", "MY1", "PIN6", "PIN5", "PIN4", "PIN3", "PIN2"}},   // eleventh drops the oldest
        {"MY3", {"MY3", "MY5", "MY4", "MY2", "MY1", "PIN6", "PIN5", "PIN4", "PIN3", "PIN2"}},   // third moves to the front
        {"MY3", {"MY3", "MY5", "MY4", "MY2", "MY1", "PIN6", "PIN5", "PIN4", "PIN3", "PIN2"}},   // first stays
        {"UNKNOWN", {"MY3", "MY5", "MY4", "MY2", "MY1", "PIN6", "PIN5", "PIN4", "PIN3", "PIN2"}}, // ignored
    };
    // clang-format on
    for (const auto& step : steps) {
        // The steps build on one another, each starting from the list the previous one left. The
        // settings are checked after each step too, because an addition is written out at once.
        registry->addToRecents(step.add);
        EXPECT_EQ(idsOf(registry->recentEntry()->characters()), step.expected) << step.add;
        EXPECT_EQ(settings::store().stringArrayForKey(QLatin1String(Settings::ThemeManagerRecents)), step.expected)
            << step.add;
    }
    // The recents come back at the next start, in order.
    EXPECT_EQ(idsOf(load()->recentEntry()->characters()), steps[3].expected);
}

TEST_F(RegistryTest, StoredRecentsThatNoCollectionHoldsAreDropped) {
    writeStandardCollections();
    // Unknown identifiers stand both first and last, so dropping them must keep the order of the
    // two between.
    settings::store().setObject(QVariantList{"GONE", "PIN2", "TAB1", "ALSO_GONE"},
                                QLatin1String(Settings::ThemeManagerRecents));
    ThemeManager* registry = load();
    EXPECT_EQ(idsOf(registry->recentEntry()->characters()), QStringList({"PIN2", "TAB1"}));
    // The next addition writes the list back, and the dropped identifiers must then be absent from
    // the settings too.
    registry->addToRecents("MY1");
    EXPECT_EQ(settings::store().stringArrayForKey(QLatin1String(Settings::ThemeManagerRecents)),
              QStringList({"MY1", "PIN2", "TAB1"}));
}

// --- Default character ----------------------------------------------------------

TEST_F(RegistryTest, DefaultCharacter) {
    writeStandardCollections();
    const struct {
        QVariant stored; // invalid: unset
        QString expected;
    } cases[] = {
        {QVariant(), "PIN1"}, // the first character of the first collection loaded
        {QVariant("MY4"), "MY4"},
        {QVariant("NO_SUCH_ONE"), "PIN1"}, // a character no collection holds counts as unset
    };
    for (const auto& c : cases) {
        // An invalid variant stands for an unset value, and the stored value is replaced before
        // each load.
        settings::store().setObject(c.stored, QLatin1String(Settings::KXDefaultThemeIdentifier));
        ThemeManager* registry = load();
        Theme* theme = registry->defaultCharacterTheme();
        ASSERT_NE(theme, nullptr);
        EXPECT_EQ(theme->identifier(), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(theme, registry->themeForKey(c.expected));
    }
    ThemeManager* registry = ThemeManager::sharedManager();
    registry->setDefaultThemeIdentifier("TAB2");
    EXPECT_EQ(settings::store().stringForKey(QLatin1String(Settings::KXDefaultThemeIdentifier)), "TAB2");
    EXPECT_EQ(registry->defaultCharacterTheme()->identifier(), "TAB2");
}

// --- Shared themes ------------------------------------------------------------------

TEST_F(RegistryTest, FolderTitleThemesAreRegisteredAtCreation) {
    ThemeManager* registry = load();
    auto* folder = dynamic_cast<TitleTheme*>(registry->themeForKey("kxqvr"));
    auto* mini = dynamic_cast<TitleTheme*>(registry->themeForKey("minikxqvr"));
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(folder->titleThemeType(), 0);
    EXPECT_EQ(mini->titleThemeType(), 1);
    for (TitleTheme* t : {folder, mini}) {
        EXPECT_EQ(t->title(), QString(11, QLatin1Char(' ')));
        EXPECT_DOUBLE_EQ(t->scale(), 1.0);
    }
    EXPECT_EQ(registry->allThemes().size(), 2);
}

TEST_F(RegistryTest, ThemeForKey) {
    writeStandardCollections();
    ThemeManager* registry = load();
    Theme* plain = registry->themeForKey(QString());
    EXPECT_EQ(plain, registry->themeForKey("Theme"));
    ASSERT_NE(dynamic_cast<NoteTheme*>(plain), nullptr);
    EXPECT_TRUE(plain->identifier().isNull());

    Theme* pin = registry->themeForKey("PIN3");
    EXPECT_EQ(pin, registry->themeForKey("PIN3"));
    ASSERT_NE(dynamic_cast<NoteTheme*>(pin), nullptr);
    EXPECT_EQ(pin->identifier(), "PIN3");

    // An unknown key gets a note theme of its own, without an identifier. It is registered under
    // the key, so the second request gives the same object, and it is distinct from the plain
    // theme.
    Theme* unknown = registry->themeForKey("SOMETHING");
    ASSERT_NE(dynamic_cast<NoteTheme*>(unknown), nullptr);
    EXPECT_TRUE(unknown->identifier().isNull());
    EXPECT_EQ(unknown, registry->themeForKey("SOMETHING"));
    EXPECT_NE(unknown, plain);
    // Two folder themes, the plain one, PIN3 and SOMETHING make five. The plain theme counts once,
    // though it was asked for under the null key and as Theme.
    EXPECT_EQ(registry->allThemes().size(), 5);
    EXPECT_TRUE(registry->allThemes().contains(unknown));

    // A theme registered under a key replaces the one there.
    auto replacement = std::make_unique<NoteTheme>();
    Theme* replacementPointer = replacement.get();
    registry->setTheme(std::move(replacement), "PIN3");
    EXPECT_EQ(registry->themeForKey("PIN3"), replacementPointer);
}

TEST_F(RegistryTest, KeyForThemeSelectsTheClass) {
    writeStandardCollections();
    ThemeManager* registry = load();
    // This object is not registered, so its key follows from its class and not from finding the
    // object itself.
    Theme plain;
    EXPECT_EQ(registry->keyForTheme(&plain), "Theme");
    EXPECT_TRUE(registry->keyForTheme(nullptr).isNull());

    // No note theme registered yet.
    NoteTheme note;
    // The lookup needs a registered theme of the same class, and so far there are just the two
    // folder themes.
    EXPECT_TRUE(registry->keyForTheme(&note).isNull());

    const std::unique_ptr<Theme> folderCopy = registry->themeForKey("kxqvr")->copy();
    const QString folderKey = registry->keyForTheme(folderCopy.get());
    // Both folder themes have the class TitleTheme, so either key is right and the test does not
    // depend on the order they are searched in.
    EXPECT_TRUE(folderKey == "kxqvr" || folderKey == "minikxqvr") << folderKey.toStdString();

    // Asking for MY2 registers a note theme. That is what makes the lookup for its copy succeed,
    // where the one for note above gave a null key.
    const std::unique_ptr<Theme> noteCopy = registry->themeForKey("MY2")->copy();
    const QString noteKey = registry->keyForTheme(noteCopy.get());
    ASSERT_FALSE(noteKey.isNull());
    EXPECT_NE(dynamic_cast<NoteTheme*>(registry->themeForKey(noteKey)), nullptr);
}

} // namespace
