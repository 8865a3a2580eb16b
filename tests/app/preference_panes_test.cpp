// The preference panes: each control writes its setting and the running
// program follows it; the edge choosers, the slider popover, the font well,
// the shortcut recorder, the documents-folder moves and the credits.
#include "notes/NotesTestSupport.h"
#include "RecordingFileManager.h"

#include "app/FontWell.h"
#include "app/PreferenceGeneralViewController.h"
#include "app/PreferenceInfoViewController.h"
#include "app/PreferenceKeyBindingViewController.h"
#include "app/PreferenceNotesViewController.h"
#include "app/PreferencePaneHooks.h"
#include "app/PreferenceQVRViewController.h"
#include "app/ShortcutRecorder.h"
#include "app/SliderViewController.h"
#include "app/BVManager.h"
#include "settings/Settings.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"
#include "framework/CGColorAdditions.h"
#include "folderpopup/FileOrFolderDialog.h"
#include "folderpopup/KXAliasSolverWindowController.h"
#include "notes/KXEdgeDocumentController.h"
#include "platform/FakeScreens.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace notes_test;
using testing_support::writeFile;

namespace {

// An edge chooser without a window. A test sets the mask directly as if the user had picked edges,
// and reads back the screen it was shown on; -1 means it was never shown.
class FakeChooser final : public EdgeChooser {
public:
    void setEdgeMask(std::uint32_t m) override { mask = m; }
    std::uint32_t edgeMask() const override { return mask; }
    long screenNumber() const override { return screen; }
    void showInScreen(long index) override { screen = index; }
    void done() override {
        // The count rises before the callback runs. The callback may lead to done on other
        // choosers, and a chooser ended twice would then show 2 here.
        ++ended;
        if (didEnd) didEnd(this);
    }
    std::uint32_t mask = 0;
    long screen = -1;
    int ended = 0;
};

// Writes each request of a pane down as text instead of carrying it out. A boolean argument
// becomes 0 or 1, so switching the small theme on reads "toggleMiniTheme 1".
class RecordingHooks final : public PreferencePaneHooks {
public:
    void updateWindowLevel() override { calls << "updateWindowLevel"; }
    void toggleMiniTheme(bool mini) override { calls << QStringLiteral("toggleMiniTheme %1").arg(mini); }
    std::unique_ptr<EdgeChooser> makeEdgeChooser() override {
        auto chooser = std::make_unique<FakeChooser>();
        // The caller receives ownership; the plain pointer kept here lets a test drive the chooser
        // afterwards. The position in the list is the order of creation.
        choosers.push_back(chooser.get());
        return chooser;
    }
    void edgeStripsChanged() override { calls << "edgeStripsChanged"; }
    void setUsesSmallMenuIcon(bool small) override { calls << QStringLiteral("setUsesSmallMenuIcon %1").arg(small); }
    void setLaunchOnStartup(bool launch) override {
        calls << QStringLiteral("setLaunchOnStartup %1").arg(launch);
        // Unlike the other hooks this one writes the setting itself, so the check shared by all
        // General pane boxes, that a click leaves the key on, holds for this box too.
        settings::store().setBool(launch, Settings::KXLaunchOnStartup);
    }
    void updateGlobalShortcut() override { calls << "updateGlobalShortcut"; }
    void showThemeManager() override { calls << "showThemeManager"; }
    // A key code without an entry answers -1, meaning that its position is unknown.
    long virtualKeyForX11KeyCode(int code) override { return positions.value(code, -1); }
    // Like the popover, holds one content at a time.
    void showPopover(std::unique_ptr<QWidget> content, QWidget* beside) override {
        calls << QStringLiteral("showPopover beside %1").arg(beside ? beside->objectName() : QString());
        // The assignment destroys the content held before. The slider test relies on this: its
        // guarded pointer to the first slider turns null when the second one opens.
        popover = std::move(content);
    }

    QStringList calls;
    std::vector<FakeChooser*> choosers;
    QHash<int, long> positions;
    std::unique_ptr<QWidget> popover;
};

// Records grid refreshes too.
class FolderRecorder final : public RecordingWindowController {
public:
    using RecordingWindowController::RecordingWindowController;
    void updateCollectionView() override { calls.append("updateCollectionView"); }
};

// Base of the pane tests. Its members put recorders in place of the pane hooks, the window
// controllers and the file manager, so a test can click a control and then ask what the rest of
// the program was told to do.
class PanesTest : public NotesTest {
protected:
    // What the hooks and every docked item were asked, items as "name:call".
    QStringList effects() {
        // Hook calls come first and the calls of the documents follow, so the list shows what
        // happened but not the order between a hook and a document.
        QStringList out = hooks->calls;
        for (KXDocument* document : controller->kxDocuments())
            for (const QString& call : recorder(document)->calls)
                out << QFileInfo(document->filePath()).fileName() + ":" + call;
        return out;
    }
    // Called just before the action under test, so that calls made while starting up or by an
    // earlier step cannot satisfy or break a check.
    void forgetEffects() {
        hooks->calls.clear();
        for (KXDocument* document : controller->kxDocuments()) recorder(document)->calls.clear();
    }
    // Reads the raw object from the store and not through the typed accessors, so no fallback or
    // range from the settings table can hide what was really written.
    QVariant stored(const char* key) const { return settings::store().objectForKey(key); }

