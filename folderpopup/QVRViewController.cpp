/*
 * Runs one level of the folder popup, from listing the entries to opening them and taking drops.
 * images_ is the central state: loadIcons rebuilds it, mergeListing updates it after a change on
 * disk, sort orders it and reloads the grid, and the grid then asks this object for its cells.
 * Icons arrive later in the background and lead to another reload. Opening a sub-folder pushes a
 * further screen on the navigation controller and remembers the opened path, so that coming back
 * can find the cell again. An empty folder path stands for a missing folder and turns most steps
 * into early returns.
 */
#include "folderpopup/QVRViewController.h"

#include "folderpopup/FolderDrop.h"
#include "platform/FileManager.h"
#include "platform/SystemSounds.h"

#include "settings/Settings.h"
#include "docked/KXWindowController.h"
#include "windowstate/RimletExtension.h"
#include "notes/KXDocument.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"
#include "themes/TitleTruncation.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr double kReloadDelay = 0.05;
const QString kCellIdentifier = QStringLiteral("Cell");
} // namespace

QVRViewController::QVRViewController(const QString& folderPath, KXDocument* document,
                                     std::weak_ptr<FolderListing> listing, std::weak_ptr<FolderIconCache> iconCache)
    : document_(document),
      folderPath_(folderPath),
      contentsOfDirectory_(std::move(listing)),
      givenIconCache_(std::move(iconCache)) {
    if (folderPath_.isEmpty()) platform::logLine(QStringLiteral("_folderURL is nil"));
    const DataModel* m = model();
    const QUrl modelURL = m ? m->folderURL() : QUrl();
    // This has to be settled before buildView, which relies on it for the header, the source of
    // the listing and the watch. The paths are compared as absolute paths without resolving
    // symbolic links, so a folder reached through a link does not count as the root.
    isRoot_ = !folderPath_.isEmpty() && modelURL.isLocalFile() &&
              QFileInfo(modelURL.toLocalFile()).absoluteFilePath() == QFileInfo(folderPath_).absoluteFilePath();
    buildView();
}

QVRViewController::~QVRViewController() {
    // The timer and the watcher call back into this object, so they stop before anything else is
    // taken apart. The grid's pointers to this object are cleared next, because the grid may
    // outlive it.
    reloadTimer_.stop();
    watcher_.reset();
    if (collectionView_) {
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
        collectionView_->setFolderDelegate(nullptr);
        if (collectionView_->isDraggingOut()) {
            // The drag still runs inside the grid: it goes once the drag returns.
            collectionView_->hide();
            // Taken out of its parent, the grid is not destroyed along with view_ below, which
            // would pull it away from under the running drag.
            collectionView_->setParent(nullptr);
            collectionView_->deleteLater();
        }
    }
    if (transitionWindow_) transitionWindow_->finish();
    // view_ is a QPointer, so if the widget was already destroyed by its parent this deletes null,
    // which does nothing.
    delete view_.data();
}

DataModel* QVRViewController::model() const { return document_ ? document_->model() : nullptr; }

// Without a record the screen falls back to the grid.
bool QVRViewController::listMode() const {
    const DataModel* m = model();
    return m && m->folderStackType() == 1;
}

double QVRViewController::iconScale() { return std::max(1.0, RimletExtension::maximumScaleFactor()); }

