/*
 * Drives the popup's folder screens, and the navigation stack that owns them, over real files in
 * the fixture's folder. A screen turns its folder into sorted items and cells, fills in icons as
 * background loads arrive, and merges later changes once its watcher's latency has passed; opening
 * a sub folder pushes another screen, and going back queues a pop. Delayed work waits until a test
 * moves clock_ or runs its pending steps, and icon results are awaited with finishIconLoads, so
 * the state before and after each step can be checked. RecordingScreen takes the place of real
 * screens where only the order of navigation calls matters.
 */
#include "FolderTestSupport.h"

#include "folderpopup/QVRNavigationController.h"
#include "folderpopup/QVRViewController.h"
#include "platform/Log.h"

#include <QLabel>
#include <QToolButton>

using namespace folder_test;

namespace {

QStringList itemNames(const QVRViewController& screen) {
    QStringList names;
    for (const FolderItemPtr& item : screen.images()) names << item->name;
    return names;
}

// A stand-in screen that records what the navigation controller tells it.
class RecordingScreen : public QVRNavigationControllerViewController {
public:
    // The log is borrowed and must outlive the screen. The optional rectangle is what the screen
    // reports when it is uncovered, as the place to zoom from.
    explicit RecordingScreen(std::vector<std::string>* log, std::string name, std::optional<QRectF> from = {})
        : log_(log), name_(std::move(name)), from_(from), view_(new QWidget) {}
    // The view may have been deleted by a parent widget already. The QPointer is then null and
    // deleting it does nothing, which avoids a double delete.
    ~RecordingScreen() override { delete view_.data(); }
    QWidget* view() override { return view_; }
    QVRNavigationController* navigationController() const override { return controller_; }
    void setNavigationController(QVRNavigationController* c) override {
        controller_ = c;
        log_->push_back(name_ + (c ? " on" : " off"));
    }
    void didAppearByPush() override { log_->push_back(name_ + " pushed"); }
    void willDisappearFromPop() override { log_->push_back(name_ + " leaving"); }
    std::optional<QRectF> didAppearFromPop() override {
        log_->push_back(name_ + " uncovered");
        return from_;
    }
    // Lets a test watch the view after the screen has been moved into the controller: the pointer
    // turns null once the widget is destroyed.
    QPointer<QWidget> viewPointer() const { return view_; }

private:
    std::vector<std::string>* log_;
    std::string name_;
    std::optional<QRectF> from_;
    QPointer<QWidget> view_;
    QVRNavigationController* controller_ = nullptr;
};

} // namespace

class ScreenTest : public FolderTest {
protected:
    // An empty folder argument means the fixture's folder, so this helper cannot build a screen
    // without one. The screen takes the listing and cache as weak pointers; a test that wants the
    // cache to last has to hold it itself.
    std::unique_ptr<QVRViewController> screen(KXDocument* document, const QString& folder = {},
                                              std::shared_ptr<FolderListing> listing = {},
                                              std::shared_ptr<FolderIconCache> cache = {}) {
        return std::make_unique<QVRViewController>(folder.isEmpty() ? folder_ : folder, document, listing, cache);
    }
};

TEST_F(ScreenTest, ItemsAreListedSortedAndEndWithTheRevealItem) {
    // The dates disagree with the alphabet: apple is oldest, cherry next and Banana newest. Name
    // and date orders therefore differ, and the empty key is seen to mean newest first.
    makeFile(QStringLiteral("Banana.txt"), "x", 1700000300);
    makeFile(QStringLiteral("apple.txt"), "x", 1700000100);
    makeFile(QStringLiteral("cherry.png"), "x", 1700000200);
    makeFile(QStringLiteral(".DS_Store"));
    makeFile(QStringLiteral("Icon\r"));

    struct Case {
        QString key;
        bool ascending;
        bool reveal;
        QStringList expected;
    };
    const QString reveal = QStringLiteral("Show in File Manager");
    const QList<Case> cases = {
        {kFolderSortName, true, false, {"apple.txt", "Banana.txt", "cherry.png"}},
        {kFolderSortName, false, true, {"cherry.png", "Banana.txt", "apple.txt", reveal}},
        {QString(), false, false, {"Banana.txt", "cherry.png", "apple.txt"}},
        {kFolderSortModDate, true, true, {"apple.txt", "cherry.png", "Banana.txt", reveal}},
    };
    for (const Case& c : cases) {
        // Set before the screen is built, since the items are checked straight after construction
        // with no refresh in between.
        settings::store().setBool(c.reveal, QLatin1String(Settings::KXIncludeRevealInFinder));
        auto s = screen(makeDocument(folder_, c.key, c.ascending));
        EXPECT_EQ(itemNames(*s), c.expected) << c.key.toStdString() << " " << c.ascending;
        // The reveal item takes up a cell like any file, so the count includes it.
        EXPECT_EQ(s->collectionView()->numberOfCells(), quint64(c.expected.size()));
        EXPECT_TRUE(s->isRoot());
    }
}