    platform::ScopedFake<PreferencePaneHooks, RecordingHooks> hooks;
    // Documents of each kind get a FolderRecorder, notes included. A grid refresh wrongly sent to
    // a note would therefore be recorded, which the folder-popup test needs to rule it out.
    platform::ScopedFake<WindowControllerFactory, note_fakes::MakingWindowControllers> folderRecorders{
        [](KXDocument* document) { return std::make_unique<FolderRecorder>(document); }};
    testing_support::ScopedRecordingFileManager files;
};

// ---------------------------------------------------------------- General pane

TEST_F(PanesTest, GeneralPaneControlsWriteTheirKeysAndTheProgramFollows) {
    ASSERT_TRUE(writeFile(docPath("closed.rtf"), noteRtf("closed")));
    ASSERT_TRUE(writeFile(docPath("open.rtf"), noteRtf("open")));
    startEdge();
    // One document is expanded and the other stays collapsed, because several settings must treat
    // the two differently: a change of floating collapses closed.rtf again but expands open.rtf
    // again.
    document("open.rtf")->model()->setExpanded(true);
    PreferenceGeneralViewController pane;

    // clang-format off
    const struct {
        const char* control;
        // Effects are separated by spaces, so a single effect may not contain one. An empty text
        // means that just the box and its key are checked.
        const char* effects; // each must happen; "-x" must not
    } cases[] = {
        {Settings::KXFloatOnTop, "updateWindowLevel closed.rtf:collapse open.rtf:expand"},
        {Settings::KXEdgeBelowMenuBar, "closed.rtf:collapse open.rtf:expand -updateWindowLevel"},
        {Settings::KXCanJoinAllSpaces, "updateWindowLevel"},
        {Settings::KXShowInMissionControl, "updateWindowLevel"},
        {Settings::KXMiniMenuIcon, "setUsesSmallMenuIcon1"},
        {Settings::KXAutoHide, "closed.rtf:hide -open.rtf:hide"},
        {Settings::KXLaunchOnStartup, "setLaunchOnStartup1"},
        {Settings::KXExpandWithMouseOver, ""},
        {Settings::KXBubblePreview, ""},
        {Settings::KXFoldingEffect, ""},
        {Settings::KXCloseWhenInactive, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        auto* box = pane.findChild<QCheckBox*>(c.control);
        ASSERT_NE(box, nullptr);
        // The click below must turn the box on, so it has to start off. This makes the row order
        // matter: the box for edges below the menu bar shows as ticked while tabs do not float,
        // and the first row switches floating on before the second row looks at it.
        ASSERT_FALSE(box->isChecked());
        forgetEffects();
        box->click();
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(settings::store().boolForKey(c.control));
        // Spaces are taken out of the recorded calls so they fit the table: "setUsesSmallMenuIcon
        // 1" becomes "setUsesSmallMenuIcon1".
        const QStringList seen = effects().replaceInStrings(" ", "");
        for (const QString& effect : QString(c.effects).split(' ', Qt::SkipEmptyParts)) {
            // For "-open.rtf:hide" the sign is cut off and "open.rtf:hide" must be missing from
            // the list: auto-hide may hide the collapsed tab but not the expanded one.
            if (effect.startsWith('-')) EXPECT_FALSE(seen.contains(effect.mid(1))) << effect.toStdString();
            else EXPECT_TRUE(seen.contains(effect)) << effect.toStdString() << " in " << seen.join(',').toStdString();
        }
    }

    // Turning auto-hide off shows every tab again.
    forgetEffects();
    // The loop left auto-hide on, so this second click turns it off.
    pane.findChild<QCheckBox*>(Settings::KXAutoHide)->click();
    EXPECT_TRUE(effects().contains("closed.rtf:unhide"));
    EXPECT_FALSE(settings::store().boolForKey(Settings::KXAutoHide));
}

TEST_F(PanesTest, EdgesBelowTheMenuBarShowOnWhileTabsDoNotFloat) {
    settings::store().setBool(false, Settings::KXEdgeBelowMenuBar);
    settings::store().setBool(false, Settings::KXFloatOnTop);
    PreferenceGeneralViewController pane;
    auto* below = pane.findChild<QCheckBox*>(Settings::KXEdgeBelowMenuBar);
    // The stored value is off, yet the box is ticked: without floating tabs the pane shows this
    // setting as on. Once floating is switched on, the box goes back to what is stored.
    EXPECT_TRUE(below->isChecked());
    pane.findChild<QCheckBox*>(Settings::KXFloatOnTop)->click();
    EXPECT_FALSE(below->isChecked()) << "the stored value shows at once";
    EXPECT_TRUE(below->isEnabled());
    // Stored as an integer 2, floating counts as on.
    settings::store().setInteger(2, Settings::KXFloatOnTop);
    EXPECT_TRUE(pane.floatOnTop());
}

// One chooser is opened per screen, and finishing any one of them is meant to finish the whole
// round. The test ends the first and expects the pane to collect the masks of all three.
TEST_F(PanesTest, DoneOnTheFirstScreenStoresEveryMaskAndEndsEveryChooser) {
    platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> screens;
    QVector<platform::ScreenInfo> three;
    for (int i = 0; i < 3; ++i) {
        // The screens stand side by side, starting at x 0, 1000 and 2000.
        const platform::Rect frame(i * 1000.0, 0, 1000, 800);
        three.append({QStringLiteral("S%1").arg(i), frame, frame, 1.0});
    }
    screens->setScreens(three);
    // Only the middle screen has a stored mask, so the starting masks show that each chooser is
    // given the value of its own screen index.
    settings::store().setInteger(5, Settings::edgeClickWindowKey(1));
    PreferenceGeneralViewController pane;
    pane.findChild<QPushButton*>("editEdges")->click();
    ASSERT_EQ(hooks->choosers.size(), 3u) << "one per screen";
    EXPECT_EQ(pane.openEdgeChooserCount(), 3u);
    const std::uint32_t start[] = {0, 5, 0}; // an absent mask starts with no edge
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hooks->choosers[i]->screen, i);
        EXPECT_EQ(hooks->choosers[i]->mask, start[i]);
    }

