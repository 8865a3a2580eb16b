// The theme manager's commands on real folders (import, rename, trash), the
// reorderable table, and the theme grids of a note's menu.
#include "TestEnvironment.h"
#include "fixtures/thememodel/ScopedThemeManager.h"
#include "fixtures/thememodel/ThemeFixtures.h"
#include "settings/Settings.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "themes/CharacterThemeEntry.h"
#include "themes/RecentThemeMenuItemView.h"
#include "themes/RowDragArrayController.h"
#include "themes/ThemeCollectionSubMenuItemView.h"
#include "themes/ThemeManager.h"
#include "themes/ThemeMenuItemViewDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QWidgetAction>
#include <memory>

using namespace thememodel_fixtures;

namespace {

QStringList titlesOf(const QList<CharacterThemeEntry*>& entries) {
    QStringList titles;
    for (CharacterThemeEntry* e : entries) titles.append(e->storedTitle());
    return titles;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

TEST(RowDragArrayController, MovesTheDraggedRowsTogetherAboveTheDropLine) {
    struct Case {
        QList<int> rows;
        int above;
        QList<int> order;
        int first;
    };
    // clang-format off
    const Case cases[] = {
        {{1, 3}, 0, {1, 3, 0, 2, 4}, 0},
        {{0}, 3, {1, 2, 0, 3, 4}, 2},
        {{0, 4}, 2, {1, 0, 4, 2, 3}, 1},
        {{2}, 2, {0, 1, 2, 3, 4}, 2},
        {{4, 0}, 5, {1, 2, 3, 0, 4}, 3},
        {{1, 9, -1}, 0, {1, 0, 2, 3, 4}, 0}, // rows out of range are left out
    };
    // clang-format on
    for (const Case& c : cases) {
        QList<int> list{0, 1, 2, 3, 4};
        EXPECT_EQ(RowDragArrayController::moveObjectsInArrangedObjectsFromIndexes(list, c.rows, c.above), c.first);
        EXPECT_EQ(list, c.order);
    }
    QList<int> copied{0, 1, 2, 3, 4};
    RowDragArrayController::copyObjectsInArrangedObjectsFromIndexes(copied, {1, 3}, 2);
    EXPECT_EQ(copied, QList<int>({0, 1, 1, 3, 2, 3, 4}));
    // Row numbers read from a drag are checked against the table.
    EXPECT_EQ(RowDragArrayController::indexSetFromRows({3, 1, 3, 7, -2, "x", 0}, 5), QList<int>({0, 1, 3}));
}

class ThemeManagerTest : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        QDir().mkpath(builtIn());
        QDir().mkpath(custom());
        QDir().mkpath(outside());
        writeCollection(builtIn(), "Pins.bundle", "pins", characters("PIN", 6));
        writeCollection(builtIn(), "Tabs.bundle", "tabs", characters("TAB", 12));
        writeCollection(custom(), "Mine.notesthemebundle", "mine", characters("MY", 3));
    }
    QString builtIn() const { return dir_.filePath("resources"); }
    QString custom() const { return dir_.filePath("custom"); }
    QString outside() const { return dir_.filePath("downloads"); }
    ThemeManager* load() { return themes_.load(builtIn(), custom()); }

    QTemporaryDir dir_;
    ScopedFirstLoadedCharacter firstCharacter_;
    ScopedThemeManager themes_;
};

