/*
 * Drives the folder popup's window controller over real folders on disk, with a test clock in
 * place of real time and folder events that are mostly injected by hand. The fixture's make()
 * builds a document over folder_ and a controller on it; the tests then read the outcome from the
 * model, the root screen of the navigation stack, the icon cache and the counts of saves and
 * listings. A reported change is handled once the clock has advanced by the watch's latency, so
 * report() followed by advance(3.0) is the recurring pair. Saving goes through a counting fake,
 * and one plain test checks the size of the poof cloud.
 */
#include "FolderTestSupport.h"
#include "fixtures/notes/NoteServiceFakes.h"
#include "RecordingFileManager.h"

#include "folderpopup/KXFolderWindowController.h"
#include "docked/PoofEffect.h"
#include "folderpopup/QVRPreviewPanel.h"
#include "windowstate/Bookmark.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "themes/Theme.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>

using namespace folder_test;

// Holds one controller at a time, while the documents pile up in the base's documents_. A test
// that calls make() twice therefore has two documents, and folderModel() speaks for the newer one.
class FolderControllerTest : public FolderTest {
protected:
    // The controller has to go first: it works with the documents, the watch events and the clock
    // that the base fixture provides and may take down.
    void TearDown() override {
        controller_.reset();
        FolderTest::TearDown();
    }
    // The returned pointer is owned by controller_ and is valid until the next make() or reset. An
    // empty sortKey counts as sorting by modification date, which the menu test relies on.
    KXFolderWindowController* make(bool expanded, const QString& sortKey = kFolderSortName) {
        KXDocument* document = makeDocument(folder_, sortKey, true, expanded);
        if (expanded) {
            // An open folder's header position is derived from the origin of the expanded header.
            // It is set before the controller is created, so the controller finds it in place from
            // the start.
            DataModel* m = document->model();
            m->setHeaderPosition(m->headerPositionFromHeaderOrigin(m->expandedHeaderOrigin()));
        }
        controller_ = KXWindowController::create<KXFolderWindowController>(document);
        return controller_.get();
    }
    // The front of the stack is the folder's own screen, however many sub-folders are pushed above
    // it. Null means no navigation controller, an empty stack or a first screen of another type,
    // so tests assert on it before they use it.
    QVRViewController* rootScreen() const {
        QVRNavigationController* navigation = controller_->navigationController();
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return dynamic_cast<QVRViewController*>(navigation->viewControllers().front().get());
    }
    // The titles of the menu's checked items, and of its disabled ones.
    static QStringList marked(QMenu* menu) {
        QStringList out;
        // Titles come out in menu order, so comparing the list also fixes the order of the marked
        // groups. Trimming drops any padding around a title.
        for (QAction* a : menu->actions())
            if (a->isChecked()) out << a->text().trimmed();
        return out;
    }

    // Needs an earlier make(), since back() on an empty list is undefined.
    DataModel* folderModel() const { return documents_.back()->model(); }

    int saves_ = 0;
    // Takes the saver's place for as long as the fixture lives. Clearing the dirty flag leaves the
    // model as a document with nothing left to save, and the count lets tests tell how many saves
    // an action caused.
    platform::ScopedFake<DocumentSaver, note_fakes::SavingDocuments> saver_{[this](KXDocument* d) {
        ++saves_;
        d->model()->setDirty(false);
    }};
    // Declared after saver_, so that even without the reset in TearDown() it would be destroyed
    // while the fake saver is still in place.
    std::unique_ptr<KXFolderWindowController> controller_;
};