    // A mask joins edges as bits; the first screen takes two of them, 1 | 8 = 9, and the stored
    // integer must be 9 as well.
    const std::uint32_t chosen[] = {1 | 8, 2, 4};
    for (int i = 0; i < 3; ++i) hooks->choosers[i]->mask = chosen[i];
    // Calls didEnd, from which the pane stores the masks and ends the other choosers. Those call
    // didEnd in turn, and that must not start the walk again: each count has to stay at 1.
    hooks->choosers[0]->done();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(settings::store().integerForKey(Settings::edgeClickWindowKey(i)), chosen[i]) << i;
        EXPECT_EQ(hooks->choosers[i]->ended, 1) << "ended once, not again by the walk: " << i;
    }
    EXPECT_EQ(pane.openEdgeChooserCount(), 0u);
    // The strips are rebuilt once for the whole round, not once for each of the three screens.
    EXPECT_EQ(hooks->calls.count("edgeStripsChanged"), 1);
}

TEST_F(PanesTest, AnimationSliderStoresSecondsAndOnlyOnePopoverIsOpen) {
    settings::store().setFloat(0.1, Settings::KXFoldAnimationSpeed);
    PreferenceGeneralViewController pane;
    pane.findChild<QPushButton*>(Settings::KXHideAnimationSpeed)->click();
    // A guarded pointer, because the slider belongs to the popover and is destroyed when its
    // content is replaced. A plain pointer could not be tested after that.
    QPointer<SliderViewController> hide = pane.popoverSlider();
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hooks->popover.get(), hide.data());
    EXPECT_TRUE(hooks->calls.contains(QStringLiteral("showPopover beside ") + Settings::KXHideAnimationSpeed));
    // The tag tells the two speeds apart: 0 is the hide speed and 1 the fold speed.
    EXPECT_EQ(hide->tag(), 0);
    hide->slider()->setValue(hide->slider()->maximum());
    // The right end of the slider stands for half a second. The label shows two decimals.
    EXPECT_DOUBLE_EQ(settings::store().floatForKey(Settings::KXHideAnimationSpeed), 0.5);
    EXPECT_EQ(hide->valueLabel()->text(), "0.50 sec");

    pane.findChild<QPushButton*>(Settings::KXFoldAnimationSpeed)->click();
    EXPECT_TRUE(hide.isNull()) << "opening the other replaces the first";
    SliderViewController* fold = pane.popoverSlider();
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->tag(), 1);
    // The slider opens at the stored 0.1 seconds and not at the place where the other slider was
    // left.
    EXPECT_DOUBLE_EQ(fold->sliderLocation(), 0.1);
    // The slider counts thousandths of a second, so 250 is stored as 0.25.
    fold->slider()->setValue(250);
    EXPECT_DOUBLE_EQ(settings::store().floatForKey(Settings::KXFoldAnimationSpeed), 0.25);
    EXPECT_EQ(fold->sliderValueString(), "0.25 sec");
    // Moving the second slider must leave the first speed as it was stored.
    EXPECT_DOUBLE_EQ(settings::store().floatForKey(Settings::KXHideAnimationSpeed), 0.5);
}

// ---------------------------------------------------------------- Notes pane