// Import, rename and trash leave the registry and the disk in agreement, also
// for the next start.
TEST_F(ThemeManagerTest, ImportRenameAndTrashAgreeWithTheDiskAfterARestart) {
    ThemeManager* registry = load();
    const QString pets = writeCollection(outside(), "Pets.notesthemebundle", "pets", characters("PET", 2));

    // Importing twice gives Pets and Pets-2, the second with a key of its own.
    platform::DocumentError error;
    CharacterThemeEntry* first = registry->importFileAtPath(pets, &error);
    ASSERT_NE(first, nullptr) << error.description.toStdString();
    CharacterThemeEntry* second = registry->importFileAtPath(pets, &error);
    ASSERT_NE(second, nullptr) << error.description.toStdString();
    EXPECT_EQ(first->key(), "pets");
    EXPECT_NE(second->key(), "pets");
    EXPECT_TRUE(QFileInfo::exists(QDir(second->path()).filePath(second->key() + ".plist")));
    EXPECT_EQ(entries(custom()),
              QStringList({"Mine.notesthemebundle", "Pets-2.notesthemebundle", "Pets.notesthemebundle"}));
    EXPECT_TRUE(QFileInfo::exists(pets)) << "an import copies";
    // A path of another kind is not imported and is no error.
    EXPECT_EQ(registry->importFileAtPath(dir_.filePath("notes.rtf"), &error), nullptr);

    // Rename: a taken name gives the next free one; the same name changes
    // nothing; names that cannot be file names are refused or made safe.
    ASSERT_TRUE(registry->renameCharacterThemeEntry(second, "Mine", &error));
    EXPECT_EQ(second->storedTitle(), "Mine-2");
    EXPECT_TRUE(registry->renameCharacterThemeEntry(second, "Mine-2", &error));
    EXPECT_EQ(second->path(), QDir(custom()).filePath("Mine-2.notesthemebundle"));
    for (const QString& refused : {QString(), QStringLiteral("  "), QStringLiteral("."), QStringLiteral("..")}) {
        platform::DocumentError refusal;
        EXPECT_FALSE(registry->renameCharacterThemeEntry(second, refused, &refusal)) << refused.toStdString();
        EXPECT_TRUE(refusal) << refused.toStdString();
    }
    ASSERT_TRUE(registry->renameCharacterThemeEntry(second, QStringLiteral("a/b") + QChar(0) + "c", &error));
    EXPECT_EQ(second->storedTitle(), "a bc");
    EXPECT_EQ(entries(custom()),
              QStringList({"Mine.notesthemebundle", "Pets.notesthemebundle", "a bc.notesthemebundle"}));
    const QString secondKey = second->key();

    // Trash: the folder goes to the freedesktop trash and the list reloads.
    CharacterThemeEntry* mine = registry->characterThemeEntries().at(2);
    ASSERT_EQ(mine->key(), "mine");
    ASSERT_TRUE(registry->trashCharacterThemeEntry(mine, &error)) << error.description.toStdString();
    EXPECT_EQ(entries(custom()), QStringList({"Pets.notesthemebundle", "a bc.notesthemebundle"}));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_TRUE(QFileInfo::exists(trash + "/Mine.notesthemebundle"));
    // Built-in collections are never renamed or trashed.
    EXPECT_FALSE(registry->trashCharacterThemeEntry(registry->characterThemeEntries().at(0), &error));

    const QStringList keysBefore = keysOf(registry->characterThemeEntries());
    const QStringList titlesBefore = titlesOf(registry->characterThemeEntries());
    registry = load(); // the next start
    EXPECT_EQ(keysOf(registry->characterThemeEntries()), keysBefore);
    EXPECT_EQ(titlesOf(registry->characterThemeEntries()), titlesBefore);
    EXPECT_TRUE(keysBefore.contains(secondKey));
}

TEST_F(ThemeManagerTest, ABrokenCollectionIsRefusedWithAReasonAndLeavesNothingBehind) {
    ThemeManager* registry = load();
    const QStringList before = entries(custom());
    const QString broken = writeCollection(outside(), "Broken.notesthemebundle", "", {});
    testing_support::writeFile(QDir(broken).filePath("list.plist"), "<plist><garbage");
    platform::DocumentError error;
    EXPECT_EQ(registry->importFileAtPath(broken, &error), nullptr);
    EXPECT_TRUE(error);
    EXPECT_TRUE(error.description.contains("Broken.notesthemebundle")) << error.description.toStdString();
    EXPECT_EQ(entries(custom()), before);
    EXPECT_EQ(registry->characterThemeEntries().size(), 3);
    // A failed trash keeps the list and says why.
    CharacterThemeEntry* mine = registry->characterThemeEntries().at(2);
    mine->setPath(dir_.filePath("gone.notesthemebundle"));
    platform::DocumentError trashError;
    EXPECT_FALSE(registry->trashCharacterThemeEntry(mine, &trashError));
    EXPECT_TRUE(trashError);
    EXPECT_EQ(registry->characterThemeEntries().size(), 3);
}

