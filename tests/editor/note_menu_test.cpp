// The note's tab menu and what it runs on real files: the menu per case,
// rename, trash, the theme per note, printing to PDF.
#include "EditorTestSupport.h"
#include "FailingFileSystem.h"
#include "RecordingFileManager.h"
#include "notes/NotesTestSupport.h"

#include "docked/KXRenameViewController.h"
#include "docked/Popover.h"
#include "notes/KXTextViewWindowController.h"
#include "notes/NotePrinting.h"
#include "themes/Theme.h"
#include "themes/ThemeCollectionSubMenuItemView.h"
#include "themes/ThemeManager.h"
#include "fixtures/thememodel/ScopedThemeManager.h"
#include "fixtures/thememodel/ThemeFixtures.h"

#include <QTemporaryDir>

#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QTextDocumentFragment>

using namespace notes_test;

namespace {

// Separators become "--", so that comparing two lists also checks where the groups of the menu
// begin and end.
QStringList titlesOf(QMenu* menu) {
    QStringList titles;
    for (QAction* a : menu->actions()) titles.append(a->isSeparator() ? QStringLiteral("--") : a->text());
    return titles;
}

// Looks at the menu's own level only; what sits in a submenu has to be searched through that
// submenu. The first match wins, and a missing title gives null, so a test that uses the result at
// once relies on the item being there.
QAction* itemTitled(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title) return a;
    return nullptr;
}

// Tests start a real note, take its controller and trigger menu actions or the rename panel in
// code, then look at the files on disk. The rename panel sits in one popover shared by the whole
// process, so it must not outlive the test that opened it.
class NoteMenuTest : public NotesTest {
protected:
    void SetUp() override {
        NotesTest::SetUp();
        useNoteWindows();
        settings::store().setFloat(0, QLatin1String(Settings::KXFoldAnimationSpeed));
    }
    void TearDown() override {
        // Closed before the base teardown, while the note that the panel belongs to still exists.
        Popover::shared().close();
        NotesTest::TearDown();
        // Runs last, so that widgets released with deleteLater() during teardown are gone before
        // the next test begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Writes a note with the text, starts, and answers its controller.
    KXTextViewWindowController* startWithNote(const QString& name, const char* text = "text") {
        // The note is left closed. A test that needs a text view has to expand it and settle
        // first.
        testing_support::writeFile(docPath(name), noteRtf(text));
        start();
        return controllerOf(name);
    }
    // Opens the rename panel of the note.
    KXRenameViewController* renamePanel(KXTextViewWindowController* wc) {
        // The panel is asked for only after settling, since unsaved text is written before it
        // opens. The answer is null when no panel came up.
        wc->rename(nullptr);
        settle();
        return wc->renameViewController();
    }
    KXTextViewWindowController* controllerOf(const QString& name) {
        KXDocument* d = document(name);
        return d ? dynamic_cast<KXTextViewWindowController*>(d->windowController()) : nullptr;
    }
    // Repeated so that work queued by one round, such as the step that follows a save, is run by a
    // later one.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            clock->runPending();
            clock->advance(0.2);
            QApplication::processEvents();
        }
    }
    QStringList folderNames() const {
        QStringList names = QDir(docsFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries, QDir::Name);
        return names;
    }
};

} // namespace