TEST_F(FolderControllerTest, AnOpenFolderShowsItsFilesInTheGrid) {
    for (const char* name : {"one.txt", "two.txt", "three.png"}) makeFile(QString::fromLatin1(name));
    KXFolderWindowController* controller = make(true);
    ASSERT_NE(controller->contentWindow(), nullptr);
    ASSERT_NE(rootScreen(), nullptr);
    EXPECT_EQ(rootScreen()->images().size(), 3);
    EXPECT_EQ(rootScreen()->collectionView()->numberOfCells(), 3u);
    EXPECT_EQ(controller->contentsOfDirectory()->size(), 3);
    EXPECT_EQ(controller->iconCache()->countLimit(), 500);
    EXPECT_FALSE(controller->animationWindowHasShadow());
    EXPECT_EQ(controller->popoverAppearance(), 1);
    ASSERT_NE(controller->watcher(), nullptr);
    // The advance(3.0) calls in the other tests depend on this latency; with a longer one their
    // batches would still be pending when checked.
    EXPECT_EQ(controller->watcher()->latency(), 3.0);

    // The hover preview lists the folder with a screen of its own that
    // fills no shared icon cache.
    finishIconLoads();
    // Icon loads are finished before the cache is cleared, because one still running could put its
    // icon back afterwards and be mistaken for the preview's doing.
    controller->iconCache()->clear();
    const std::unique_ptr<QWidget> preview = controller->viewControllerInPopover();
    ASSERT_NE(preview, nullptr);
    const auto* grid = preview->findChild<QVRCollectionView*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->numberOfCells(), 3u);
    // The preview's own loads must finish before the count is read. Otherwise the cache would be
    // empty merely because nothing had arrived yet.
    finishIconLoads();
    EXPECT_EQ(controller->iconCache()->count(), 0);
}

TEST_F(FolderControllerTest, TheFolderMovedWhileShownIsFollowed) {
    makeFile(QStringLiteral("a.txt"));
    KXFolderWindowController* controller = make(true);
    ASSERT_NE(rootScreen(), nullptr);
    // Taken after make(), so saves made while the controller was being set up do not count as the
    // reaction to the move.
    const int savesBefore = saves_;

    const QString moved = scratch(QStringLiteral("Renamed Folder"));
    ASSERT_TRUE(QDir().rename(folder_, moved));
    // Created only at the new place, so the two images expected below can come only from a listing
    // of the moved folder.
    makeFile(QStringLiteral("b.txt"), "x", 0, moved);
    // The event carries the old path, where nothing stands any more. The new location has to come
    // from resolving the document's record.
    ASSERT_TRUE(folderEvents_->report(controller->watcher(), folder_)); // the folder itself changed
    clock_.get().advance(3.0);

    DataModel* m = folderModel();
    EXPECT_EQ(m->folderURL().toLocalFile(), moved);
    EXPECT_EQ(m->theme()->title(), QStringLiteral("Renamed Folder"));
    EXPECT_GT(saves_, savesBefore);
    ASSERT_NE(rootScreen(), nullptr);
    EXPECT_EQ(rootScreen()->folderPath(), moved);
    EXPECT_EQ(rootScreen()->images().size(), 2);
    // The watch must be aimed at the new path as well, or later changes in the moved folder would
    // go unheard.
    EXPECT_EQ(controller->watcher()->folder(), moved);
    EXPECT_EQ(controller->lastFolderPath(), moved);

    // Deleted: nothing changes.
    ASSERT_TRUE(QDir(moved).removeRecursively());
    const int savesAfterMove = saves_;
    // Called directly, without the watch and its latency, so the handler has run by the time of
    // the checks. With no folder left to resolve to, title, save count and shown path keep their
    // last values.
    controller->fileModifiedAtPath(moved);
    EXPECT_EQ(m->theme()->title(), QStringLiteral("Renamed Folder"));
    EXPECT_EQ(saves_, savesAfterMove);
    EXPECT_EQ(rootScreen()->folderPath(), moved);
}

TEST_F(FolderControllerTest, ABatchOfChangesInsideTheFolderIsListedOnce) {
    KXFolderWindowController* controller = make(false);
    // Another folder now stands at the record's path: the record is stale,
    // and every resolve of it on the way to a listing says so.
    ASSERT_TRUE(QDir().rename(folder_, scratch(QStringLiteral("Old Folder"))));
    ASSERT_TRUE(QDir().mkpath(folder_));
    QStringList changed;
    for (int i = 0; i < 40; ++i) changed << makeFile(QStringLiteral("file %1.txt").arg(i));
    // Capturing starts after the rename, so lines logged while the controller was set up are not
    // counted.
    platform::LogCapture log;
    // The counter runs on from earlier listings, such as those of make(), so only the difference
    // says anything about the batch.
    const quint64 listingsBefore = folderListingCount();
    // The clock stands still during all 40 reports, so they fall into one latency window and are
    // delivered together by the single advance below.
    for (const QString& path : changed) ASSERT_TRUE(folderEvents_->report(controller->watcher(), path));
    clock_.get().advance(3.0);
    EXPECT_EQ(controller->contentsOfDirectory()->size(), 40);
    EXPECT_EQ(folderListingCount() - listingsBefore, 1u) << "one listing for the whole batch";
    // The record was resolved once before the batch and is not again while
    // a folder stands at its path.
    EXPECT_LE(log.lines().count(QStringLiteral("** stale **")), 1);
}