TEST_F(PanesTest, NotesPaneControlsWriteTheirKeysAndTheProgramFollows) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    startEdge();
    PreferenceNotesViewController pane;
    // Starting the edge and building the pane may already have caused calls; they are dropped
    // before the first control moves.
    forgetEffects();
    for (const QString& swatch : {pane.swatchSmallPath(), pane.swatchLargePath()})
        EXPECT_FALSE(QImage(swatch).isNull()) << "swatch picture " << swatch.toStdString();

    // Tab size: a whole percent is stored, every tab takes the exact scale.
    pane.headerSizeSlider()->setValue(379);
    // The slider counts tenths of a percent: 379 is 37.9. The key holds an integer and the
    // fraction is cut off, not rounded, giving 37, while the controller keeps 37.9 for the running
    // program.
    EXPECT_EQ(settings::store().integerForKey(Settings::HeaderWindowSize), 37);
    EXPECT_DOUBLE_EQ(controller->headerSize(), 37.9);
    // The scale is 0.2 at 0 percent and grows by 0.008 per percent, so it reaches 1.0 at 100. Here
    // it is 37.9 * 0.008 + 0.2 = 0.5032; the stored 37 would give 0.496 and fail.
    for (Theme* theme : ThemeManager::sharedManager()->allThemes())
        EXPECT_DOUBLE_EQ(theme->scale(), 37.9 * 0.008 + 0.2);
    EXPECT_TRUE(effects().contains("a.rtf:scaleChanged"));

    // This slider counts tenths of a second, so 5 becomes 0.5.
    pane.clickDelaySlider()->setValue(5);
    EXPECT_DOUBLE_EQ(settings::store().floatForKey(Settings::KXClickDelay), 0.5);
    EXPECT_EQ(pane.clickDelayLabel()->text(), "0.5sec");

    // The box shows the opposite of its key. It is ticked while KXDisableNotes is off, and
    // unticking it stores true.
    auto* enabled = pane.findChild<QCheckBox*>(Settings::KXDisableNotes);
    ASSERT_NE(enabled, nullptr);
    EXPECT_TRUE(enabled->isChecked()) << "ticked: edges make notes";
    enabled->click();
    EXPECT_TRUE(settings::store().boolForKey(Settings::KXDisableNotes));

    pane.findChild<QPushButton*>("openThemeManagerWindow")->click();
    EXPECT_TRUE(hooks->calls.contains("showThemeManager"));
    pane.findChild<QPushButton*>("openInFinder")->click();
    EXPECT_EQ(files->opened, QStringList{"Open " + docsFolder()});
}

TEST_F(PanesTest, TheSyncButtonOpensTheInstructions) {
    startEdge();
    PreferenceNotesViewController pane;
    // The window is made on demand: before the button is pressed there is none.
    EXPECT_EQ(pane.migrationWindow(), nullptr);
    pane.findChild<QPushButton*>("openMigratingWindow")->click();
    ASSERT_NE(pane.migrationWindow(), nullptr);
    EXPECT_TRUE(pane.migrationWindow()->isVisible());
    EXPECT_NE(pane.migrationWindow()->findChild<QPushButton*>("setupForDropboxSync"), nullptr);
    pane.migrationWindow()->close();
}

TEST_F(PanesTest, DefaultFontIsStoredAndAColourOnceStoredStays) {
    settings::store().setObject(QStringLiteral("#112233"), Settings::KXDefaultFontColor);
    PreferenceNotesViewController pane;
    FontWell* well = pane.fontWell();
    // The well starts without a colour, so changing its font has no colour to store. The colour
    // stored above must survive that.
    well->setColor(std::nullopt);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(15.6);
    font.setBold(true);
    well->changeFont(font);
    EXPECT_EQ(stored(Settings::KXDefaultFontFamilyName).toString(), font.family());
    // The font name is put together from the family without its spaces and the style, here
    // "DejaVuSans-Bold".
    EXPECT_EQ(stored(Settings::KXDefaultFontName).toString(), QString(font.family()).remove(' ') + "-Bold");
    // The size is an integer in the store and loses its fraction, 15.6 becoming 15, whereas the
    // well's own text rounds it to 16.
    EXPECT_EQ(stored(Settings::KXDefaultFontPointSize).toLongLong(), 15);
    EXPECT_EQ(stored(Settings::KXDefaultFontColor).toString(), "#112233") << "no colour removes nothing";
    EXPECT_EQ(well->text(), font.family() + " 16");

    well->changeColor(QColor(255, 0, 0));
    // Both sides are compared as colours, which leaves the exact spelling of the stored hex text
    // open.
    EXPECT_EQ(CGColorAdditions::colorWithHexString(stored(Settings::KXDefaultFontColor).toString()), QColor(255, 0, 0));
}

// The font and colour dialogs are reached through static functions and shared by all wells. A
// change in them goes to the active well, so activating one well has to switch the other off.
TEST_F(PanesTest, FontWellsShareTheDialogsOneAtATime) {
    QWidget window;
    FontWell first(&window), second(&window);
    window.show();
    first.click();
    EXPECT_TRUE(first.isActive());
    EXPECT_TRUE(FontWell::fontPanel()->isVisible());
    EXPECT_TRUE(FontWell::colorPanel()->isVisible());
    // Without OK and Cancel buttons there is no moment of confirming: a choice takes effect as
    // soon as it is made.
    EXPECT_TRUE(FontWell::fontPanel()->testOption(QFontDialog::NoButtons));

    second.click();
    EXPECT_FALSE(first.isActive());
    EXPECT_FALSE(first.isChecked());
    EXPECT_TRUE(second.isActive());
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSize(20);
    // Changing the current font makes the dialog report it, as if the user had picked the font.
    // The first well must not follow, since it is no longer active.
    FontWell::fontPanel()->setCurrentFont(chosen);
    EXPECT_EQ(second.wellFont().family(), chosen.family()) << "the dialog's change reaches the active well";
    EXPECT_NE(first.wellFont().family(), chosen.family());

    // Closing the font dialog turns the well off and puts the colours away.
    FontWell::fontPanel()->close();
    EXPECT_FALSE(second.isActive());
    EXPECT_FALSE(FontWell::colorPanel()->isVisible());
}