TEST_F(ScreenTest, AnEmptyFolderWithTheRevealItemShowsOneCell) {
    settings::store().setBool(true, QLatin1String(Settings::KXIncludeRevealInFinder));
    auto s = screen(makeDocument(folder_));
    ASSERT_EQ(s->images().size(), 1);
    // The reveal item is recognised by its special mark and carries a fixed path constant instead
    // of the path of a file.
    EXPECT_EQ(s->images().first()->special, 1);
    EXPECT_EQ(s->images().first()->path, kRevealInFinderPath);
}

TEST_F(ScreenTest, SubFolderScreensHaveATitleAndBackButtonAndAMissingFolderShowsTheNotice) {
    const QString sub = folder_ + QStringLiteral("/Sub Folder");
    QDir().mkpath(sub);
    KXDocument* document = makeDocument(folder_);
    auto root = screen(document);
    EXPECT_TRUE(root->isRoot());
    EXPECT_EQ(root->titleField(), nullptr);
    EXPECT_EQ(root->backButton(), nullptr);
    // The document is for folder_, so a screen on any other folder is not the root. Its title is
    // the last component of the path.
    auto child = screen(document, sub);
    EXPECT_FALSE(child->isRoot());
    ASSERT_NE(child->titleField(), nullptr);
    EXPECT_EQ(child->titleField()->text(), QStringLiteral("Sub Folder"));
    EXPECT_NE(child->backButton(), nullptr);

    // The capture has to exist before the screen, because the message is logged during
    // construction.
    platform::LogCapture log;
    // Built directly because the screen helper would replace the empty path with the fixture's
    // folder.
    auto missing = std::make_unique<QVRViewController>(QString(), document, std::weak_ptr<FolderListing>(),
                                                       std::weak_ptr<FolderIconCache>());
    EXPECT_TRUE(missing->images().isEmpty());
    ASSERT_NE(missing->missingFolderText(), nullptr);
    // The views here are never shown, so isVisible would be false for both screens. isVisibleTo
    // asks whether the notice would appear if its view were shown.
    EXPECT_TRUE(missing->missingFolderText()->isVisibleTo(missing->view()));
    EXPECT_FALSE(root->missingFolderText()->isVisibleTo(root->view()));
    EXPECT_EQ(missing->watcher(), nullptr);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("_folderURL is nil")));
}