// A change the closed folder's watch has not delivered yet when the popup
// opens reaches the open grid once it is: the grid's own watch began after
// the change and never hears of it.
TEST_F(FolderControllerTest, AChangePendingWhenThePopupOpensReachesTheOpenGrid) {
    makeFile(QStringLiteral("a.txt"));
    KXFolderWindowController* controller = make(false);
    // The clock is not advanced after this report, so the change is still waiting when expand()
    // runs.
    ASSERT_TRUE(folderEvents_->report(controller->watcher(), makeFile(QStringLiteral("b.txt"))));
    controller->expand(nullptr);
    // One second is short of the latency of three, so the batch is still waiting when the root
    // screen is looked up. The next advance brings the clock to 4.0 and past the due time.
    clock_.get().advance(1.0);
    ASSERT_NE(rootScreen(), nullptr);
    clock_.get().advance(3.0);
    EXPECT_EQ(controller->contentsOfDirectory()->size(), 2);
    EXPECT_EQ(rootScreen()->images().size(), 2);
    EXPECT_EQ(rootScreen()->collectionView()->numberOfCells(), 2u);
}

// Unlike the tests that call report(), this one lets the platform's own notification arrive, so it
// needs the real event loop as well as the test clock.
TEST_F(FolderControllerTest, AMoveReportedByTheFileSystemIsFollowed) {
    make(false);
    const QString moved = scratch(QStringLiteral("Moved By Hand"));
    ASSERT_TRUE(QDir().rename(folder_, moved));
    // The watch reads its events from the event loop; the batch then waits
    // out its latency on the test clock.
    QElapsedTimer waited;
    waited.start();
    // Each pass gives real events up to 20 ms to come in and then advances the test clock by a
    // full latency. The limit of 5 seconds is real time: if no event arrives, the checks below
    // fail instead of the test hanging.
    while (folderModel()->folderURL().toLocalFile() != moved && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        clock_.get().advance(3.0);
    }
    EXPECT_EQ(folderModel()->folderURL().toLocalFile(), moved);
    EXPECT_EQ(folderModel()->theme()->title(), QStringLiteral("Moved By Hand"));
}

TEST_F(FolderControllerTest, TheMenuMarksTheSettingsAndSortingSavesAndResorts) {
    // b.txt is 100 seconds older than a.txt. Ascending by date and descending by name both put
    // b.txt first, so a.txt leads below only if the sort key and the direction have both taken
    // effect, not just one of them.
    makeFile(QStringLiteral("b.txt"), "x", 1700000100);
    makeFile(QStringLiteral("a.txt"), "x", 1700000200);
    KXFolderWindowController* controller = make(true, QString());
    DataModel* m = folderModel();
    // Set on the model after the controller exists, so the menu has to take its marks from the
    // model and not from what the controller saw at creation.
    m->setAscending(false);
    QMenu* menu = controller->contextualMenu();
    EXPECT_EQ(marked(menu), (QStringList{"Modification Date", "Descending", "View Style Grid"}));
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Close"));

    const int before = saves_;
    controller->sortByName();
    controller->sortInAscending();
    EXPECT_EQ(m->sortKey(), kFolderSortName);
    EXPECT_TRUE(m->ascending());
    // Two calls, two saves: each sort command writes the document once.
    EXPECT_EQ(saves_, before + 2);
    EXPECT_EQ(rootScreen()->images().first()->name, QStringLiteral("a.txt"));
    EXPECT_EQ(marked(controller->contextualMenu()), (QStringList{"Name", "Ascending", "View Style Grid"}));

    controller->folderStackList();
    EXPECT_EQ(m->folderStackType(), 1);
    // Type 1 is the list style. It must reach the grid already on screen, whose rows then take the
    // fixed list height.
    EXPECT_TRUE(rootScreen()->collectionView()->listMode());
    EXPECT_EQ(rootScreen()->collectionView()->cellSize().height(), QVRCollectionView::kListRowHeight);
}