TEST_F(PanesTest, TheDocumentsFolderDialogSwitchesFoldersWithoutMovingNotes) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    startEdge();
    PreferenceNotesViewController pane;
    EXPECT_EQ(pane.documentsFolderPathField()->text(), docsFolder());
    // The document's address is kept to prove later that choosing the same folder did not load the
    // notes anew.
    KXDocument* before = document("a.rtf");

    // Opens the folder dialog, types a path and confirms. A failed ASSERT in here leaves just the
    // lambda, not the test that called it.
    auto choose = [&pane](const QString& folder) {
        pane.findChild<QPushButton*>("changeDocumentsFolderPath")->click();
        QFileDialog* panel = pane.openPanel();
        ASSERT_NE(panel, nullptr);
        // Qt's own dialog is needed because the helper looks up its child widgets by name, such as
        // "fileNameEdit"; a native dialog has no such children.
        EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        // Typed into the name field, as a user may.
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(folder);
        // QFileDialog declares accept as protected while QDialog has it public. The cast makes the
        // call possible, and being virtual it still runs the file dialog's version with its
        // checks.
        static_cast<QDialog*>(panel)->accept();
    };
    choose(docsFolder());
    // The switch of folders is completed by work waiting on the test clock, so the pending work is
    // run before the result is looked at.
    clock->runPending();
    EXPECT_EQ(document("a.rtf"), before) << "the folder in use again changes nothing";

    const QString elsewhere = xdg_->root() + "/Elsewhere";
    QDir().mkpath(elsewhere);
    choose(elsewhere);
    clock->runPending();
    EXPECT_EQ(controller->documentsFolderPath(), elsewhere);
    EXPECT_EQ(pane.documentsFolderPathField()->text(), elsewhere);
    // The old folder keeps its file: this button changes which folder is used and carries nothing
    // over.
    EXPECT_TRUE(QFileInfo::exists(docPath("a.rtf"))) << "no note moves";

    pane.findChild<QPushButton*>("resetDocumentsFolderPath")->click();
    clock->runPending();
    EXPECT_EQ(controller->documentsFolderPath(), docsFolder());
    EXPECT_EQ(pane.documentsFolderPathField()->text(), docsFolder());
}

// The rule looks for a path part that equals the sync folder's name. Where that folder lies does
// not matter, so it passes directly under the root, and so does a folder inside it. Its parent
// fails, and so does a name that merely begins the same way, such as the one ending in " 2".
TEST_F(PanesTest, OnlyTheSyncFolderOrOneInsideItCanBeConfirmed) {
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {{"/home/u/Dropbox/Apps/Tesk! Notes", true},
                 {"/home/u/Dropbox/Apps/Tesk! Notes/Old", true},
                 {"/Tesk! Notes", true},
                 {"/home/u/Dropbox/Apps", false},
                 {"/home/u/Tesk! Notes 2", false},
                 {"/", false}};
    for (const auto& c : cases)
        EXPECT_EQ(PreferenceNotesViewController::isWithinSyncFolder(c.path), c.accepted) << c.path;
}

TEST_F(PanesTest, TheSyncDialogOffersOnlyTheSyncFolder) {
    const QString apps = QDir::homePath() + "/Dropbox/Apps";
    // Makes the sync folder together with a folder inside it. Beside it goes one unrelated folder,
    // so the list has one entry to offer and one to refuse.
    ASSERT_TRUE(QDir().mkpath(apps + "/Tesk! Notes/Old"));
    ASSERT_TRUE(QDir().mkpath(apps + "/Other"));
    startEdge();
    PreferenceNotesViewController pane;
    pane.showMigrationWindow();
    pane.migrationWindow()->findChild<QPushButton*>("setupForDropboxSync")->click();
    QFileDialog* panel = pane.openPanel();
    ASSERT_NE(panel, nullptr);
    // The dialog starts in the parent of the sync folder, so that the sync folder itself is an
    // entry that can be picked.
    EXPECT_EQ(panel->directory().absolutePath(), apps);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(panel->testOption(QFileDialog::ReadOnly)) << "no new folders";
    auto* view = panel->findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    // The view's own model is asked, because it carries the flags the user meets. The file system
    // model beneath it would not show what the proxy changes.
    QAbstractItemModel* shown = view->model();
    // The folder is listed on a thread of the dialog's own, and reaches the
    // view through its proxy afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->rowCount(view->rootIndex()) >= 2; }, 5000));
    QMap<QString, bool> selectable;
    for (int row = 0; row < shown->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = shown->index(row, 0, view->rootIndex());
        // Both folders stay listed, but the unrelated one loses its selectable flag and cannot be
        // picked with the mouse.
        selectable.insert(index.data().toString(), shown->flags(index).testFlag(Qt::ItemIsSelectable));
    }
    EXPECT_EQ(selectable, (QMap<QString, bool>{{"Other", false}, {"Tesk! Notes", true}}));

    // Another folder typed in is refused; the sync folder is taken.
    auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
    name->setText(apps + "/Other");
    static_cast<QDialog*>(panel)->accept();
    // The flags do not cover typed names, so accepting checks the path once more. On refusal the
    // dialog stays open and the documents folder remains as it was.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(controller->documentsFolderPath(), docsFolder());
    name->setText(apps + "/Tesk! Notes");
    static_cast<QDialog*>(panel)->accept();
    clock->runPending();
    EXPECT_EQ(controller->documentsFolderPath(), apps + "/Tesk! Notes");
    pane.migrationWindow()->close();
}