TEST_F(ScreenTest, CellsShowAPlaceholderUntilIconsLoadAndTheCacheKeepsThem) {
    makeFile(QStringLiteral("red.png"), testing_support::encodedImage({64, 64}, Qt::red, "png"));
    makeFile(QStringLiteral("notes.txt"));
    KXDocument* document = makeDocument(folder_);
    auto cache = std::make_shared<FolderIconCache>();
    auto s = screen(document, {}, {}, cache);
    // The view gets a size and is shown before the reload, so that there are cells to ask for.
    s->view()->resize(300, 300);
    s->view()->show();
    s->collectionView()->reloadData();
    ASSERT_NE(s->collectionView()->cellAtIndex(0), nullptr);
    EXPECT_TRUE(s->images().at(0)->icon.isNull());

    finishIconLoads();
    clock_.get().advance(0.05); // the one delayed reload after the last arrival
    for (const FolderItemPtr& item : s->images()) EXPECT_FALSE(item->icon.isNull()) << item->name.toStdString();
    // One entry for each file: the text file's type icon is cached just as the picture's thumbnail
    // is.
    EXPECT_EQ(cache->count(), 2);
    const TrellisCollectionViewCell* cell = s->collectionView()->cellAtIndex(1);
    ASSERT_NE(cell, nullptr);
    // A red centre shows that the reload passed the loaded image on to the cell for red.png;
    // checking the item alone would not reveal a cell still showing its placeholder.
    EXPECT_EQ(cell->image().pixel(cell->image().width() / 2, cell->image().height() / 2) & 0xffffff, 0xff0000u);

    // The next screen of the folder finds the icons at once; a screen
    // without the cache (the hover preview) loads its own.
    auto again = screen(document, {}, {}, cache);
    // There is no finishIconLoads before this check, so the icons must have come from the cache
    // during construction.
    for (const FolderItemPtr& item : again->images()) EXPECT_FALSE(item->icon.isNull());
    auto preview = screen(document);
    for (const FolderItemPtr& item : preview->images()) EXPECT_TRUE(item->icon.isNull());
}

TEST_F(ScreenTest, TheWatchMergesAddsRemovesRenamesAndLabelChanges) {
    makeFile(QStringLiteral("a.txt"));
    const QString b = makeFile(QStringLiteral("b.txt"));
    const QString c = makeFile(QStringLiteral("c.txt"));
    settings::store().setBool(true, QLatin1String(Settings::KXIncludeRevealInFinder));
    auto cache = std::make_shared<FolderIconCache>();
    // An entry for a path outside the folder. It has gone as well by the time the count is
    // checked, so the flush empties the cache and does not pick out this folder's paths.
    cache->insert(QStringLiteral("/elsewhere"), QImage(1, 1, QImage::Format_ARGB32));
    auto s = screen(makeDocument(folder_), {}, {}, cache);
    ASSERT_NE(s->watcher(), nullptr);
    EXPECT_EQ(s->watcher()->latency(), 3.0);
    const FolderItemPtr kept = s->images().at(0);

    makeFile(QStringLiteral("d.txt"));
    QFile::remove(b);
    QFile::rename(c, folder_ + QStringLiteral("/renamed.txt"));
    // Only d.txt is reported, yet the removal and the rename show up too: the event makes the
    // screen list the whole folder again instead of acting on the one path.
    ASSERT_TRUE(folderEvents_->report(s->watcher(), folder_ + QStringLiteral("/d.txt")));
    // With a latency of 3.0 seconds, 2.9 must still show the old a, b, c and reveal items; the
    // further 0.1 reaches the limit and the merge runs.
    clock_.get().advance(2.9);
    EXPECT_EQ(itemNames(*s).size(), 4); // nothing before the latency has passed
    clock_.get().advance(0.1);
    // The merged list is sorted again: d.txt and renamed.txt take their places and the reveal item
    // stays last.
    EXPECT_EQ(itemNames(*s), (QStringList{"a.txt", "d.txt", "renamed.txt", QStringLiteral("Show in File Manager")}));
    EXPECT_EQ(s->images().at(0), kept); // merged, not rebuilt
    EXPECT_EQ(cache->count(), 0);       // the folder's icons are flushed
    // New items show their type's icon at once.
    EXPECT_FALSE(s->images().at(1)->icon.isNull());

    // Nothing added or removed: the labels are read again.
    setLabel(folder_ + QStringLiteral("/a.txt"), 2);
    // Called directly, so the change is handled at once without the watcher's latency. Label 2
    // gives the item a colour, and label 0 takes it away again.
    s->fileModifiedAtPath(folder_);
    EXPECT_TRUE(s->images().at(0)->color.has_value());
    setLabel(folder_ + QStringLiteral("/a.txt"), 0);
    s->fileModifiedAtPath(folder_);
    EXPECT_FALSE(s->images().at(0)->color.has_value());
}