void QVRViewController::buildView() {
    auto* view = new QWidget;
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->resize(300, 400);
    view_ = view;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    if (!folderPath_.isEmpty() && !isRoot_) {
        auto* header = new QWidget(view);
        header->setFixedHeight(30);
        auto* row = new QHBoxLayout(header);
        // The margin of 40 on the right offsets the 43 points that margin and back button take on
        // the left, so the centred title stays near the middle of the screen.
        row->setContentsMargins(10, 2, 40, 2);
        backButton_ = new QToolButton(header);
        backButton_->setText(QStringLiteral("‹"));
        backButton_->setAutoRaise(true);
        backButton_->setFixedSize(33, 26);
        backButton_->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 20px; border: none; }"));
        connect(backButton_, &QToolButton::clicked, this, [this] { back(); });
        titleField_ = new QLabel(header);
        titleField_->setAlignment(Qt::AlignCenter);
        titleField_->setFont(systemFontOfSize(13, true));
        titleField_->setStyleSheet(QStringLiteral("color: rgb(211, 211, 211);"));
        titleField_->setText(QFileInfo(folderPath_).fileName());
        row->addWidget(backButton_);
        row->addWidget(titleField_, 1);
        layout->addWidget(header);
    }

    scrollView_ = new QVRScrollView(view);
    auto* grid = new QVRCollectionView;
    collectionView_ = grid;
    // The data source and delegates are set before loadIcons runs, since its reload makes the grid
    // ask for cells.
    grid->setDataSource(this);
    grid->setDelegate(this);
    grid->setAllowsSelection(false);
    grid->setCellSize(QSizeF(TrellisCollectionViewCell::viewWidth(), TrellisCollectionViewCell::viewHeight()));
    grid->setListMode(listMode());
    grid->setFolderDelegate(this);
    scrollView_->setGrid(grid);
    // The keys go to the grid whenever the screen has the focus.
    scrollView_->setFocusProxy(grid);
    view->setFocusProxy(grid);
    layout->addWidget(scrollView_, 1);

    missingText_ = new QLabel(view);
    missingText_->setWordWrap(true);
    missingText_->setAlignment(Qt::AlignCenter);
    missingText_->setStyleSheet(QStringLiteral("color: rgb(211, 211, 211); padding: 12px;"));
    layout->addWidget(missingText_, 1);
    missingText_->hide();
    if (folderPath_.isEmpty())
        showNotice(platform::localizedString(QStringLiteral("This item no longer exists on this Mac Description")));

    // This has to follow the creation of the notice label and the grid: a failed listing calls
    // showNotice, which uses the label and the scroll view without checking them.
    loadIcons();
    updateEventStream();
}

void QVRViewController::showNotice(const QString& text) {
    missingText_->setText(text);
    missingText_->show();
    scrollView_->hide();
}

// ---------------------------------------------------------------- items

void QVRViewController::loadIcons() {
    FolderItemList items;
    const bool includeReveal = settings::boolValue(QLatin1String(Settings::KXIncludeRevealInFinder));
    if (folderPath_.isEmpty()) {
        images_.clear();
        if (collectionView_) collectionView_->reloadData();
        return;
    }
    // Declared outside the branch below because entries may point to it until the loop has
    // finished.
    FolderListing own;
    const FolderListing* entries = nullptr;
    // Holding the locked pointer keeps the controller's listing alive while entries points into
    // it. A sub-folder screen, or a root whose listing is gone, reads the disk instead.
    const FolderListingPtr given = isRoot_ ? contentsOfDirectory_.lock() : nullptr;
    if (given) {
        entries = given.get();
    } else {
        QString error;
        if (!listFolderEntries(folderPath_, &own, true, &error)) {
            platform::logLine(QStringLiteral("** could not list %1: %2").arg(folderPath_, error));
            showNotice(tr("The folder “%1” could not be read: %2").arg(QFileInfo(folderPath_).fileName(), error));
            // A failed rebuild drops the items and shows the notice, unlike a failed refresh in
            // fileModifiedAtPath, which leaves the old items in place.
            images_.clear();
            if (collectionView_) collectionView_->reloadData();
            return;
        }
        entries = &own;
    }
    const FolderIconCachePtr cache = givenIconCache_.lock();
    const double scale = iconScale();
    // The extra place is for the reveal item.
    items.reserve(entries->size() + 1);
    for (const FolderEntry& entry : *entries) {
        if (!isListedName(QFileInfo(entry.path).fileName())) continue;
        FolderItemPtr item = makeFolderItem(entry);
        if (cache) {
            QImage icon = cache->icon(entry.path);
            if (!icon.isNull()) {
                // The ratio makes the pixels count as points at the loading scale: 128 pixels at
                // scale 2 draw as 64 points. An entry missing from the cache keeps a null icon,
                // which is the sign for the cell code to start a load.
                icon.setDevicePixelRatio(scale);
                item->icon = icon;
            }
        }
        items.append(std::move(item));
    }
    if (includeReveal) items.append(makeRevealItem());
    // The list is swapped in when complete. The old item objects are let go here, so a load still
    // running for one of them may find its item gone.
    images_ = std::move(items);
    sort();
}