// Twenty notes move into a folder that already holds one of the same name. Two things could be
// lost on the way: the text of the note already there, and an edit that has not been saved yet.
TEST_F(PanesTest, MovingIntoTheSyncFolderBringsEveryNoteAndReplacesNone) {
    for (int n = 1; n <= 20; ++n)
        ASSERT_TRUE(writeFile(docPath(QStringLiteral("n%1.rtf").arg(n, 2, 10, QChar('0'))),
                              noteRtf(QStringLiteral("note %1").arg(n))));
    const QString sync = xdg_->root() + "/Dropbox/Apps/Tesk! Notes";
    // Has the same file name as note 5 but another text, so the move meets a name that is taken.
    ASSERT_TRUE(writeFile(sync + "/n05.rtf", noteRtf("made on the phone")));
    startEdge();
    // This text exists just in the open editor. It must arrive in the new folder, so moving the
    // file as it stands on disk is not enough.
    recorder(document("n07.rtf"))->openTextView("note 7, edited and not yet saved");
    PreferenceNotesViewController pane;

    // A folder inside the sync folder passes isWithinSyncFolder, but a move needs the sync folder
    // itself, so this call leaves everything in place.
    pane.dropboxFolderChosen(sync + "/Old"); // inside it, but not the folder itself
    clock->runPending();
    EXPECT_EQ(controller->documentsFolderPath(), docsFolder());

    pane.dropboxFolderChosen(sync);
    clock->runPending();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    EXPECT_EQ(controller->documentsFolderPath(), sync);
    EXPECT_EQ(pane.documentsFolderPathField()->text(), sync);
    EXPECT_TRUE(entries(docsFolder()).isEmpty());
    const QStringList arrived = entries(sync);
    // Twenty moved notes and the one already there make 21, so the moved n05 must have received
    // another name.
    EXPECT_EQ(arrived.size(), 21);
    // The texts are gathered and searched without regard to file names, because the test does not
    // fix which new name the moved n05 gets.
    QStringList texts;
    for (const QString& name : arrived) texts << readNote(sync + "/" + name).text;
    EXPECT_TRUE(texts.contains("made on the phone"));
    EXPECT_EQ(readNote(sync + "/n05.rtf").text, "made on the phone") << "a note already there is not replaced";
    for (int n = 1; n <= 20; ++n) {
        const QString text = n == 7 ? "note 7, edited and not yet saved" : QStringLiteral("note %1").arg(n);
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    }
    // The controller has loaded the new folder in full: as many documents as there are files.
    EXPECT_EQ(controller->kxDocuments().size(), 21);

    // The folder in use once more: nothing moves.
    pane.setDropboxPathTo(sync);
    clock->runPending();
    // A second move into the same folder must not rename or copy anything, so the names are the
    // same as before.
    EXPECT_EQ(entries(sync), arrived);
}

// The target lies inside the folder to be emptied, so the move would have to put the target into
// itself and fails. Afterwards the state must be as before: old folder in use, notes at home and
// the user told.
TEST_F(PanesTest, AMoveThatFailsLeavesEveryNoteAndShowsTheFolderStillInUse) {
    ASSERT_TRUE(writeFile(docPath("a.rtf"), noteRtf("a")));
    ASSERT_TRUE(writeFile(docPath("b.rtf"), noteRtf("b")));
    startEdge();
    PreferenceNotesViewController pane;
    // A sync folder inside the documents folder cannot take the folder itself.
    const QString inside = docPath("Tesk! Notes");
    pane.dropboxFolderChosen(inside);
    clock->runPending();
    EXPECT_FALSE(alerts.isEmpty());
    EXPECT_EQ(controller->documentsFolderPath(), docsFolder());
    // The field must show the folder really in use and not the one that was asked for.
    EXPECT_EQ(pane.documentsFolderPathField()->text(), docsFolder());
    // The target folder was created for the attempt and remains, but it is empty: no note may be
    // left behind in it.
    EXPECT_EQ(entries(docsFolder()), (QStringList{"Tesk! Notes", "a.rtf", "b.rtf"}));
    EXPECT_TRUE(entries(inside).isEmpty());
}

// ---------------------------------------------------------------- folder-popup pane

