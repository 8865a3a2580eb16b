// The theme manager window: its table of collections, the detail popover of
// a row, imports by the panel's paths and by drops, and their alerts.
#include "TestEnvironment.h"
#include "app/ThemeManagerWindowController.h"
#include "docked/KXRenameViewController.h"
#include "fixtures/notes/NoteServiceFakes.h"
#include "fixtures/thememodel/ScopedThemeManager.h"
#include "fixtures/thememodel/ThemeFixtures.h"
#include "platform/Resources.h"
#include "themes/RowDragArrayController.h"

#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace thememodel_fixtures;

namespace {

// The order of the members matters, since they are destroyed in reverse: the folder outlives the
// manager loaded from it, and the alert list outlives the fake that appends to it. The fake
// answers at once with the default button, so no alert blocks a test, and it keeps only the
// message text.
class ThemeManagerWindowTest : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        // One collection goes into each folder before the load: the built-in one becomes row 0 and
        // the user's own row 1, the order the row tests rely on.
        writeCollection(dir_.filePath("resources"), "Pins.bundle", "pins", {character("PIN1")});
        writeCollection(dir_.filePath("custom"), "Mine.notesthemebundle", "mine", {character("MY1")});
        registry_ = themes_.load(dir_.filePath("resources"), dir_.filePath("custom"));
    }
    QTemporaryDir dir_;
    ScopedFirstLoadedCharacter firstCharacter_;
    ScopedThemeManager themes_;
    ThemeManager* registry_ = nullptr;
    QStringList alerts_;
    platform::ScopedFake<AlertPresenter, note_fakes::AnsweringAlerts> recordAlerts_{[this](const KXAlert& alert) {
        alerts_.append(alert.messageText);
        return KXAlertResponse::Default;
    }};
};

TEST(ThemeManagerScrollView, TakesOnlyThemeCollectionsFromADrop) {
    // Of the four, b.rtf fails on its suffix and the https address because it is not a local file.
    // The suffix is matched without regard to case, and the accepted paths keep their spelling and
    // the order of the drop.
    const QList<QUrl> dropped{QUrl::fromLocalFile("/a/Pets.notesthemebundle"), QUrl::fromLocalFile("/a/b.rtf"),
                              QUrl::fromLocalFile("/a/Old.NotesThemeBundle"), QUrl("https://x/y.notesthemebundle")};
    EXPECT_EQ(ThemeManagerScrollView::collectionPaths(dropped),
              QStringList({"/a/Pets.notesthemebundle", "/a/Old.NotesThemeBundle"}));
}

TEST_F(ThemeManagerWindowTest, RowsOpenTheirDetailAndImportsAreListedOrExplained) {
    ThemeManagerWindowController window(registry_);
    window.showWindow();
    ASSERT_NE(window.window(), nullptr);
    EXPECT_EQ(window.arrayController()->rowCount(), 2);
    // Each row has its button; a built-in collection cannot be renamed or trashed.
    auto* builtInButton = qobject_cast<QToolButton*>(
        window.tableView()->indexWidget(window.arrayController()->index(0, RowDragArrayController::ButtonColumn)));
    ASSERT_NE(builtInButton, nullptr);
    // Only the button is passed, so the window has to find the row's entry from it; the editing
    // entry below shows that it found row 0.
    window.showPopover(builtInButton);
    EXPECT_TRUE(window.isPopoverShown());
    EXPECT_EQ(window.editingEntry(), registry_->characterThemeEntries().at(0));
    for (QPushButton* button : window.popover()->findChildren<QPushButton*>()) {
        if (button->text() == tr_("deleteButtonTitle") || button->text() == tr_("Rename Title"))
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }

    // Renaming the user's collection from its popover.
    auto* mineButton = qobject_cast<QToolButton*>(
        window.tableView()->indexWidget(window.arrayController()->index(1, RowDragArrayController::ButtonColumn)));
    window.showPopover(mineButton);
    // Renaming swaps the popover's content for the rename panel, which is why popover() can be
    // cast to KXRenameViewController further down.
    window.rename();
    ASSERT_NE(window.renameField(), nullptr);
    EXPECT_EQ(window.renameField()->text(), "Mine");
    // A name that cannot be one is explained in the panel, which stays open.
    window.renameField()->setText("  ");
    window.performRename();
    auto* panel = qobject_cast<KXRenameViewController*>(window.popover());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(window.isPopoverShown());
    EXPECT_FALSE(panel->errorText().isEmpty());
    EXPECT_TRUE(alerts_.isEmpty());
    window.renameField()->setText("Ours");
    window.performRename();
    // The new title is read from the registry, so the rename has reached the model and not just
    // the table.
    EXPECT_EQ(registry_->characterThemeEntries().at(1)->storedTitle(), "Ours");
    EXPECT_FALSE(window.isPopoverShown());
    EXPECT_TRUE(alerts_.isEmpty());

    // An import that cannot be used is explained; a good one gets its row.
    const QString broken = dir_.filePath("Broken.notesthemebundle");
    // An empty folder has the right suffix but holds no collection, so the import has to fail on
    // its content, not on its name.
    QDir().mkpath(broken);
    window.importFileAtPath(broken);
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_TRUE(alerts_[0].contains("Broken.notesthemebundle"));
    // This one is written outside both loaded folders, so its row can only come from the import.
    // Three rows also show that the broken one left none behind.
    window.importFileAtPath(writeCollection(dir_.path(), "Pets.notesthemebundle", "pets", {character("PET1")}));
    EXPECT_EQ(window.arrayController()->rowCount(), 3);
    // A table's index widgets belong to single cells, so a row added later needs a button set for
    // it too.
    EXPECT_NE(window.tableView()->indexWidget(window.arrayController()->index(2, RowDragArrayController::ButtonColumn)),
              nullptr);
    EXPECT_EQ(alerts_.size(), 1);
}

} // namespace