TEST_F(NoteMenuTest, TheMenuPerCase) {
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"), "text");
    ASSERT_TRUE(wc);
    // These items follow the head in each case below, whatever the folder, theme or state.
    const QStringList tail{"Open With", "Print…", "--", "Label"};
    struct Case {
        bool inside, textTab, expanded;
        QStringList head;
    } cases[] = {
        {true, false, false, {"Move to Trash", "--", "Show in File Manager", "Expand"}},
        {true, true, false, {"Move to Trash", "--", "Show in File Manager", "Rename…", "Expand"}},
        {false, true, true, {"Close", "--", "Show in File Manager", "Rename…", "Collapse"}},
        {false, false, true, {"Close", "--", "Show in File Manager", "Collapse"}},
    };
    const QString folder = controller->documentsFolderPath();
    for (const Case& c : cases) {
        // Only the controller's idea of its folder changes. The note's file stays where it is and
        // so counts as lying outside.
        controller->setDocumentsFolderPath(c.inside ? folder : QStringLiteral("/elsewhere"));
        wc->setThemeIdentifier(c.textTab ? QStringLiteral("TAB1") : QStringLiteral("BUR1"));
        // The flag is set on the model directly, so the menu can be checked for an expanded note
        // without opening its window.
        wc->model()->setExpanded(c.expanded);
        QMenu* menu = wc->contextualMenu();
        ASSERT_TRUE(menu);
        // Only the beginning is compared, because the theme items after it depend on the installed
        // collections. In the first case, 4 head and 4 tail entries make the first 8 titles.
        EXPECT_EQ(titlesOf(menu).mid(0, c.head.size() + tail.size()), c.head + tail)
            << c.inside << c.textTab << c.expanded;
        EXPECT_EQ(titlesOf(menu).last(), QStringLiteral("Customize Themes…"));
    }
    // State and folder were changed by hand, so both are put back before the teardown works with
    // the note.
    wc->model()->setExpanded(false);
    controller->setDocumentsFolderPath(folder);
}

// The theme part of the menu: the recent characters (when there are any),
// the enabled collections directly up to a limit of 7 (6 when there are
// exactly 8) and the rest under "More Themes…", then "Customize Themes…",
// which shows the theme manager window; a pick in a grid gives the note its
// character.
TEST_F(NoteMenuTest, TheThemeItemsPerNumberOfCollections) {
    // Counts the calls instead of showing a window, so the menu item can be triggered without
    // anything appearing.
    class RecordingWindow : public ThemeManagerWindow {
    public:
        void showWindow() override { ++shown; }
        int shown = 0;
    };
    platform::ScopedFake<ThemeManagerWindow, RecordingWindow> window;
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"), "text");
    ASSERT_TRUE(wc);
    struct Case {
        int collections;
        int direct, more;
    } cases[] = {{7, 7, 0}, {8, 6, 2}, {9, 7, 2}, {10, 7, 3}};
    // With 8 collections, 7 shown directly would leave a submenu with a single entry, so 6 are
    // shown and 2 moved. With 9 the limit is 7 again, which also leaves 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collections);
        QTemporaryDir folders;
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        for (int i = 0; i < c.collections; ++i) {
            const QString name = QStringLiteral("C%1").arg(i);
            // Each collection gets one character, named after it: C1 holds C1X. Cell 0 of a grid
            // is therefore known without asking the registry.
            const QString folder = thememodel_fixtures::writeCollection(
                folders.filePath("custom"), name + ".notesthemebundle", name.toLower(),
                {thememodel_fixtures::character(name + "X", {{"imageBottom", "pic"}, {"imageSample", "pic"}})},
                {{"pic", icon}});
            ASSERT_FALSE(folder.isEmpty());
        }
        // Declared after the temporary folder, so it is destroyed first and the folder outlives
        // the manager that reads from it. Nothing is written to the builtin folder, so just the
        // collections of this round are counted.
        ScopedThemeManager themes(folders.filePath("builtin"), folders.filePath("custom"));
        ThemeManager* registry = ThemeManager::sharedManager();
        ASSERT_EQ(registry->allCharacterThemes().size(), c.collections);
        QStringList titles = titlesOf(wc->contextualMenu());
        EXPECT_FALSE(titles.contains(QStringLiteral("Collection"))) << "no recents yet";
        // The comparison begins at C0, which leaves out the fixed items checked in the test
        // before.
        const int start = int(titles.indexOf(QStringLiteral("C0")));
        ASSERT_GE(start, 0) << titles.join("|").toStdString();
        QStringList expected;
        for (int i = 0; i < c.direct; ++i) expected << QStringLiteral("C%1").arg(i);
        if (c.more) expected << QStringLiteral("More Themes…");
        expected << "--" << QStringLiteral("Customize Themes…");
        EXPECT_EQ(titles.mid(start), expected);
        // The menu is asked for anew before it is searched; the one behind the earlier titles was
        // only read.
        QMenu* menu = wc->contextualMenu();
        if (c.more) {
            QAction* more = itemTitled(menu, QStringLiteral("More Themes…"));
            ASSERT_TRUE(more && more->menu());
            EXPECT_EQ(more->menu()->actions().size(), c.more);
        }
        // A pick in a collection's grid gives the note its character, which
        // then heads the recents of the next menu.
        auto* grid = itemTitled(menu, QStringLiteral("C1"))->menu()->findChild<ThemeCollectionSubMenuItemView*>();
        ASSERT_TRUE(grid);
        // Calls the selection handler as a click on the first cell would, so the grid need not be
        // shown.
        grid->collectionViewDidSelectCellAtIndex(grid->collectionView(), 0);
        EXPECT_EQ(wc->themeIdentifier(), QStringLiteral("C1X"));
        titles = titlesOf(wc->contextualMenu());
        EXPECT_TRUE(titles.contains(QStringLiteral("Collection")));
        itemTitled(wc->contextualMenu(), QStringLiteral("Customize Themes…"))->trigger();
        settle();
        EXPECT_EQ(window->shown, 1);
        window->shown = 0;
        // Both the count and the recents outlast a round. Without clearing them, the next round
        // would find a "Collection" heading where it expects none, and the count would go on from
        // 1.
        settings::store().removeObject(QLatin1String(Settings::ThemeManagerRecents));
    }
}