void QVRViewController::sort() {
    const DataModel* m = model();
    // Without a record the key is empty and the order descending. Callers need no reload of their
    // own for the new order, as the grid is reloaded here.
    sortFolderItems(images_, m ? m->sortKey() : QString(), m && m->ascending());
    if (collectionView_) collectionView_->reloadData();
}

FolderItemPtr QVRViewController::itemForIndex(quint64 index) const {
    // The comparison is made unsigned, before the index is narrowed: with 3 items, index 3 or a
    // huge value gives null.
    return index < quint64(images_.size()) ? images_.at(qsizetype(index)) : nullptr;
}

quint64 QVRViewController::numberOfCellsInCollectionView(TrellisCollectionView*) { return quint64(images_.size()); }

TrellisCollectionViewCell* QVRViewController::collectionView(TrellisCollectionView* view, quint64 index) {
    const FolderItemPtr item = itemForIndex(index);
    // The grid may ask with an index from before the list shrank; it then gets no cell.
    if (!item) return nullptr;
    TrellisCollectionViewCell* cell = view->dequeueReusableCellWithIdentifier(kCellIdentifier);
    // A reused cell still carries its last item's text, colour and picture, so the lines below set
    // every one of them again.
    if (!cell) cell = new TrellisCollectionViewCell(kCellIdentifier, view);
    cell->setText(item->name);
    cell->setLabelColor(item->color);
    cell->setListMode(listMode());
    if (!item->icon.isNull()) {
        cell->setImage(item->icon);
        return cell;
    }
    const double iconWidth = TrellisCollectionViewCell::iconWidth();
    const double scale = iconScale();
    // The placeholder is made at the pixel size of the real icon, so the picture does not change
    // size when the load finishes. An icon width of 64 at scale 2 gives 128 pixels.
    QImage loading = FolderIcons::loadingIcon(int(iconWidth * scale));
    loading.setDevicePixelRatio(scale);
    cell->setImage(loading);
    const int pixels = int(iconWidth * scale);
    // The callback holds the item weakly because a rebuild may have replaced it meanwhile. It does
    // not touch the cell, which may show another item by then; the delayed reload asks for the
    // cells again and finds the icon in the item.
    FolderIcons::loadIconAsynchronously(item->path, QSize(pixels, pixels), item, givenIconCache_, this,
                                        [this, weakItem = std::weak_ptr<FolderItem>(item), scale] {
                                            if (const FolderItemPtr loaded = weakItem.lock())
                                                loaded->icon.setDevicePixelRatio(scale);
                                            armDelayedReload(false);
                                        });
    return cell;
}

void QVRViewController::armDelayedReload(bool reloadIcons) {
    // The callback captures this object, which works because the destructor stops the timer.
    reloadTimer_.startOnce(kReloadDelay, this, [this, reloadIcons] {
        if (reloadIcons) reloadIconsAndReloadData();
        else if (collectionView_) collectionView_->reloadData();
    });
}

