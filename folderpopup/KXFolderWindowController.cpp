/*
 * Keeps a docked folder's popup in step with the folder on disk and with the sort and view
 * settings in its record. folderPath() resolves the record, and the listing, the menu, the popup
 * and the watch all start from its answer. loadContents() fills one shared listing from which the
 * popup's root screen and the hover preview are built. Watcher batches end in
 * fileModifiedAtPath(), which either lists the folder again or follows it to a new place and
 * rebuilds the popup. Menu actions change the model, save it and then update the open screens. The
 * navigation controller exists only between loadNib() and unloadNib(), so other methods test it
 * first.
 */
#include "folderpopup/KXFolderWindowController.h"
#include "folderpopup/QVRBackgroundView.h"
#include "folderpopup/QVRPreviewPanel.h"

#include "windowstate/DataModel.h"
#include "docked/PoofEffect.h"
#include "notes/KXDocument.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/documents/FileOperations.h"
#include "themes/Theme.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

// In seconds. updateCollectionView() starts the one timer again with it, so a burst of size
// changes costs a single flush.
constexpr double kIconCacheFlushDelay = 1.0;

// The hover preview's content: owns its folder screen, and frees the screen
// (and with it the screen's view) before its own children go.
class PreviewHolder : public QWidget {
public:
    // Takes over the screen, while the screen's view becomes a child of the background and so
    // hangs in the holder's widget tree.
    explicit PreviewHolder(std::unique_ptr<QVRViewController> screen) : screen_(std::move(screen)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* background = new QVRBackgroundView(this);
        layout->addWidget(background);
        QWidget* view = screen_->view();
        view->setParent(background);
        // The view is in no layout: this gives it its first size, and the background's
        // resizeEvent() keeps it filled afterwards.
        view->setGeometry(background->rect());
        view->show();
    }
    ~PreviewHolder() override { screen_.reset(); }

private:
    std::unique_ptr<QVRViewController> screen_;
};

} // namespace

// The timer and the watcher go first, because their callbacks run on this object and reach the
// screens, the listing and the descriptor. The screens are dropped here by hand:
// navigationController_ is declared before the other members and would otherwise be destroyed
// after the listing and the icon cache.
KXFolderWindowController::~KXFolderWindowController() {
    timer_.stop();
    watcher_.reset();
    closeFolderDescriptor();
    navigationController_.reset();
}

// The watch starts before the first listing, so that a file added between the two is reported by
// the watcher and does not stay unseen until the next change.
void KXFolderWindowController::setUp() {
    KXWindowController::setUp();
    updateEventStream();
    lastFolderPath_ = folderPath();
    loadContents();
    FolderIcons::preloadTypeDescriptionsInFolder(lastFolderPath_);
}

// Answers from a cache of one entry, which is filled only after every test has passed. A failed
// lookup is therefore tried again at each call, and a folder that comes back is found without a
// change to the record.
QString KXFolderWindowController::folderPath() const {
    const DataModel* m = model();
    if (!m) return QString();
    // Resolving reads the key, checks the signature and looks the folder up:
    // the answer is kept until the record changes or the folder is gone.
    const QByteArray& record = m->bookmarkData();
    // The disk is asked at each call: a folder moved away fails isDir() at its old path although
    // the record is the same, and is then resolved anew.
    if (!resolvedPath_.isEmpty() && record == resolvedRecord_ && QFileInfo(resolvedPath_).isDir()) return resolvedPath_;
    // Cleared before resolving, so that none of the early returns below leaves an old path behind.
    resolvedRecord_.clear();
    resolvedPath_.clear();
    const QUrl url = m->folderURL();
    if (!url.isLocalFile()) return QString();
    // The record still names a folder that has been deleted: it is gone as
    // much as one whose record no longer resolves, and shows as such.
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isDir()) return QString();
    resolvedRecord_ = record;
    resolvedPath_ = path;
    return path;
}