TEST_F(PanesTest, FolderPopupPaneControlsWriteTheirKeysAndTheProgramFollows) {
    ASSERT_TRUE(writeFile(DefaultFolderDocumentsFolderPath() + "/open.kxqvr", "{}"));
    ASSERT_TRUE(writeFile(DefaultFolderDocumentsFolderPath() + "/closed.kxqvr", "{}"));
    ASSERT_TRUE(writeFile(docPath("note.rtf"), noteRtf("n")));
    startEdge();
    document("open.kxqvr")->model()->setExpanded(true);
    // The note is expanded as well, so the checks below show that being expanded is not enough: a
    // grid refresh goes to expanded folder popups alone.
    document("note.rtf")->model()->setExpanded(true);
    // 300 lies within the range the settings table allows for this key, so the slider can show the
    // stored number unchanged.
    settings::store().setInteger(300, Settings::QVRIconSize);
    PreferenceQVRViewController pane;
    EXPECT_EQ(pane.iconSizeSlider()->value(), 300) << "shown as stored; the grid clamps";
    for (const char* picture : {"images/IconSpacingSmall", "images/IconSpacingLarge"})
        EXPECT_FALSE(QImage(platform::pathForResource(picture, "png")).isNull()) << picture;

    // clang-format off
    const struct {
        const char* control;
        int value;
        qint64 stored;
    } sliders[] = {{Settings::QVRIconSize, 100, 100}, {Settings::QVRIconSpacing, 30, 30}, {Settings::QVRListSize, 40, 40}};
    // clang-format on
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.control);
        forgetEffects();
        pane.findChild<QSlider*>(s.control)->setValue(s.value);
        // These sliders store their position as it is, without the scaling used by the sliders for
        // speed and tab size.
        EXPECT_EQ(settings::store().integerForKey(s.control), s.stored);
        const QStringList seen = effects();
        EXPECT_TRUE(seen.contains("open.kxqvr:updateCollectionView"));
        // A collapsed popup has no grid on show and is left alone.
        EXPECT_FALSE(seen.contains("closed.kxqvr:updateCollectionView"));
        EXPECT_FALSE(seen.contains("note.rtf:updateCollectionView"));
    }

    const struct {
        const char* control;
        const char* effect;
    } boxes[] = {{Settings::KXMiniQVR, "toggleMiniTheme 1"},
                 {Settings::KXIncludeRevealInFinder, ""},
                 {Settings::KXOpenFolderAliasInFinder, ""}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.control);
        forgetEffects();
        pane.findChild<QCheckBox*>(b.control)->click();
        EXPECT_TRUE(settings::store().boolForKey(b.control));
        // An empty text means that the setting has no hook to call; its stored value is then the
        // whole check.
        if (*b.effect) EXPECT_TRUE(hooks->calls.contains(b.effect));
    }
}

TEST_F(PanesTest, EditOpensTheAccessibleFoldersWindow) {
    // The real class is given for both arguments: the test uses a working window controller of its
    // own, limited to this scope, and not a recorder.
    platform::ScopedFake<KXAliasSolverWindowController, KXAliasSolverWindowController> solver;
    PreferenceQVRViewController pane;
    pane.findChild<QPushButton*>("openAliasSolver")->click();
    ASSERT_NE(solver->window(), nullptr);
    EXPECT_TRUE(solver->window()->isVisible());
    solver->window()->close();
}

// Ordinary file dialogs accept either files or a folder. This one has to take both, so the same
// steps are run once with each.
TEST_F(PanesTest, TheAccessibleFoldersDialogTakesAFolderAsWellAsFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Projects"));
    ASSERT_TRUE(writeFile(dir.path() + "/plan.txt", "plan"));
    const struct { const char* pick; } cases[] = {{"Projects"}, {"plan.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        FileOrFolderDialog dialog(nullptr, "Select");
        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The spy is connected before the directory is set, because loading begins there and its
        // signal could otherwise be missed.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog.setDirectory(dir.path());
        // Waits just when the two entries are not listed yet. Once the folder is loaded no further
        // signal need come, and waiting for one would run into the time limit.
        if (model->rowCount(model->index(dir.path())) < 2) ASSERT_TRUE(loaded.wait(5000));
        dialog.selectFile(c.pick);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenPaths(), QStringList{dir.path() + "/" + c.pick});
    }
}

// ---------------------------------------------------------------- key bindings