TEST_F(ScreenTest, AnUnreadableSubFolderSaysSoInsteadOfLookingEmpty) {
    KXDocument* document = makeDocument(folder_);
    // A regular file passed as the folder: the path exists but cannot be listed. The notice has to
    // name it so that the user does not take the folder for an empty one.
    const QString notAFolder = makeFile(QStringLiteral("plain.txt"));
    auto s = screen(document, notAFolder);
    EXPECT_TRUE(s->images().isEmpty());
    EXPECT_TRUE(s->missingFolderText()->isVisibleTo(s->view()));
    EXPECT_TRUE(s->missingFolderText()->text().contains(QStringLiteral("plain.txt")));
}

TEST_F(ScreenTest, AFolderThatCannotBeListedForAMomentKeepsItsItems) {
    makeFile(QStringLiteral("a.txt"));
    auto s = screen(makeDocument(folder_));
    ASSERT_EQ(s->images().size(), 1);
    // A name beside the original, so the rename stays within one parent folder and the contents
    // are untouched.
    const QString aside = folder_ + QStringLiteral(" aside");
    ASSERT_TRUE(QDir().rename(folder_, aside));
    s->fileModifiedAtPath(folder_);
    // A failed listing must not be merged as an empty one, or a.txt would be dropped although it
    // still exists.
    EXPECT_EQ(s->images().size(), 1);
    // Puts the folder back at the path the fixture knows.
    ASSERT_TRUE(QDir().rename(aside, folder_));
}

TEST_F(ScreenTest, ItemsOutsideTheFolderArePointedBackIntoIt) {
    makeFile(QStringLiteral("a.txt"));
    auto s = screen(makeDocument(folder_));
    ASSERT_EQ(s->images().size(), 1);
    // A sibling folder whose name starts with this one's is not "inside".
    s->images().at(0)->path = folder_ + QStringLiteral(" Old/a.txt");
    platform::LogCapture log;
    // The stray item keeps its file name and is moved under the screen's folder. A plain prefix
    // test would take "<folder> Old" for the folder and leave the path as it was.
    s->checkContentsValidity();
    EXPECT_EQ(s->images().at(0)->path, folder_ + QStringLiteral("/a.txt"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("*** changed ***")));
}

// ---------------------------------------------------------------- navigation

class NavigationTest : public FolderTest {};

TEST_F(NavigationTest, PushesZoomFromTheItemAndPopsUncoverTheScreenBelow) {
    // Declared before the controller, so it is destroyed after it; screens that go down with the
    // controller may still write to the log.
    std::vector<std::string> log;
    QVRNavigationController navigation;
    navigation.view()->resize(200, 100);
    navigation.setRootViewController(std::make_unique<RecordingScreen>(&log, "root", QRectF(0, 0, 20, 10)));
    // The root was set without an item to grow from, so the anchor is the centre of the view.
    EXPECT_EQ(navigation.lastAnchorPoint(), QPointF(0.5, 0.5));
    navigation.popViewController(); // the root is never popped
    EXPECT_EQ(navigation.viewControllers().size(), 1u);

    auto child = std::make_unique<RecordingScreen>(&log, "child");
    // Taken before the move, since the local pointer is empty once the controller owns the screen.
    const QPointer<QWidget> childView = child->viewPointer();
    navigation.pushViewController(std::move(child), QRectF(0, 0, 20, 10));
    // The item's centre (10, 5) divided by the 200 by 100 view gives 0.05 in both directions.
    EXPECT_EQ(navigation.lastAnchorPoint(), QPointF(0.05, 0.05)); // the top-left item, not the centre
    EXPECT_EQ(navigation.lastStartScale(), 0.75);
    // A covered screen is hidden, not merely drawn over, so the pop has to show it again.
    EXPECT_FALSE(navigation.viewControllers().front()->view()->isVisibleTo(navigation.view()));
    // A frame unlike the root's own, so that its transfer to the uncovered screen can be
    // recognised after the pop.
    childView->setGeometry(10, 10, 150, 80);

    navigation.popViewController();
    EXPECT_EQ(navigation.viewControllers().size(), 1u);
    EXPECT_EQ(navigation.lastStartScale(), 2.0);
    // The root reports the same 20 by 10 rectangle on being uncovered as the push used, so the
    // anchor is 0.05 again.
    EXPECT_EQ(navigation.lastAnchorPoint(), QPointF(0.05, 0.05));
    QWidget* rootView = navigation.topViewController()->view();
    EXPECT_EQ(rootView->geometry(), QRect(10, 10, 150, 80)); // the frame the top screen had
    clock_.get().advance(0.1);
    // Objects given to deleteLater go away only when their DeferredDelete event is handled. No
    // event loop runs here, so the events are sent by hand after the clock has moved past the
    // zoom.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The uncovered screen shows itself again, with nothing over it.
    EXPECT_TRUE(rootView->isVisibleTo(navigation.view()));
    for (QWidget* child : navigation.view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != rootView) {
            EXPECT_FALSE(child->isVisibleTo(navigation.view()));
        }
    }
    EXPECT_TRUE(childView.isNull()); // the popped screen is gone
    // The leaving screen is told before it is detached, and the one below hears of it last. The
    // refused pop of the root at the start has left no trace.
    EXPECT_EQ(log, (std::vector<std::string>{"root on", "root pushed", "child on", "child pushed", "child leaving",
                                             "child off", "root uncovered"}));
}