void QVRViewController::updateCellSize() {
    if (!collectionView_) return;
    collectionView_->setListMode(listMode());
    if (listMode())
        collectionView_->setCellSize(QSizeF(std::max(1, collectionView_->width()), QVRCollectionView::kListRowHeight));
    else
        collectionView_->setCellSize(
            QSizeF(TrellisCollectionViewCell::viewWidth(), TrellisCollectionViewCell::viewHeight()));
    // The highlight was placed for the old cell size and would no longer match a cell.
    collectionView_->hideHighlightFrame();
    armDelayedReload(true);
}

void QVRViewController::reloadIconsAndReloadData() {
    loadIcons();
    if (collectionView_) collectionView_->reloadData();
}

// ---------------------------------------------------------------- watch

bool QVRViewController::sharesListing() const { return isRoot_ && !contentsOfDirectory_.expired(); }

void QVRViewController::updateEventStream() {
    // The old watch goes first, even when no new one follows, so repeated calls do not leave two
    // watches reporting. It is retired rather than deleted because this call may come from its own
    // signal.
    retireWatcher(watcher_);
    // The folder's controller watches the root and hands its changes on:
    // one watch per level.
    if (sharesListing()) return;
    if (folderPath_.isEmpty() || !QFileInfo::exists(folderPath_)) {
        platform::logLine(QStringLiteral("*** not found ***"));
        return;
    }
    watcher_ = std::make_unique<platform::FolderWatcher>();
    watcher_->setLatency(platform::FolderWatcher::kDocumentsFolderLatency);
    watcher_->setPackageExtensions({});
    // The reported paths are not used: any report leads to one fresh listing of the whole folder.
    connect(watcher_.get(), &platform::FolderWatcher::pathsChanged, this,
            [this](const QStringList&) { fileModifiedAtPath(folderPath_); });
    if (!watcher_->start(folderPath_)) {
        platform::logLine(QStringLiteral("*** not found ***"));
        // A watch that did not start is dropped, so watcher() returns null instead of an idle
        // object.
        watcher_.reset();
    }
}

// The argument is ignored; it is this screen's own folder that gets listed, even when a drop went
// into a sub-folder.
void QVRViewController::fileModifiedAtPath(const QString&) {
    if (folderPath_.isEmpty()) return;
    const FolderListingPtr shared = sharesListing() ? contentsOfDirectory_.lock() : nullptr;
    FolderListing fresh;
    // The shared listing feeds later screens, which need every entry's details.
    if (!listFolderEntries(folderPath_, &fresh, shared != nullptr)) {
        // A folder that cannot be read for a moment is not taken for empty:
        // the items stay as they are until a listing succeeds.
        platform::logLine(QStringLiteral("** could not list %1").arg(folderPath_));
        return;
    }
    // Written through the pointer, in place, so that whoever else holds this listing sees the new
    // entries, including a later loadIcons on this screen.
    if (shared) *shared = fresh;
    mergeListing(fresh);
}

void QVRViewController::mergeListing(const FolderListing& fresh) {
    if (folderPath_.isEmpty()) return;
    // The cache is keyed by path, and a file replaced under the same name would otherwise keep its
    // old icon.
    if (const FolderIconCachePtr cache = givenIconCache_.lock()) cache->clear();
    const FolderMergeResult merged = mergeFolderListing(images_, fresh);
    const double iconWidth = TrellisCollectionViewCell::iconWidth();
    const int pixels = int(iconWidth);
    for (const FolderItemPtr& item : merged.added) {
        // The generic icon fills the gap at once. With an icon in the item, the cell code shows it
        // and does not start a second load for the same entry.
        item->icon = FolderIcons::genericIconForPath(item->path, pixels);
        FolderIcons::loadIconAsynchronously(item->path, QSize(pixels, pixels), item, givenIconCache_, this, [this] {
            if (collectionView_) collectionView_->reloadData();
        });
    }
    sort();
    // When no entry came or went, the report may be about a changed label, so the labels are read
    // again. A number of 0 clears the colour; an unreadable label, or a number without a colour,
    // leaves the old one.
    if (merged.added.isEmpty() && merged.removed == 0) {
        for (const FolderItemPtr& item : std::as_const(images_)) {
            if (item->special) continue;
            const std::optional<int> label = labelNumberOfPath(item->path);
            if (!label) continue;
            if (*label == 0) item->color.reset();
            else if (const std::optional<QColor> color = labelColorForNumber(*label)) item->color = color;
        }
    }
    // sort() reloaded the grid before the label colours were updated, so they need this second
    // reload.
    if (collectionView_) collectionView_->reloadData();
}