// For the root folder "/" the file name is empty, so the whole path is the name. Without a folder
// the theme's title serves, which fileModifiedAtPath() sets to the folder's name when it follows a
// change.
QString KXFolderWindowController::folderName() const {
    const QString path = folderPath();
    if (!path.isEmpty()) {
        const QString name = QFileInfo(path).fileName();
        return name.isEmpty() ? path : name;
    }
    const DataModel* m = model();
    return m && m->theme() ? m->theme()->title() : QString();
}

// ---------------------------------------------------------------- popup

void KXFolderWindowController::loadNib() {
    // A folder that is gone is only logged and the popup is still built. loadContents() does
    // nothing for an empty path, so the screen then gets the last listing, or null if there was
    // none.
    const QString path = folderPath();
    if (path.isEmpty() || !QFileInfo::exists(path)) platform::logLine(QStringLiteral("*** Not Found ***"));
    // The popup opens on what the folder holds now; the watch brings only
    // what changes later.
    loadContents();
    // The listing and the icon cache belong to this controller and outlive the screens, so icons
    // cached during one expand are still there at the next.
    auto root = std::make_unique<QVRViewController>(path, document(), contentsOfDirectory_, iconCache_);
    navigationController_ = std::make_unique<QVRNavigationController>();
    navigationController_->pushViewController(std::move(root), QRectF());
    setContentView(navigationController_->takeView());
}

// The preview panel is shared by the whole program and would stay open after the grid that filled
// it. The listing and the icon cache are kept.
void KXFolderWindowController::unloadNib() {
    QVRPreviewPanel::orderOutShared();
    navigationController_.reset();
    KXWindowController::unloadNib();
}

std::unique_ptr<ContentWindow> KXFolderWindowController::generateContentWindowInScreen(
    const std::optional<platform::ScreenInfo>& screen) {
    // The base class makes the window first, and the grids reload after that. Controllers on the
    // stack that are not folder screens are skipped by the cast.
    std::unique_ptr<ContentWindow> window = KXWindowController::generateContentWindowInScreen(screen);
    if (navigationController_)
        for (const auto& s : navigationController_->viewControllers())
            if (auto* folderScreen = dynamic_cast<QVRViewController*>(s.get()))
                if (folderScreen->collectionView()) folderScreen->collectionView()->reloadData();
    return window;
}

// Copies the folder's label colour into the theme. The user info is read, changed by one key and
// written back whole, so its other entries survive.
void KXFolderWindowController::checkContentsValidity() {
    const QString path = folderPath();
    if (path != lastFolderPath_) lastFolderPath_ = path;
    DataModel* m = model();
    if (!m || !m->theme()) return;
    QVariantMap info = m->theme()->userInfo();
    // No value stands both for a missing folder and for a label that cannot be read; either way
    // the key is removed, so that no old colour stays on the tab. A value of 0 still counts as a
    // label here.
    const std::optional<int> label = lastFolderPath_.isEmpty() ? std::nullopt : labelNumberOfPath(lastFolderPath_);
    if (label) info.insert(kThemeLabelColorKey, *label);
    else info.remove(kThemeLabelColorKey);
    m->theme()->setUserInfo(info);
}

void KXFolderWindowController::collapse(QObject* sender) {
    QVRPreviewPanel::orderOutShared();
    KXWindowController::collapse(sender);
}

// The tooltip is a window of its own, placed in screen coordinates, so it does not move with the
// content. It goes at once, without the fade.
void KXFolderWindowController::animationDidEnd(ProgressAnimation* animation) {
    if (navigationController_)
        if (auto* top = dynamic_cast<QVRViewController*>(navigationController_->topViewController()))
            if (top->collectionView()) top->collectionView()->hideTooltipWithoutAnimation();
    KXWindowController::animationDidEnd(animation);
}