TEST_F(NoteMenuTest, RenameCases) {
    testing_support::writeFile(docPath("Taken.rtf"), noteRtf("other"));
    struct Case {
        QString typed;
        QString file; // the note's file afterwards
        // An empty name or one of line breaks only keeps the old one. Slash and colon become
        // spaces. "Taken" gets the suffix -2 because that file exists, while the note's own name
        // does not count as taken. A leading dot gets a space before it, which keeps the file from
        // being hidden.
        QString title;
    } cases[] = {
        {"Shopping", "Shopping.rtf", "Shopping"},
        {"", "Note.rtf", "Note"},
        {"\n\n", "Note.rtf", "Note"},
        {"a/b:c", "a b c.rtf", "a b c"},
        {"Taken", "Taken-2.rtf", "Taken-2"},
        {"Note", "Note.rtf", "Note"},
        {".hidden", " .hidden.rtf", " .hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each round starts a new controller on a freshly written note, so no case depends on the
        // name left by the one before.
        KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"));
        ASSERT_TRUE(wc);
        // The menu offers "Rename…" only for text tabs, so the note gets that kind of theme first.
        // Settling lets the resulting save finish before the panel opens.
        wc->setThemeIdentifier(QStringLiteral("TAB1"));
        settle();
        KXRenameViewController* panel = renamePanel(wc);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(Popover::shared().isShown());
        // The field starts with the name without its extension. The extension is not for the user
        // to edit and is added again on renaming.
        EXPECT_EQ(panel->field()->text(), QStringLiteral("Note"));
        panel->field()->setText(c.typed);
        panel->rename();
        settle();
        KXDocument* d = wc->document();
        EXPECT_EQ(QFileInfo(d->filePath()).fileName(), c.file);
        EXPECT_TRUE(QFileInfo::exists(docPath(c.file)));
        EXPECT_EQ(wc->model()->theme()->title(), c.title);
        EXPECT_FALSE(Popover::shared().isShown());
        EXPECT_EQ(readNote(docPath("Taken.rtf")).text, QStringLiteral("other")) << "never replaced";
        // The watch sees the move and neither closes nor opens a note.
        outsideChangeSeen();
        QStringList names{c.file, "Taken.rtf"};
        // The sort is needed because the new name may fall on either side: "Note.rtf" comes before
        // "Taken.rtf", but "a b c.rtf" after it, as lower case sorts behind upper case.
        names.sort();
        EXPECT_EQ(documentNames(), names);
        // The controller goes before the files do, so that no open note can react to their removal
        // or write them again. Removing a file that is not there merely answers false, so both
        // possible names can be tried.
        controller.reset();
        clock->runPending();
        QFile::remove(docPath(c.file));
        QFile::remove(docPath("Note.rtf"));
    }
}

// The panel of a note with nothing unsaved leaves its file alone (a save
// would write it afresh, under a new inode and date).
TEST_F(NoteMenuTest, TheRenamePanelOfACleanNoteWritesNothing) {
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"), "text");
    ASSERT_TRUE(wc);
    settle();
    ASSERT_FALSE(wc->model()->isDirty());
    // Identity and date are compared, not the text: a save of unchanged text would leave equal
    // bytes but a different file.
    const platform::ItemIdentity identity = platform::identityOfItem(docPath("Note.rtf"));
    const QDateTime date = platform::Document::modificationDateOfItem(docPath("Note.rtf"));
    ASSERT_TRUE(renamePanel(wc));
    EXPECT_EQ(platform::identityOfItem(docPath("Note.rtf")), identity);
    EXPECT_EQ(platform::Document::modificationDateOfItem(docPath("Note.rtf")), date);
}

TEST_F(NoteMenuTest, ARenameFollowsTheSaveThatSwitchedToAPackage) {
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Pic.rtf"), "text");
    ASSERT_TRUE(wc);
    wc->expand(nullptr);
    settle();
    ASSERT_TRUE(wc->textView());
    QTextCursor end = wc->textView()->textCursor();
    end.movePosition(QTextCursor::End);
    wc->textView()->setTextCursor(end);
    QMimeData picture;
    picture.setImageData(editor_test::solidImage(20, 20));
    // A picture does not fit into a single .rtf file, so the next save has to turn the note into a
    // package.
    ASSERT_TRUE(wc->textView()->readSelectionFromPasteboard(&picture));
    // Opening the panel runs that save. The rename must then start from Pic.rtfd; working from the
    // old path would miss the package.
    ASSERT_TRUE(renamePanel(wc));
    EXPECT_TRUE(QFileInfo(docPath("Pic.rtfd")).isDir()) << "saved first, as a package";
    wc->renameViewController()->field()->setText(QStringLiteral("Album"));
    wc->renameViewController()->rename();
    settle();
    EXPECT_TRUE(QFileInfo(docPath("Album.rtfd")).isDir());
    EXPECT_FALSE(QFileInfo::exists(docPath("Pic.rtfd")));
    // Neither the single file from the start nor the package under its first name may remain, or
    // the note would show up twice.
    EXPECT_FALSE(QFileInfo::exists(docPath("Pic.rtf")));
    EXPECT_EQ(wc->document()->filePath(), docPath("Album.rtfd"));
}

TEST_F(NoteMenuTest, AFailedRenameIsReportedAndKeepsTheTitle) {
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"), "text");
    ASSERT_TRUE(wc);
    // The panel is opened while the file still exists, so that the failure below has a place to be
    // reported.
    ASSERT_TRUE(renamePanel(wc));
    const QString title = wc->model()->theme()->title();
    // Another program took the file away meanwhile.
    const QByteArray bytes = testing_support::readFile(docPath("Note.rtf"));
    QFile::remove(docPath("Note.rtf"));
    // Called directly rather than through the panel, to see the answer: false, with no file made
    // under the new name.
    EXPECT_FALSE(wc->renameTo(QStringLiteral("Elsewhere")));
    EXPECT_FALSE(QFileInfo::exists(docPath("Elsewhere.rtf")));
    // The file is put back under its old name, so the note has its file again when the test ends.
    testing_support::writeFile(docPath("Note.rtf"), bytes);
    EXPECT_TRUE(QFileInfo::exists(docPath("Note.rtf")));
    EXPECT_EQ(wc->model()->theme()->title(), title);
    // The panel stays open with the error, so the user can correct the name or cancel.
    ASSERT_TRUE(wc->renameViewController());
    EXPECT_FALSE(wc->renameViewController()->errorText().isEmpty());
    EXPECT_TRUE(Popover::shared().isShown());
}

TEST_F(NoteMenuTest, CancelAndEscapeCloseTheRenamePanel) {
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"), "text");
    ASSERT_TRUE(wc);
    ASSERT_TRUE(renamePanel(wc));
    wc->renameViewController()->cancel();
    EXPECT_FALSE(Popover::shared().isShown());
    ASSERT_TRUE(renamePanel(wc));
    // The key goes to the text field, where the focus is while typing, and must still reach the
    // panel from there.
    QTest::keyClick(wc->renameViewController()->field(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(Popover::shared().isShown());
    EXPECT_TRUE(QFileInfo::exists(docPath("Note.rtf")));
    // So does a press on another window.
    ASSERT_TRUE(renamePanel(wc));
    QWidget elsewhere;
    elsewhere.resize(50, 50);
    // The press lands on a child widget rather than on the window itself, as most clicks in
    // another window do.
    auto* button = new QWidget(&elsewhere);
    button->resize(20, 20);
    elsewhere.show();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_FALSE(Popover::shared().isShown());
    // The controller also lets go of its panel and does not just hide it, so a later rename starts
    // with a new one.
    EXPECT_EQ(wc->renameViewController(), nullptr);
    // Re-laying the tab closes it too.
    ASSERT_TRUE(renamePanel(wc));
    // The panel is placed at the tab, and a tab laid out again may have moved away from under it.
    wc->updateHeaderWindow();
    EXPECT_FALSE(Popover::shared().isShown());
}

TEST_F(NoteMenuTest, ARightPressOnTheTabShowsTheMenuAndOnAResizeHandleNone) {
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"));
    ASSERT_TRUE(wc);
    MovableView handle;
    handle.setMoveType(MoveTypeResizeRight);
    // A resize handle is no tab: the press must come back without any popup having opened.
    wc->windowDraggingRightMouseDown(&handle);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    MovableView tab;
    wc->windowDraggingRightMouseDown(&tab);
    // The call returns while the menu is still open, so the menu can be found as the active popup.
    // A menu run in its own event loop would block the test here.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(titlesOf(menu).value(0), QStringLiteral("Move to Trash"));
    // An open popup takes mouse and keyboard input, so it is closed before other tests send
    // theirs.
    menu->close();
}

TEST_F(NoteMenuTest, MoveToTrashFromTheMenu) {
    testing_support::writeFile(docPath("Old.rtf"), noteRtf("bye"));
    testing_support::writeFile(docPath("Keep.rtf"), noteRtf("stay"));
    start();
    KXTextViewWindowController* wc = controllerOf("Old.rtf");
    ASSERT_TRUE(wc);
    QMenu* menu = wc->contextualMenu();
    QAction* trash = itemTitled(menu, QStringLiteral("Move to Trash"));
    ASSERT_TRUE(trash);
    trash->trigger();
    settle();
    EXPECT_FALSE(QFileInfo::exists(docPath("Old.rtf")));
    // The trash follows the freedesktop layout: the file itself goes under files, and a .trashinfo
    // entry of the same name under info, which lets a file manager restore it.
    const QString trashFolder = QProcessEnvironment::systemEnvironment().value("XDG_DATA_HOME") + "/Trash";
    EXPECT_TRUE(QFileInfo::exists(trashFolder + "/files/Old.rtf"));
    EXPECT_TRUE(QFileInfo::exists(trashFolder + "/info/Old.rtf.trashinfo"));
    // The watch now looks at the folder without the file. It must not take this for a change that
    // brings the note back, and the other note stays.
    outsideChangeSeen();
    EXPECT_EQ(documentNames(), QStringList{"Keep.rtf"}) << "no tab comes back";
}

TEST_F(NoteMenuTest, ShowInFileManagerAndOpenWithNameTheFile) {
    // Replaces the file manager for this test: calls are kept as text, the method name followed by
    // the path, and no window opens.
    testing_support::ScopedRecordingFileManager files;
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"), "text");
    ASSERT_TRUE(wc);
    // The tray's entry reaches the same menu.
    QMenu* menu = KXDocumentController::contextualMenuForDocument(wc->document());
    ASSERT_TRUE(menu);
    itemTitled(menu, QStringLiteral("Show in File Manager"))->trigger();
    EXPECT_EQ(files->fileManagerCalls, QStringList{"ShowItems " + docPath("Note.rtf")});
    QAction* openWith = itemTitled(menu, QStringLiteral("Open With"));
    ASSERT_TRUE(openWith && openWith->menu());
}

TEST_F(NoteMenuTest, ThemePerNoteReLaysTheTabAndSavesAlsoWhenClosed) {
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"), "text");
    ASSERT_TRUE(wc && !wc->model()->isExpanded());
    wc->setThemeIdentifier(QStringLiteral("TAB2"));
    EXPECT_EQ(wc->themeIdentifier(), QStringLiteral("TAB2"));
    EXPECT_EQ(wc->model()->theme()->title(), QStringLiteral("Note"));
    // A pick for one note also becomes the default character.
    EXPECT_EQ(ThemeManager::sharedManager()->defaultCharacterTheme()->identifier(), QStringLiteral("TAB2"));
    settle();
    EXPECT_FALSE(wc->model()->isDirty()) << "saved";
    // The theme is kept inside the note's own file, so it travels with the note when that is
    // moved.
    EXPECT_TRUE(testing_support::readFile(docPath("Note.rtf")).contains("TAB2"));
}

namespace {

// Prints nothing: keeps what each operation would print.
class RecordingPrintPanel : public NotePrintPanel {
public:
    // Text and title are copied during the call, so the lists do not depend on how long the
    // operation lives. Answering true reports the print as done.
    bool runOperation(NotePrintOperation* operation) override {
        printed.append(operation->printingView().textStorage()->toPlainText());
        titles.append(operation->jobTitle());
        return true;
    }
    QStringList printed;
    QStringList titles;
};

} // namespace

TEST_F(NoteMenuTest, PrintSavesThroughTheOneSavePathThenPrints) {
    platform::ScopedFake<NotePrintPanel, RecordingPrintPanel> panel;
    KXTextViewWindowController* wc = startWithNote(QStringLiteral("Note.rtf"), "text");
    ASSERT_TRUE(wc);
    wc->expand(nullptr);
    settle();
    // The cursor stands at the start of the opened note, which gives "more text".
    QTest::keyClicks(wc->textView(), QStringLiteral("more "));
    QAction* print = itemTitled(wc->contextualMenu(), QStringLiteral("Print…"));
    ASSERT_TRUE(print);
    // The action only starts the save; the panel is run from what follows it. That is why the list
    // is still empty here and filled after settling.
    print->trigger();
    EXPECT_TRUE(panel->printed.isEmpty()) << "the save comes first";
    settle();
    EXPECT_EQ(panel->printed, QStringList{"more text"});
    EXPECT_EQ(panel->titles, QStringList{"Note.rtf"});
    EXPECT_EQ(readNote(docPath("Note.rtf")).text, QStringLiteral("more text"));
    // The watch finds the file as the note holds it: nothing reverts, and
    // no alert.
    outsideChangeSeen();
    EXPECT_EQ(wc->textView()->toPlainText(), QStringLiteral("more text"));
    EXPECT_TRUE(alerts.isEmpty());

    // A note whose save fails prints all the same, and the user hears of
    // the failure as of every failed save.
    testing_support::ScopedFailingFileSystem failing;
    // From here to the end of the test each write fails, so the typed "x" cannot be saved.
    failing->failAt(QStringLiteral("write"));
    QTest::keyClicks(wc->textView(), QStringLiteral("x"));
    itemTitled(wc->contextualMenu(), QStringLiteral("Print…"))->trigger();
    settle();
    // Two in all: the print from before and this one. The text comes from the note, not from the
    // file, so a failed save does not stop the print. The alert list was empty until now, so the
    // one alert belongs to this failure.
    EXPECT_EQ(panel->printed.size(), 2);
    EXPECT_EQ(alerts.size(), 1);
}

// ---------------------------------------------------------------- printing

class NotePrintingTest : public testing_support::IsolatedTest {};

TEST_F(NotePrintingTest, RewrapSizeAndLayoutOnlyWhenSomethingChanged) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("words"));
    NotePrintOperation operation(&text, PrintInfo(), QSizeF(300, 400), QStringLiteral("Note.rtf"));
    PrintingTextView& view = operation.printingView();
    EXPECT_EQ(view.documentSizeInPage(), QSizeF(478, 648));
    // The call does more than answer: it lays the text out again if something changed and says
    // whether it did. The order of these checks is therefore part of the test, and a second call
    // without a change gives false.
    EXPECT_TRUE(view.knowsPageRange());
    EXPECT_EQ(view.frameSize(), QSizeF(300, 400)) << "the window's size without rewrapping";
    EXPECT_FALSE(view.knowsPageRange()) << "nothing changed";
    operation.accessory()->setWrappingToFit(true);
    EXPECT_TRUE(view.knowsPageRange());
    EXPECT_EQ(view.frameSize(), QSizeF(478, 648));
    // The operation's print info is changed in place, as a print dialog would do it. The next call
    // has to notice the new paper size by itself.
    operation.printInfo().paperSize = QSizeF(792, 612);
    EXPECT_TRUE(view.knowsPageRange()) << "another orientation";
    // Four calls, three layouts: the first one, the one after rewrapping and the one for the new
    // paper. The repeated call added none.
    EXPECT_EQ(view.layoutCount(), 3);
}

TEST_F(NotePrintingTest, AccessoryStartsFromTheSettingsAndSummarises) {
    settings::store().setBool(true, QLatin1String(Settings::NumberPagesWhenPrinting));
    PrintInfo info;
    PrintPanelAccessoryController accessory;
    accessory.setShowsWrappingToFit(true);
    // The accessory works on the caller's object through this pointer: the stored setting reaches
    // both the accessory and info.headerAndFooter. The object must live as long as the accessory
    // uses it, so it is declared first.
    accessory.setRepresentedObject(&info);
    EXPECT_TRUE(accessory.pageNumbering());
    EXPECT_TRUE(info.headerAndFooter);
    EXPECT_FALSE(accessory.wrappingToFit());
    // A checkbox reports three states, and the partly checked one has to count as on.
    accessory.changeWrappingToFit(Qt::PartiallyChecked);
    EXPECT_TRUE(accessory.wrappingToFit());
    using Item = QPair<QString, QString>;
    EXPECT_EQ(accessory.localizedSummaryItems(),
              (QList<Item>{{"Header and Footer", "On"}, {"Rewrap to fit page", "On"}}));
    // The setting is taken out again so that it does not carry over into the tests that follow.
    settings::store().removeObject(QLatin1String(Settings::NumberPagesWhenPrinting));
}

TEST_F(NotePrintingTest, ATwoPageNoteWithHeaderAndFooterToPdf) {
    QTextDocument text;
    QStringList lines;
    for (int i = 1; i <= 50; ++i) lines.append(QStringLiteral("Line %1 of the shopping list").arg(i));
    text.setPlainText(lines.join('\n'));
    QFont font = text.defaultFont();
    // The size is fixed because the page count depends on it: 50 lines at 12 points fill more than
    // one Letter page and less than three.
    font.setPointSize(12);
    text.setDefaultFont(font);
    NotePrintOperation operation(&text, PrintInfo(), QSizeF(300, 400), QStringLiteral("Groceries.rtf"));
    operation.accessory()->setPageNumbering(true);
    operation.accessory()->setWrappingToFit(true);
    // The process id in the name keeps test runs at the same time from writing to one file.
    const QString pdf = QDir::temp().filePath(
        QStringLiteral("quiver-print-%1.pdf").arg(QCoreApplication::applicationPid()));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    const int pages = operation.printTo(printer);
    EXPECT_EQ(pages, 2);
    QProcess pdftotext;
    // The -layout option keeps the lines as they stand on the page, and the final dash sends the
    // text to standard output instead of a file.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Without the tool the text cannot be read back, so the rest is skipped; the page count above
    // has been checked by then.
    if (!pdftotext.waitForFinished(20000) || pdftotext.exitCode() != 0) GTEST_SKIP() << "pdftotext is missing";
    const QString out = QString::fromUtf8(pdftotext.readAllStandardOutput());
    if (::testing::Test::HasFailure()) std::cerr << out.toStdString();
    // pdftotext ends each page with a form feed, so two of them mean two pages.
    EXPECT_EQ(out.count(QChar('\f')), 2) << "two pages";
    EXPECT_EQ(out.count(QStringLiteral("Groceries.rtf")), 2) << "the header on each page";
    EXPECT_TRUE(out.contains(QStringLiteral("Page 1 of 2")));
    EXPECT_TRUE(out.contains(QStringLiteral("Page 2 of 2")));
    EXPECT_TRUE(out.contains(QStringLiteral("Line 1 of")));
    EXPECT_TRUE(out.contains(QStringLiteral("Line 50 of")));
    QFile::remove(pdf);
}