void QVRViewController::checkContentsValidity() {
    FolderItemPtr first;
    // One ordinary item is enough as a test, because the items come from the listing of a single
    // folder. Special items stand for no entry and are passed over, and a screen without ordinary
    // items has nothing to correct.
    for (const FolderItemPtr& item : std::as_const(images_))
        if (!item->special) {
            first = item;
            break;
        }
    if (!first || pathIsWithin(first->path, folderPath_)) return;
    platform::logLine(QStringLiteral("*** changed ***"));
    for (const FolderItemPtr& item : std::as_const(images_)) {
        if (item->special) continue;
        item->path = folderPath_ + QLatin1Char('/') + QFileInfo(item->path).fileName();
    }
    // The window controller is told after the items here are corrected, and not at all when they
    // were already in the folder.
    if (document_)
        if (auto* controller = dynamic_cast<KXWindowController*>(document_->windowController()))
            controller->checkContentsValidity();
}

// ---------------------------------------------------------------- opening

void QVRViewController::openItemAtIndex(quint64 index) {
    const FolderItemPtr item = itemForIndex(index);
    if (!item || !collectionView_) return;
    collectionView_->openEntry(item, {}, collectionView_->frameForItemAtIndex(index));
}

void QVRViewController::openFile(const QString& path, const FolderItemInfo& info) {
    openingItemPath_ = info.item ? info.item->path : path;
    if (isRevealInFinder(path) || (info.item && info.item->special)) {
        platform::showItemsInFileManager({folderPath_});
        return;
    }
    platform::openWithDefaultApplication(path);
    if (!collectionView_ || !info.item) return;
    // Rectangle and icon are taken now, since the grid may scroll or the items be rebuilt during
    // the 0.1 s before the zoom starts.
    const QRect cell(collectionView_->mapToGlobal(info.frame.topLeft().toPoint()), info.frame.size().toSize());
    const QImage icon = info.item->icon;
    platform::runAfter(0.1, this, [this, cell, icon] { showTransition(cell, icon, false); });
}

bool QVRViewController::openFolder(const QString& path, const FolderItemInfo& info) {
    if (!navigationController_) return false;
    // Stale item paths are corrected first, so that the path remembered on the next line is one
    // that didAppearFromPop can find again in images_.
    checkContentsValidity();
    openingItemPath_ = info.item ? info.item->path : path;
    QRectF from;
    if (collectionView_ && view_) {
        collectionView_->hideTooltip();
        if (info.item)
            showTransition(QRect(collectionView_->mapToGlobal(info.frame.topLeft().toPoint()),
                                 info.frame.size().toSize()),
                           info.item->icon, false);
        // The push wants the cell in the coordinates of view_, whereas the zoom above runs in a
        // window of its own and takes global ones.
        const QPoint topLeft = collectionView_->mapTo(view_, info.frame.topLeft().toPoint());
        from = QRectF(topLeft, info.frame.size());
    }
    // The new screen gets an empty listing pointer, so it lists and watches its folder itself, but
    // it shares this screen's icon cache.
    auto screen = std::make_unique<QVRViewController>(QFileInfo(path).absoluteFilePath(), document_,
                                                      std::weak_ptr<FolderListing>(), givenIconCache_);
    // The grid is fetched before the screen is moved away, and held in a QPointer in case the push
    // does not keep it alive.
    QPointer<QVRCollectionView> pushedGrid = screen->collectionView();
    navigationController_->pushViewController(std::move(screen), from);
    if (pushedGrid) pushedGrid->justPushed();
    return true;
}