// With no folder there is nothing to preview, so the base class is not told that the cursor
// stopped.
void KXFolderWindowController::windowCursorDidStop(MovableView* view) {
    if (folderPath().isEmpty()) return;
    KXWindowController::windowCursorDidStop(view);
}

std::unique_ptr<QWidget> KXFolderWindowController::viewControllerInPopover() {
    loadContents();
    // The empty weak pointer means no icon cache, so what the preview loads cannot push the
    // popup's icons out of theirs.
    auto screen = std::make_unique<QVRViewController>(folderPath(), document(), contentsOfDirectory_,
                                                      std::weak_ptr<FolderIconCache>());
    // Taken before the move below empties `screen`. The holder owns the screen; this guarded
    // pointer turns null by itself when the preview is closed.
    previewScreen_ = screen.get();
    return std::make_unique<PreviewHolder>(std::move(screen));
}

// Only the front of the stack can show the folder's own level. The paths are compared as well, so
// a screen still built on the folder's old place never gets the listing of the new one.
QList<QVRViewController*> KXFolderWindowController::shownRootScreens() const {
    QList<QVRViewController*> screens;
    const QString folder = folderPath();
    if (navigationController_ && !navigationController_->viewControllers().empty())
        if (auto* root = dynamic_cast<QVRViewController*>(navigationController_->viewControllers().front().get()))
            if (root->isRoot() && root->folderPath() == folder) screens << root;
    if (previewScreen_ && previewScreen_->isRoot() && previewScreen_->folderPath() == folder)
        screens << previewScreen_.data();
    return screens;
}

// ---------------------------------------------------------------- menu

QMenu* KXFolderWindowController::contextualMenu() {
    DataModel* m = model();
    // Destroys the menu of the call before. The caller does not own the result, which stays valid
    // until the next call.
    menu_ = std::make_unique<QMenu>(tr("Contextual Menu"));
    QMenu* menu = menu_.get();
    // Adds one entry; four leading spaces set a choice under its disabled heading. Only the entry
    // in force is made checkable, so the others show no mark.
    auto add = [&](const QString& title, void (KXFolderWindowController::*action)(QObject*), bool checked,
                   bool indent) {
        QAction* item = menu->addAction(indent ? QStringLiteral("    ") + title : title);
        if (action) connect(item, &QAction::triggered, this, [this, action] { (this->*action)(nullptr); });
        if (checked) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        return item;
    };
    auto header = [&](const QString& title) { menu->addAction(title)->setEnabled(false); };
    // The heading comes on top of the usual entries, so that the record of a missing folder can
    // still be closed.
    if (folderPath().isEmpty()) {
        header(platform::localizedString(QStringLiteral("This item no longer exists on this Mac")));
        menu->addSeparator();
    }
    QAction* close = menu->addAction(tr("Close"));
    connect(close, &QAction::triggered, this, [this] { delete_(nullptr); });
    // Captured by value below, so the entry does what its title said even if the popup folds or
    // unfolds while the menu is open.
    const bool expanded = m && m->isExpanded();
    QAction* toggle = menu->addAction(expanded ? tr("Collapse") : tr("Expand"));
    connect(toggle, &QAction::triggered, this, [this, expanded] {
        if (expanded) collapse(nullptr);
        else expand(nullptr);
    });
    menu->addSeparator();
    const QString key = m ? m->sortKey() : QString();
    header(tr("Sort Order"));
    add(tr("Name"), &KXFolderWindowController::sortByName, key == kFolderSortName, true);
    add(tr("Creation Date"), &KXFolderWindowController::sortByCreationDate, key == kFolderSortCreationDate, true);
    // An empty key counts as modification date, so a record that has no sort key still shows a
    // mark.
    add(tr("Modification Date"), &KXFolderWindowController::sortByModificationDate,
        key.isEmpty() || key == kFolderSortModDate, true);
    add(tr("File Type"), &KXFolderWindowController::sortByFileType, key == kFolderSortFileType, true);
    menu->addSeparator();
    const bool ascending = m && m->ascending();
    add(tr("Ascending"), &KXFolderWindowController::sortInAscending, ascending, true);
    add(tr("Descending"), &KXFolderWindowController::sortInDescending, !ascending, true);
    menu->addSeparator();
    header(tr("View Style"));
    // 0 is the grid and 1 the list, the same values that folderStackGrid() and folderStackList()
    // store.
    const qint64 stack = m ? m->folderStackType() : 0;
    add(tr("View Style Grid"), &KXFolderWindowController::folderStackGrid, stack == 0, true);
    add(tr("View Style List"), &KXFolderWindowController::folderStackList, stack == 1, true);
    menu->addSeparator();
    add(platform::localizedString(QStringLiteral("Reveal in Finder")), &KXFolderWindowController::revealInFinder, false,
        false);
    return menu;
}

