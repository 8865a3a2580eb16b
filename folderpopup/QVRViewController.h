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
#include "folderpopup/QVRNavigationController.h"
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
                          public TrellisCollectionViewDelegate {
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

    bool isRoot() const { return isRoot_; }
    QString folderPath() const { return folderPath_; }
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
    void updateEventStream();
    // Merges a fresh listing of the folder into the items.
    void fileModifiedAtPath(const QString& path);
    // Points the items back into the folder when they no longer lie in it.
    void checkContentsValidity();
    platform::FolderWatcher* watcher() const { return watcher_.get(); }

    // ---- opening (double click)
    void openItemAtIndex(quint64 index);
    // Goes back to the screen below, from the event loop.
    void back();

    // ---- data source
    quint64 numberOfCellsInCollectionView(TrellisCollectionView*) override;
    TrellisCollectionViewCell* collectionView(TrellisCollectionView* view, quint64 index) override;
    FolderItemPtr itemForIndex(quint64 index) const;

    // The scale icons are loaded at: the largest screen scale, at least 1.
    static double iconScale();

private:
    void buildView();
    void showNotice(const QString& text);
    DataModel* model() const;
    void armDelayedReload(bool reloadIcons);

    FolderItemList images_;
    QPointer<KXDocument> document_;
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