Qt::DropAction QVRViewController::dropFiles(const QStringList& paths, const QString& target, unsigned mask) {
    const QString into = target.isEmpty() ? folderPath_ : target;
    if (into.isEmpty() || paths.isEmpty()) return Qt::IgnoreAction;
    const FolderDropOutcome outcome = dropFilesOnto(paths, into, mask);
    for (const QString& error : outcome.errors) showFolderAlert(tr("The item could not be dropped."), error);
    // Handing the files to an application creates nothing in the folder, so there is no sound and
    // no new listing.
    if (outcome.openedWithApplication) return Qt::CopyAction;
    if (!outcome.created.isEmpty()) {
        platform::playSystemSound(platform::SystemSound::Complete);
        // The order matters on a root screen: this refills the shared listing, and loadIcons on
        // the next line reads from that listing. The other way round it would rebuild the items
        // without the new files.
        fileModifiedAtPath(into);
        reloadIconsAndReloadData();
    }
    // A partial success counts as ignored towards the drag. With two of three files copied, the
    // sound plays and the folder is listed again, yet the source is not told that the whole drop
    // went through.
    if (outcome.created.isEmpty() || !outcome.errors.isEmpty()) return Qt::IgnoreAction;
    // Every item arrived (items already in the folder need not move).
    return dropActionForMask(mask);
}

void QVRViewController::closeViewControllers(int count) {
    QPointer<QVRNavigationController> navigation(navigationController_);
    if (!navigation) return;
    for (int i = 0; i < count; ++i)
        platform::runAfter(0.2 * i, navigation, [navigation] {
            if (navigation) navigation->popViewController();
        });
}

void QVRViewController::back() {
    QPointer<QVRNavigationController> navigation(navigationController_);
    if (!navigation) return;
    // The pop may destroy this screen along with the back button, so it waits until the button's
    // click handler has returned.
    platform::runAfter(0, navigation, [navigation] {
        if (navigation) navigation->popViewController();
    });
}

void QVRViewController::didAppearByPush() {
    if (collectionView_) collectionView_->setFocus(Qt::OtherFocusReason);
}

std::optional<QRectF> QVRViewController::didAppearFromPop() {
    if (!collectionView_) return std::nullopt;
    collectionView_->setFocus(Qt::OtherFocusReason);
    collectionView_->sendHighlightFrameToBack();
    if (openingItemPath_.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < images_.size(); ++i) {
        // The item is looked up by path because its index may have changed through a merge or a
        // new sort while the sub-folder was shown. If it is gone, there is no zoom and no
        // rectangle.
        if (images_.at(i)->path != openingItemPath_) continue;
        const QRectF cell = collectionView_->frameForItemAtIndex(quint64(i));
        // In view first, so that the icon zooms back to where the cell is seen.
        collectionView_->scrollFrameToVisible(cell);
        showTransition(QRect(collectionView_->mapToGlobal(cell.topLeft().toPoint()), cell.size().toSize()),
                       images_.at(i)->icon, true);
        // The cell's frame is in grid coordinates and survives the scrolling; the mappings to
        // screen and view are made after it and so give the new position.
        return QRectF(collectionView_->mapTo(view_, cell.topLeft().toPoint()), cell.size());
    }
    return std::nullopt;
}

void QVRViewController::willDisappearFromPop() {
    // The zoom stops where it is; its window goes with this screen.
    if (transitionWindow_) transitionWindow_->hide();
}

void QVRViewController::showTransition(const QRect& cell, const QImage& icon, bool fadeIn) {
    // The running zoom ends before the check below, so it stops even when the view is hidden and
    // no new one starts.
    if (transitionWindow_) transitionWindow_->finish();
    if (!view_ || !view_->isVisible()) return;
    transitionWindow_ = QVRIconZoom::play(cell, icon, fadeIn, listMode());
}