void KXFolderWindowController::windowDraggingRightMouseDown(MovableView* view) {
    if (!view || view->moveType() != 0) return;
    // popup() returns while the menu is still open, so the menu has to outlive this call; menu_
    // holds it.
    if (QMenu* menu = contextualMenu()) menu->popup(QCursor::pos());
}

// ---------------------------------------------------------------- sorting

void KXFolderWindowController::sortAllScreens() {
    // Saves even when the popup is folded; only the sorting of screens is left out then. Every
    // level on the stack is sorted, not just the top one, so going back shows the new order too.
    DataModel* m = model();
    if (!m) return;
    m->setDirty(true);
    save();
    if (!navigationController_) return;
    for (const auto& s : navigationController_->viewControllers())
        if (auto* screen = dynamic_cast<QVRViewController*>(s.get())) screen->sort();
}

// The model takes the key first, because sortAllScreens() saves the model and then sorts.
void KXFolderWindowController::changeSort(const QString& key) {
    if (DataModel* m = model()) m->setSortKey(key);
    sortAllScreens();
}

void KXFolderWindowController::changeDirection(bool ascending) {
    if (DataModel* m = model()) m->setAscending(ascending);
    sortAllScreens();
}

void KXFolderWindowController::sortByName(QObject*) { changeSort(kFolderSortName); }
void KXFolderWindowController::sortByCreationDate(QObject*) { changeSort(kFolderSortCreationDate); }
void KXFolderWindowController::sortByModificationDate(QObject*) { changeSort(kFolderSortModDate); }
void KXFolderWindowController::sortByFileType(QObject*) { changeSort(kFolderSortFileType); }
void KXFolderWindowController::sortInAscending(QObject*) { changeDirection(true); }
void KXFolderWindowController::sortInDescending(QObject*) { changeDirection(false); }

// Stores the style whether or not the popup is open; open grids are switched in place, without
// building the screens again.
void KXFolderWindowController::changeStackType(qint64 type) {
    DataModel* m = model();
    if (!m) return;
    m->setFolderStackType(type);
    m->setDirty(true);
    save();
    if (!m->isExpanded() || !navigationController_) return;
    for (const auto& s : navigationController_->viewControllers()) {
        auto* screen = dynamic_cast<QVRViewController*>(s.get());
        if (!screen || !screen->collectionView()) continue;
        // The order matters: setListMode(false) leaves the row-sized cells as they are, so
        // updateCellSize() has to follow before the cells are loaded again.
        screen->collectionView()->setListMode(type == 1);
        screen->updateCellSize();
        screen->collectionView()->reloadData();
    }
}

void KXFolderWindowController::folderStackGrid(QObject*) { changeStackType(0); }
void KXFolderWindowController::folderStackList(QObject*) { changeStackType(1); }

void KXFolderWindowController::revealInFinder(QObject*) {
    const QString path = folderPath();
    if (path.isEmpty()) return;
    platform::showItemsInFileManager({path});
}