TEST_F(PanesTest, TheRecorderAcceptsOnlyCombinationsWithCtrlAltOrSuper) {
    hooks->positions.insert(24, 12); // an X key code whose position is Q
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier, super = Qt::MetaModifier,
                                shift = Qt::ShiftModifier;
    // clang-format off
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        // The X key code of the pressed key. The rows with 0 are judged by the key's symbol, as
        // the fake hooks know a position for code 24 alone.
        int x11;
        bool accepted;
        // The character without Shift: Ctrl+Shift+1 arrives as an exclamation mark but is recorded
        // as "1". Function and arrow keys have none and leave the text empty.
        const char* characters;
        qint64 keyCode;
        // The modifiers added up as bits: Ctrl 0x100000, Alt 0x80000, Super 0x40000 and Shift
        // 0x20000. Ctrl with Alt thus gives 0x180000, and Ctrl with Shift 0x120000.
        qint64 flags;
    } cases[] = {
        {Qt::Key_T, ctrl | alt, 0, true, "t", 17, 0x180000},
        {Qt::Key_N, super, 0, true, "n", 45, 0x40000},
        {Qt::Key_I, ctrl | shift, 0, true, "i", 34, 0x120000},
        {Qt::Key_Exclam, ctrl | shift, 0, true, "1", 18, 0x120000},
        {Qt::Key_F5, alt, 0, true, "", 96, 0x80000},
        {Qt::Key_Up, ctrl, 0, true, "", 126, 0x100000},
        {Qt::Key_A, ctrl, 24, true, "q", 12, 0x100000}, // the key's position wins over its symbol
        {Qt::Key_T, {}, 0, false, "", 0, 0},
        {Qt::Key_T, shift, 0, false, "", 0, 0},
        {Qt::Key_F5, shift, 0, false, "", 0, 0},
        {Qt::Key_Control, ctrl, 0, false, "", 0, 0},
        {Qt::Key_unknown, ctrl, 0, false, "", 0, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
        const std::optional<QVariantMap> recorded = ShortcutRecorder::shortcutForKey(c.key, c.mods, c.x11);
        ASSERT_EQ(recorded.has_value(), c.accepted);
        // A refused combination has no map to look into; its last three columns are fillers.
        if (!recorded) continue;
        // QVariantMap keeps its keys sorted, so the list can be compared in a fixed order. It also
        // shows that nothing beyond these three is stored.
        EXPECT_EQ(recorded->keys(), (QStringList{"characters", "keyCode", "modifierFlags"}));
        EXPECT_EQ(recorded->value("characters").toString(), c.characters);
        EXPECT_EQ(recorded->value("keyCode").toLongLong(), c.keyCode);
        EXPECT_EQ(recorded->value("modifierFlags").toLongLong(), c.flags);
    }
}

TEST_F(PanesTest, KeyBindingPaneStoresRecordedShortcutsAndRemovesClearedOnes) {
    QVariantMap bring{{"characters", "b"}, {"keyCode", 11}, {"modifierFlags", 0x180000}};
    // Stored before the pane is built, to show that the first recorder starts with it, while the
    // third has no value.
    settings::store().setObject(bring, Settings::shortcutKey(1));
    PreferenceKeyBindingViewController pane;
    pane.show();
    EXPECT_EQ(pane.shortcutControl(1)->value(), bring);
    EXPECT_FALSE(pane.shortcutControl(3)->value().has_value());

    ShortcutRecorder* find = pane.shortcutControl(3);
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_TRUE(find->isRecording());
    // A refused key neither stores anything nor ends the recording, so the user can simply try
    // again.
    QTest::keyClick(find, Qt::Key_G); // refused: no Ctrl, Alt or Super
    EXPECT_FALSE(settings::store().hasKey(Settings::shortcutKey(3)));
    EXPECT_TRUE(find->isRecording());
    QTest::keyClick(find, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    const QVariantMap expected{{"characters", "f"}, {"keyCode", 3}, {"modifierFlags", 0x180000}};
    EXPECT_EQ(settings::store().objectForKey(Settings::shortcutKey(3)).toMap(), expected);
    // Exactly one call: neither building the pane nor the refused key made the program read its
    // shortcuts again.
    EXPECT_EQ(hooks->calls, QStringList{"updateGlobalShortcut"});

    // Cleared: the key is gone and the shortcuts are read again.
    hooks->calls.clear();
    QTest::keyClick(find, Qt::Key_Backspace);
    EXPECT_FALSE(settings::store().hasKey(Settings::shortcutKey(3)));
    EXPECT_EQ(hooks->calls, QStringList{"updateGlobalShortcut"});
    // Clearing one recorder removes its own key and leaves the other shortcuts alone.
    EXPECT_TRUE(settings::store().hasKey(Settings::shortcutKey(1)));

    // The position in the list is itself the stored number, so reordering the entries would change
    // the meaning of values already saved.
    pane.newNoteAnchorPopUp()->setCurrentIndex(2);
    EXPECT_EQ(settings::store().integerForKey(Settings::KXDefaultNewNoteAnchor), 2);
    EXPECT_EQ(pane.newNoteAnchorPopUp()->itemText(0), tr_("Bottom"));
}

// ---------------------------------------------------------------- information

TEST_F(PanesTest, InformationPaneShowsTheCreditsAndTheApplicationsFacts) {
    PreferenceInfoViewController pane;
    const QString credits = pane.infoTextView()->toPlainText();
    EXPECT_TRUE(credits.startsWith("Quiver")) << credits.toStdString();
    EXPECT_TRUE(credits.contains("Thanks"));
    // Built without arguments like the one in the shipped-application test, so the labels are
    // compared with the facts themselves and not with fixed texts that change from release to
    // release.
    const BVManager facts;
    EXPECT_EQ(pane.appNameLabel()->text(), facts.displayName());
    EXPECT_EQ(pane.appVersionLabel()->text(), facts.versionString());
    EXPECT_TRUE(pane.appVersionLabel()->text().startsWith("Version "));
    EXPECT_EQ(pane.appCopyrightLabel()->text(), facts.copyrightString());

    QTemporaryDir empty;
    // Given a folder without a credits file, the pane is still built and its text stays empty.
    PreferenceInfoViewController without(nullptr, empty.path());
    EXPECT_TRUE(without.infoTextView()->toPlainText().isEmpty());
}

} // namespace
