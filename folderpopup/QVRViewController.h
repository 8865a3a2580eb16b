#pragma once
// One screen of the folder popup: the entries of one folder level in a grid
// or list (QVRCollectionView in a QVRScrollView), sorted by the folder
// record's settings, with icons loaded in the background, a title and back
// button on sub-folder screens, and a watch of the folder that merges its
// changes into the shown items.
//
// The folder's listing and icon cache belong to the folder window controller
// and are shared weakly: a screen made without them (the hover preview) lists
// the folder itself and keeps its icons in its items only. Main thread only.
#include "folderpopup/FolderIcons.h"
#include "folderpopup/FolderItem.h"
#include "folderpopup/QVRCollectionView.h"
#include "folderpopup/QVRIconZoom.h"
#include "folderpopup/QVRNavigationController.h"
#include "folderpopup/QVRScrollView.h"
#include "platform/Scheduler.h"
#include "platform/documents/FolderWatcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class DataModel;
class KXDocument;
class QLabel;
class QToolButton;

// Stops a folder watch and frees it from the event loop: the watch being
// replaced may be the one whose report is being handled.
inline void retireWatcher(std::unique_ptr<platform::FolderWatcher>& watcher) {
    if (!watcher) return;
    watcher->stop();
    watcher->disconnect();
    watcher.release()->deleteLater();
}

using FolderListing = QList<FolderEntry>;
using FolderListingPtr = std::shared_ptr<FolderListing>;

class QVRViewController : public QObject,
                          public QVRNavigationControllerViewController,
                          public TrellisCollectionViewDataSource,
                          public TrellisCollectionViewDelegate,
                          public QVRCollectionViewDelegate {
    Q_OBJECT
public:
    // A screen of the folder (empty: the record's folder cannot be found)
    // with its view made and its items listed.
    QVRViewController(const QString& folderPath, KXDocument* document, std::weak_ptr<FolderListing> listing,
                      std::weak_ptr<FolderIconCache> iconCache);
    ~QVRViewController() override;

    // ---- navigation screen
    QWidget* view() override { return view_; }
    QVRNavigationController* navigationController() const override { return navigationController_; }
    void setNavigationController(QVRNavigationController* controller) override { navigationController_ = controller; }
    void didAppearByPush() override;
    std::optional<QRectF> didAppearFromPop() override;
    void willDisappearFromPop() override;
    // The icon zoom for a cell at `cell` (global coordinates).
    void showTransition(const QRect& cell, const QImage& icon, bool fadeIn);
    QVRIconZoom* transitionWindow() const { return transitionWindow_; }

    bool isRoot() const { return isRoot_; }
    QString folderPath() const override { return folderPath_; }
    // Whether the record shows its folders as a list (read at every call).
    bool listMode() const;
    QVRCollectionView* collectionView() const { return collectionView_; }
    QLabel* titleField() const { return titleField_; }
    QToolButton* backButton() const { return backButton_; }
    // The notice shown in place of the items (a missing or unreadable
    // folder); hidden while the items show.
    QLabel* missingFolderText() const { return missingText_; }

    const FolderItemList& images() const { return images_; }
    // Rebuilds the items from the folder's entries and sorts them.
    void loadIcons();
    // Sorts the items by the record's settings and reloads the grid.
    void sort();
    // Cell size for the view style; a full reload 0.05 s later.
    void updateCellSize();
    void reloadIconsAndReloadData();

    // ---- the folder watch
    // Watches the folder, unless this is the root screen of a folder whose
    // controller watches it (and hands its changes on through mergeListing).
    void updateEventStream();
    // Lists the folder once (refilling the controller's listing on the root
    // screen) and merges it into the items.
    void fileModifiedAtPath(const QString& path) override;
    // Merges the folder's entries, listed by the caller, into the items.
    void mergeListing(const FolderListing& fresh);
    // Points the items back into the folder when they no longer lie in it.
    void checkContentsValidity() override;
    platform::FolderWatcher* watcher() const { return watcher_.get(); }

    // ---- opening and dropping
    void openItemAtIndex(quint64 index);
    // Opens a file (or the reveal item: the folder itself).
    void openFile(const QString& path, const FolderItemInfo& info) override;
    // Pushes a screen of the sub-folder; false when there is no stack to push on.
    bool openFolder(const QString& path, const FolderItemInfo& info) override;
    // Copies, moves or links the paths into the target (empty: this folder),
    // or opens them with an application target; failures are shown in an
    // alert, and the folder is listed again when anything changed.
    Qt::DropAction dropFiles(const QStringList& paths, const QString& target, unsigned mask) override;
    // Pops `count` screens, one every 0.2 s (the first from the event loop).
    void closeViewControllers(int count) override;
    // Goes back to the screen below, from the event loop.
    void back();

    // ---- data source
    quint64 numberOfCellsInCollectionView(TrellisCollectionView*) override;
    TrellisCollectionViewCell* collectionView(TrellisCollectionView* view, quint64 index) override;
    FolderItemPtr itemForIndex(quint64 index) const override;

    // The scale icons are loaded at: the largest screen scale, at least 1.
    static double iconScale();

private:
    void buildView();
    void showNotice(const QString& text);
    DataModel* model() const;
    void armDelayedReload(bool reloadIcons);
    // The root screen of a folder whose controller's listing it was given.
    bool sharesListing() const;

    FolderItemList images_;
    QPointer<KXDocument> document_;
    QPointer<QVRIconZoom> transitionWindow_;
    QString openingItemPath_;
    std::unique_ptr<platform::FolderWatcher> watcher_;
    platform::Timer reloadTimer_;
    bool isRoot_ = false;
    QPointer<QWidget> view_;
    QPointer<QVRCollectionView> collectionView_;
    QVRScrollView* scrollView_ = nullptr;
    QLabel* titleField_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QLabel* missingText_ = nullptr;
    QString folderPath_;
    std::weak_ptr<FolderListing> contentsOfDirectory_;
    QVRNavigationController* navigationController_ = nullptr;
    std::weak_ptr<FolderIconCache> givenIconCache_;
};