// Cells take their new size at once, while cached icons stay in use until the timer has run out.
void KXFolderWindowController::updateCollectionView() {
    DataModel* m = model();
    if (!m || !m->isExpanded()) return;
    if (navigationController_)
        for (const auto& s : navigationController_->viewControllers())
            if (auto* screen = dynamic_cast<QVRViewController*>(s.get())) screen->updateCellSize();
    timer_.startOnce(kIconCacheFlushDelay, this, [this] { updateCollectionViewClearingIconCache(); });
}

void KXFolderWindowController::updateCollectionViewClearingIconCache() {
    iconCache_->clear();
    updateCollectionView();
    // updateCollectionView() has just started the timer again; without this stop the flush would
    // repeat every second for as long as the popup is open.
    timer_.stop();
}

// ---------------------------------------------------------------- closing

void KXFolderWindowController::delete_(QObject*) {
    KXDocument* doc = document();
    if (!doc) return;
    // The cloud over what goes: the open content, else the tab.
    const DataModel* m = model();
    // Stays empty when there is neither an open content window nor a tab.
    platform::Rect rect;
    if (m && m->isExpanded() && contentWindow()) rect = contentWindow()->frame();
    else if (headerWindow()) rect = headerWindow()->frame();
    // The windows are made transparent, not closed, after their frame has been read; they remain
    // until the document is closed in the callback below.
    if (headerWindow()) headerWindow()->setAlphaValue(0);
    if (contentWindow()) contentWindow()->setAlphaValue(0);
    poof::show(rect);
    const QUrl url = doc->fileURL();
    // The document may be gone when the save ends. The callback holds only this guard and not the
    // controller, because closing the document can take the controller with it.
    QPointer<KXDocument> guard(doc);
    doc->saveToURL(url, doc->fileType(), platform::SaveOperation::Save, [guard](const platform::DocumentError& error) {
        // A failed save is only logged, since the record is about to be removed anyway.
        if (error.isError()) platform::logLine(QStringLiteral("** error %1").arg(error.description));
        // Read before delete_(), after which the document may no longer exist. If it has gone
        // already, the path is empty and no file is removed.
        const QString path = guard ? guard->fileURL().toLocalFile() : QString();
        // Closed without a second save: a closing save would
        // write the record again after its removal.
        if (guard) guard->delete_(nullptr);
        // Only our own record files are removed; a record
        // anywhere else is left where it is.
        if (!path.isEmpty() && platform::isInsideFolder(path, platform::folderRecordsFolder())) QFile::remove(path);
        else if (!path.isEmpty())
            platform::logLine(QStringLiteral("** not removed, outside the folder records: %1").arg(path));
    });
}

// ---------------------------------------------------------------- listing

void KXFolderWindowController::loadContents() {
    // With no folder the old listing stays. Otherwise the new entries are moved into the same
    // FolderListing object, so everyone who shares the pointer sees them without being handed a
    // new one.
    const QString path = folderPath();
    if (path.isEmpty()) return;
    if (!contentsOfDirectory_) contentsOfDirectory_ = std::make_shared<FolderListing>();
    FolderListing fresh;
    listFolderEntries(path, &fresh);
    *contentsOfDirectory_ = std::move(fresh);
}

// ---------------------------------------------------------------- watch

void KXFolderWindowController::closeFolderDescriptor() {
    if (folderFd_ >= 0) ::close(folderFd_);
    // Marks that none is open. Without it a second call could close some other file that has been
    // given the same number.
    folderFd_ = -1;
}