TEST_F(FolderControllerTest, AnUnresolvableFolderStartsTheMenuWithTheNotice) {
    KXFolderWindowController* controller = make(false);
    // The record is replaced after the controller was made, so a path resolved earlier must not be
    // used for the menu.
    folderModel()->setBookmarkData("not a bookmark");
    QMenu* menu = controller->contextualMenu();
    // Asserted because the lines below index entries 0 to 2, which a shorter menu would not have.
    ASSERT_GE(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("This item no longer exists on this computer"));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    EXPECT_EQ(menu->actions().at(2)->text(), QStringLiteral("Close"));
}

// A record that still names a deleted folder: the folder is gone as much as
// one whose record no longer resolves.
TEST_F(FolderControllerTest, ADeletedFolderShowsAsGone) {
    makeFile(QStringLiteral("a.txt"));
    KXFolderWindowController* controller = make(false);
    ASSERT_TRUE(QDir(folder_).removeRecursively());
    QMenu* menu = controller->contextualMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("This item no longer exists on this computer"));
    // Opened, the popup says so in place of an empty grid.
    controller_.reset();
    make(true);
    ASSERT_NE(rootScreen(), nullptr);
    EXPECT_TRUE(rootScreen()->folderPath().isEmpty());
    // isVisibleTo() asks whether the notice would show if the screen's view did, so the answer
    // does not depend on the window being on screen.
    EXPECT_TRUE(rootScreen()->missingFolderText()->isVisibleTo(rootScreen()->view()));
    EXPECT_NE(rootScreen()->missingFolderText()->text(),
              QStringLiteral("This item no longer exists on this Mac Description")); // the table's text, not its key
}

TEST_F(FolderControllerTest, ABurstOfRelayoutsFlushesTheIconCacheOnceAfterTheLast) {
    makeFile(QStringLiteral("a.txt"));
    KXFolderWindowController* controller = make(true);
    // The relayouts fall at 0, 0.5 and 1.0 seconds, and the loop ends at 1.5 with all three images
    // still cached. Had the first call's flush run one second after it, images would be gone by
    // now. Each call puts the flush off again, and at 2.0, one second after the last, the cache is
    // empty.
    for (int i = 0; i < 3; ++i) {
        controller->iconCache()->insert(QStringLiteral("/x%1").arg(i), QImage(1, 1, QImage::Format_ARGB32));
        controller->updateCollectionView();
        clock_.get().advance(0.5);
    }
    EXPECT_EQ(controller->iconCache()->count(), 3);
    clock_.get().advance(0.5);
    EXPECT_EQ(controller->iconCache()->count(), 0);
    controller->iconCache()->insert(QStringLiteral("/y"), QImage(1, 1, QImage::Format_ARGB32));
    clock_.get().advance(5);
    EXPECT_EQ(controller->iconCache()->count(), 1); // no timer stays pending
}