// A drop of rows on the table reorders the registry, selects the moved rows
// and saves the order once the selection has changed.
TEST_F(ThemeManagerTest, DroppingRowsOnTheTableReordersAndSavesTheOrder) {
    ThemeManager* registry = load();
    RowDragArrayController controller(registry);
    QTableView table;
    controller.setTableView(&table);
    ASSERT_EQ(controller.rowCount(), 3);
    std::unique_ptr<QMimeData> data(controller.mimeData({controller.index(2, 0), controller.index(1, 0)}));
    ASSERT_TRUE(controller.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, controller.index(0, 0)));
    // Dropped on row 0: above it.
    ASSERT_TRUE(controller.dropMimeData(data.get(), Qt::CopyAction, -1, -1, controller.index(0, 0)));
    EXPECT_EQ(keysOf(registry->characterThemeEntries()), QStringList({"tabs", "mine", "pins"}));
    EXPECT_EQ(settings::store().stringArrayForKey(QLatin1String(Settings::ThemeIdentifierOrder)),
              QStringList({"tabs", "mine", "pins"}));
    EXPECT_EQ(table.selectionModel()->selectedRows().size(), 2);
    EXPECT_TRUE(table.selectionModel()->isRowSelected(0) && table.selectionModel()->isRowSelected(1));
    EXPECT_FALSE(controller.isChangingSelection());
    // Switching a collection off through its check box.
    ASSERT_TRUE(controller.setData(controller.index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(keysOf(registry->allCharacterThemes()), QStringList({"tabs", "mine"}));
    // Rows from elsewhere, or out of range, are refused.
    QMimeData foreign;
    foreign.setData(RowDragArrayController::kTableRowsPboardType, platform::writeXmlPropertyList(QVariantList{0}));
    EXPECT_FALSE(controller.dropMimeData(&foreign, Qt::MoveAction, 0, 0, {}));
    std::unique_ptr<QMimeData> outOfRange(controller.mimeData({controller.index(0, 0)}));
    outOfRange->setData(RowDragArrayController::kTableRowsPboardType, platform::writeXmlPropertyList(QVariantList{7}));
    EXPECT_FALSE(controller.dropMimeData(outOfRange.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(keysOf(registry->characterThemeEntries()), QStringList({"tabs", "mine", "pins"}));
}

class RecordingNote : public ThemeMenuItemViewDelegate {
public:
    QString themeIdentifier() const override { return current; }
    void setThemeIdentifier(const QString& identifier) override {
        picked.append(identifier);
        current = identifier;
    }
    QString current;
    QStringList picked;
};

TEST_F(ThemeManagerTest, TheMenuGridsShowTheCharactersAndHandThePickToTheNote) {
    ThemeManager* registry = load();
    for (const char* id : {"PIN1", "PIN2", "PIN3", "PIN4", "PIN5"}) registry->addToRecents(id);
    EXPECT_EQ(RecentThemeMenuItemView(220, 0).height(), 60);
    registry->addToRecents("TAB1");
    RecordingNote note;
    note.current = "PIN3";
    RecentThemeMenuItemView recents(220, 0);
    recents.setDelegate(&note);
    EXPECT_EQ(recents.height(), 100);
    EXPECT_EQ(recents.collectionView()->numberOfCells(), 6u);
    // Recents run most recent first: PIN3 is the fourth.
    ASSERT_NE(recents.collectionView()->cellAtIndex(3), nullptr);
    EXPECT_TRUE(recents.collectionView()->cellAtIndex(3)->isSelected());
    EXPECT_FALSE(recents.collectionView()->cellAtIndex(0)->isSelected());

    // A collection of 12 characters in a 220-point item: 5 columns, 3 rows.
    ThemeCollectionSubMenuItemView tabs(220, 200);
    tabs.setDelegate(&note);
    tabs.setCollectionKey("tabs");
    EXPECT_EQ(tabs.collectionView()->numberOfColumns(), 5u);
    EXPECT_EQ(tabs.collectionView()->numberOfRows(), 3u);
    EXPECT_EQ(tabs.height(), 120);

    // A pick in a menu closes the menu and gives the note the character.
    QMenu menu;
    auto* action = new QWidgetAction(&menu);
    auto* view = new ThemeCollectionSubMenuItemView(220, 200);
    view->setDelegate(&note);
    view->setCollectionKey("tabs");
    action->setDefaultWidget(view);
    menu.addAction(action);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    view->collectionViewDidSelectCellAtIndex(view->collectionView(), 4);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(note.picked, QStringList({"TAB5"}));
    view->collectionViewDidSelectCellAtIndex(view->collectionView(), 12); // past the end: nothing
    EXPECT_EQ(note.picked, QStringList({"TAB5"}));
}

} // namespace