TEST_F(NavigationTest, OpeningASubFolderPushesItsScreenAndBackPopsLater) {
    const QString sub = folder_ + QStringLiteral("/Photos");
    QDir().mkpath(sub);
    makeFile(QStringLiteral("inside.txt"), "x", 0, sub);
    KXDocument* document = makeDocument(folder_);
    QVRNavigationController navigation;
    navigation.view()->resize(300, 300);
    navigation.pushViewController(std::make_unique<QVRViewController>(folder_, document, std::weak_ptr<FolderListing>(),
                                                                      std::weak_ptr<FolderIconCache>()),
                                  QRectF());
    auto* root = dynamic_cast<QVRViewController*>(navigation.topViewController());
    ASSERT_EQ(root->images().size(), 1);
    root->openItemAtIndex(0);
    ASSERT_EQ(navigation.viewControllers().size(), 2u);
    auto* child = dynamic_cast<QVRViewController*>(navigation.topViewController());
    EXPECT_EQ(child->folderPath(), sub);
    EXPECT_EQ(child->images().size(), 1);
    // The first cell starts at the left edge, so its centre is half a cell width, taken as a share
    // of the 300 wide view.
    EXPECT_EQ(navigation.lastAnchorPoint().x(), (TrellisCollectionViewCell::viewWidth() / 2) / 300);

    // A pop destroys this very screen, so back() may only queue it; popping at once would delete
    // the object while its method runs. After runPending the child pointer must no longer be used.
    child->back();
    EXPECT_EQ(navigation.viewControllers().size(), 2u); // from the event loop
    clock_.get().runPending();
    EXPECT_EQ(navigation.viewControllers().size(), 1u);
}

TEST_F(NavigationTest, ABackStepAfterThePopupIsGoneDoesNothing) {
    KXDocument* document = makeDocument(folder_);
    auto navigation = std::make_unique<QVRNavigationController>();
    navigation->pushViewController(std::make_unique<QVRViewController>(folder_, document,
                                                                       std::weak_ptr<FolderListing>(),
                                                                       std::weak_ptr<FolderIconCache>()),
                                   QRectF());
    // The screen may have queued steps of its own, so the test compares against this count instead
    // of assuming zero.
    const std::size_t withoutBack = clock_.get().pendingCount();
    dynamic_cast<QVRViewController*>(navigation->topViewController())->back();
    ASSERT_EQ(clock_.get().pendingCount(), withoutBack + 1); // the step waits for the event loop
    // Destroys the controller while the step is still queued. If the step stayed, it would later
    // run on a controller that no longer exists.
    navigation.reset();
    // The step went with the controller it would have popped.
    EXPECT_EQ(clock_.get().pendingCount(), withoutBack);
    // Runs whatever else is left; this has to finish without touching the destroyed popup and
    // without queuing anything new.
    clock_.get().runPending();
    EXPECT_EQ(clock_.get().pendingCount(), 0u);
}