TEST_F(FolderControllerTest, ClosingRemovesOnlyARecordInTheRecordsFolderAndNeverTheFolder) {
    makeFile(QStringLiteral("keep.txt"));
    struct Case {
        const char* what;
        QString recordFolder;
        bool removed;
    };
    const QList<Case> cases = {{"record in the records folder", platform::folderRecordsFolder(), true},
                               {"record elsewhere", scratch(QStringLiteral("Elsewhere")), false}};
    for (const Case& c : cases) {
        QDir().mkpath(c.recordFolder);
        const QString record = c.recordFolder + QStringLiteral("/Docked Folder.qvr");
        testing_support::writeFile(record, "{}");
        KXFolderWindowController* controller = make(false);
        KXDocument* document = documents_.back().get();
        // The file URL is given after the controller was made, so whether the record may be
        // removed is decided from the document's location at the time of closing.
        document->setFileURL(QUrl::fromLocalFile(record));
        document->setFileType(kFolderDocumentType);
        controller->delete_(nullptr);
        // Checked before the clock moves: the header disappears at once, not when the poof has
        // ended.
        EXPECT_EQ(controller->headerWindow()->alphaValue(), 0.0) << c.what;
        // Closing continues through posted events and timers. Each round delivers what is posted
        // and then advances by one whole poof, so a step queued by an earlier step still gets its
        // turn.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            clock_.get().advance(poof::kDuration);
        }
        EXPECT_EQ(QFile::exists(record), !c.removed) << c.what;
        EXPECT_TRUE(document->isClosed()) << c.what;
        EXPECT_TRUE(QFile::exists(folder_ + QStringLiteral("/keep.txt"))) << c.what;
    }
}

TEST(Poof, TheCloudIsTheShorterSideOfAtLeastOneHundredPoints) {
    struct Case {
        platform::Rect rect;
        double side;
    };
    // The shorter side counts, raised to 100 where it is less: 300 by 400 gives 300, while 500 by
    // 60 gives 60 and so 100. An empty rectangle also gets 100.
    const Case cases[] = {{{0, 0, 40, 20}, 100}, {{0, 0, 300, 400}, 300}, {{0, 0, 500, 60}, 100}, {{}, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(poof::sideForRect(c.rect), c.side) << c.rect.width() << "x" << c.rect.height();
}

// Resolving the record reads the key, checks the signature and looks the
// folder up: done once, and again only when the record changes or the
// folder is gone.
TEST_F(FolderControllerTest, TheFolderPathIsResolvedAgainOnlyWhenTheRecordOrTheFolderChanges) {
    // Counts each call and passes the record on to the real resolution, so the paths the
    // controller sees are genuine.
    struct CountingResolver : BookmarkResolver {
        std::optional<Bookmark::Resolution> resolve(const QByteArray& record) override {
            ++count;
            return Bookmark::resolveSignedRecord(record);
        }
        int count = 0;
    };
    KXFolderWindowController* controller = make(false);
    // Installed after make(), so resolving done during creation is not counted. That is why the
    // limit below is at most 1 and not exactly 1.
    platform::ScopedFake<BookmarkResolver, CountingResolver> resolver;
    // Twenty rounds ask for the path and build a menu that depends on it, yet a single resolve has
    // to serve them all.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(controller->folderPath(), folder_);
        controller->contextualMenu();
    }
    EXPECT_LE(resolver->count, 1);

    const QString other = scratch(QStringLiteral("Other Folder"));
    QDir().mkpath(other);
    folderModel()->setFolderURL(QUrl::fromLocalFile(other));
    // Read after the new URL is set, so only resolves caused by folderPath() count: one for the
    // first call, none for the second.
    const int beforeChange = resolver->count;
    EXPECT_EQ(controller->folderPath(), other);
    EXPECT_EQ(controller->folderPath(), other);
    EXPECT_EQ(resolver->count, beforeChange + 1);

    ASSERT_TRUE(QDir(other).removeRecursively());
    // The record is unchanged here, so the remembered path has to be checked against the disk
    // before it is returned. How often a missing folder is retried is left open, hence the
    // greater-than below.
    EXPECT_TRUE(controller->folderPath().isEmpty());
    EXPECT_GT(resolver->count, beforeChange + 1);
}

// The popup opens on what the folder holds at that moment, not on the last
// listing the watch made.
TEST_F(FolderControllerTest, AFileMadeJustBeforeOpeningShowsAtOnce) {
    makeFile(QStringLiteral("a.txt"));
    KXFolderWindowController* controller = make(false);
    // No event is reported and the clock stays put, so expand() can learn of this file only by
    // listing the folder itself.
    makeFile(QStringLiteral("just made.txt"));
    controller->expand(nullptr);
    ASSERT_NE(rootScreen(), nullptr);
    EXPECT_EQ(rootScreen()->images().size(), 2);
    EXPECT_EQ(rootScreen()->collectionView()->numberOfCells(), 2u);
    // The hover preview, too.
    makeFile(QStringLiteral("later.txt"));
    const std::unique_ptr<QWidget> preview = controller->viewControllerInPopover();
    const auto* grid = preview->findChild<QVRCollectionView*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->numberOfCells(), 3u);
}