void KXFolderWindowController::updateEventStream() {
    // May run inside the old watcher's own signal, by way of fileModifiedAtPath(), so the watcher
    // goes to retireWatcher() instead of being reset on the spot.
    retireWatcher(watcher_);
    closeFolderDescriptor();
    const QString path = folderPath();
    if (path.isEmpty()) {
        platform::logLine(QStringLiteral("*** Not Found ***"));
        return;
    }
    // O_PATH needs no read permission on the folder, O_DIRECTORY refuses anything else, and
    // O_CLOEXEC keeps the descriptor from child programs. If this fails the watch still starts,
    // but a move cannot be followed.
    folderFd_ = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    watchedPath_ = path;
    watcher_ = std::make_unique<platform::FolderWatcher>();
    watcher_->setLatency(platform::FolderWatcher::kDocumentsFolderLatency);
    watcher_->setPackageExtensions({});
    connect(watcher_.get(), &platform::FolderWatcher::pathsChanged, this, [this](const QStringList& paths) {
        // A copy, because following a move makes updateEventStream() change watchedPath_ within
        // the loop. The two are compared after each step to notice that.
        const QString watched = watchedPath_;
        // The batch names every entry that changed; one fresh listing covers
        // them all (a folder emptied at once must not be listed per file).
        bool inside = false;
        // For the watched folder /d, the batch /d/a, /d, /d/b handles /d once and, if it has not
        // moved, ends in a single listing.
        for (const QString& p : paths) {
            if (p != watched) {
                inside = true;
                continue;
            }
            fileModifiedAtPath(p);
            if (watchedPath_ != watched) return; // followed a move: the batch is old news
        }
        // The trailing slash is what selects the listing branch of fileModifiedAtPath().
        if (inside) fileModifiedAtPath(watched + QLatin1Char('/'));
    });
    if (!watcher_->start(path)) {
        platform::logLine(QStringLiteral("*** Not Found ***"));
        watcher_.reset();
    }
}

QString KXFolderWindowController::currentPathOfWatchedFolder() const {
    if (folderFd_ < 0) return QString();
    char buffer[4096];
    // The kernel keeps this link at the folder's present path, also after a rename or a move
    // within the file system.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(folderFd_);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0) return QString();
    // readlink() writes no terminating zero, so the length it returned bounds the text.
    const QString path = QFile::decodeName(QByteArray(buffer, int(n)));
    // Linux adds this ending to the link of a removed folder. A folder really named "Old
    // (deleted)" exists on disk and so passes.
    if (path.endsWith(QLatin1String(" (deleted)")) && !QFileInfo::exists(path)) return QString();
    return QFileInfo::exists(path) ? path : QString();
}

void KXFolderWindowController::fileModifiedAtPath(const QString& path) {
    if (path.endsWith(QLatin1Char('/'))) {
        // One listing for the batch; the root screens shown merge it.
        loadContents();
        if (contentsOfDirectory_)
            for (QVRViewController* root : shownRootScreens()) root->mergeListing(*contentsOfDirectory_);
        return;
    }
    DataModel* m = model();
    if (!m) return;
    // The folder itself changed: follow it by its descriptor.
    const QString now = currentPathOfWatchedFolder();
    if (now.isEmpty()) return; // deleted: nothing changes
    // A changed record makes the cache in folderPath() miss, so the call below resolves the new
    // place. When only the folder's attributes changed, the paths are equal and the record's URL
    // is left alone.
    if (now != folderPath()) m->setFolderURL(QUrl::fromLocalFile(now));
    const QString folder = folderPath();
    if (folder.isEmpty() || !QFileInfo::exists(folder)) return;
    if (m->theme()) m->theme()->setTitle(QFileInfo(folder).fileName());
    m->setDirty(true);
    save();
    // Cleared and listed before the new root screen is made, so that it starts from the folder as
    // it is now.
    iconCache_->clear();
    loadContents();
    if (navigationController_)
        navigationController_->setRootViewController(
            std::make_unique<QVRViewController>(folder, document(), contentsOfDirectory_, iconCache_));
    m->updateThemeUserInfo();
    updateHeaderWindow();
    // Watches the new path and sets watchedPath_, which tells the loop over the running batch to
    // stop.
    updateEventStream();
    lastFolderPath_ = folder;
}