// One watch per level on screen: the controller's for the folder itself (the
// root screen merges its listing), one of its own for each pushed sub-folder,
// and one listing per batch of changes.
TEST_F(FolderControllerTest, EachLevelOnScreenFollowsItsChangesWithOneWatchAndOneListing) {
    const QString sub = folder_ + QStringLiteral("/Sub");
    QDir().mkpath(sub);
    const QString inSub = makeFile(QStringLiteral("in sub.txt"), "x", 0, sub);
    KXFolderWindowController* controller = make(true);
    QVRViewController* root = rootScreen();
    ASSERT_NE(root, nullptr);
    // The root screen has no watch of its own because the controller's covers the same folder; a
    // second one would list the folder twice for each batch.
    EXPECT_EQ(root->watcher(), nullptr);

    quint64 listings = folderListingCount();
    ASSERT_TRUE(folderEvents_->report(controller->watcher(), makeFile(QStringLiteral("new.txt"))));
    clock_.get().advance(3.0);
    EXPECT_EQ(root->images().size(), 2);
    EXPECT_EQ(controller->contentsOfDirectory()->size(), 2);
    EXPECT_EQ(folderListingCount() - listings, 1u);

    // The item is found by name because its index depends on the sort order.
    for (quint64 i = 0; i < quint64(root->images().size()); ++i)
        if (root->images().at(qsizetype(i))->name == QStringLiteral("Sub")) root->openItemAtIndex(i);
    auto* pushed = dynamic_cast<QVRViewController*>(controller->navigationController()->topViewController());
    ASSERT_NE(pushed, nullptr);
    ASSERT_EQ(pushed->folderPath(), sub);
    ASSERT_NE(pushed->watcher(), nullptr);
    // Read again because opening the sub-folder may have listed it, which must not count toward
    // the batch that follows.
    listings = folderListingCount();
    // The label and the new file are reported within one latency window, so both changes are
    // covered by one listing.
    setLabel(inSub, 2);
    ASSERT_TRUE(folderEvents_->report(pushed->watcher(), inSub));
    ASSERT_TRUE(folderEvents_->report(pushed->watcher(), makeFile(QStringLiteral("added.txt"), "x", 0, sub)));
    clock_.get().advance(3.0);
    EXPECT_EQ(pushed->images().size(), 2);
    EXPECT_EQ(folderListingCount() - listings, 1u);
    // The label of the item that was there already shows at the next batch
    // that adds nothing.
    ASSERT_TRUE(folderEvents_->report(pushed->watcher(), inSub));
    clock_.get().advance(3.0);
    // Stays false if the item is missing from the list, so a lost item fails the test just as a
    // missing label does.
    bool labelled = false;
    for (const FolderItemPtr& item : pushed->images())
        if (item->path == inSub) labelled = item->color.has_value();
    EXPECT_TRUE(labelled);
}

TEST_F(FolderControllerTest, ThePreviewPanelGoesWhenTheFoldStarts) {
    makeFile(QStringLiteral("a.txt"));
    KXFolderWindowController* controller = make(true);
    QVRPreviewPanel::sharedPreviewPanel()->show();
    controller->collapse(nullptr);
    // Checked with no clock advance after collapse(), so the panel must go as the fold begins, not
    // when it ends.
    EXPECT_FALSE(QVRPreviewPanel::sharedPreviewPanelIsVisible());
}

// The tab menu's reveal and the grid's both ask the file manager to show the
// item selected in its folder.
TEST_F(FolderControllerTest, RevealAsksTheFileManagerToShowTheFolder) {
    testing_support::ScopedRecordingFileManager files;
    KXFolderWindowController* controller = make(false);
    controller->revealInFinder();
    EXPECT_EQ(files->fileManagerCalls, QStringList{"ShowItems " + folder_});
    // Nothing is opened: the folder is selected where it lies and its contents are not shown.
    EXPECT_TRUE(files->opened.isEmpty());
}
