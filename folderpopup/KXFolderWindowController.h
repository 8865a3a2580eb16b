#pragma once
// The window controller of one docked folder. Beside the tab and content
// windows of KXWindowController it keeps what every screen of the folder
// shares while the folder stays docked: the icon cache (500 icons), the
// folder listing, and the watch of the folder itself. Its content is the
// folder popup: a QVRNavigationController with one QVRViewController per
// folder level, made at every expand and dropped at every collapse.
//
// The folder is followed through an O_PATH descriptor: when the folder is
// moved or renamed, the descriptor still names it, so the record is pointed
// at the new place, the tab retitled, the record saved and the popup rebuilt.
//
// Made by the application's window-controller factory for every folder
// record (two-phase: KXWindowController::create<KXFolderWindowController>).
// Main thread only.
#include "docked/KXWindowController.h"
#include "folderpopup/FolderIcons.h"
#include "folderpopup/QVRNavigationController.h"
#include "folderpopup/QVRViewController.h"
#include "notes/KXDocument.h"
#include "platform/documents/FolderWatcher.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <memory>

class KXFolderWindowController : public KXWindowController {
    Q_OBJECT
public:
    explicit KXFolderWindowController(KXDocument* document) : KXWindowController(document) {}
    ~KXFolderWindowController() override;

    // The folder record's document (the one given to the constructor).
    KXDocument* document() const override { return static_cast<KXDocument*>(KXWindowController::document()); }

    void setUp() override;

    // ---- hooks
    void loadNib() override;
    void unloadNib() override;
    std::unique_ptr<ContentWindow> generateContentWindowInScreen(
        const std::optional<platform::ScreenInfo>& screen) override;
    void checkContentsValidity() override;
    // The preview panel goes first: it must not float over the fold.
    void collapse(QObject* sender) override;
    void animationDidEnd(ProgressAnimation* animation) override;
    bool animationWindowHasShadow() override { return false; }
    QMenu* contextualMenu() override;
    void windowDraggingRightMouseDown(MovableView* view) override;
    void windowCursorDidStop(MovableView* view) override;
    std::unique_ptr<QWidget> viewControllerInPopover() override;
    int popoverAppearance() override { return 1; }
    // "Close": hides the windows, saves and closes the record, then removes
    // the record file (only inside the folder-records folder). The docked
    // folder itself is never touched.
    void delete_(QObject* sender) override;

    // ---- menu actions
    void sortByName(QObject* sender = nullptr);
    void sortByCreationDate(QObject* sender = nullptr);
    void sortByModificationDate(QObject* sender = nullptr);
    void sortByFileType(QObject* sender = nullptr);
    void sortInAscending(QObject* sender = nullptr);
    void sortInDescending(QObject* sender = nullptr);
    void folderStackGrid(QObject* sender = nullptr);
    void folderStackList(QObject* sender = nullptr);
    void revealInFinder(QObject* sender = nullptr);

    // Relayout after an icon size or spacing change; the icon cache is
    // flushed 1 s after the last of a burst.
    void updateCollectionView() override;
    void updateCollectionViewClearingIconCache();

    // ---- the folder
    // The record's folder path (empty when the record does not resolve, or
    // names a folder that is gone). Resolved again only when the record
    // changed or the folder is no longer there.
    QString folderPath() const;
    // The name the tab shows when the folder cannot be found.
    QString folderName() const;
    void loadContents();
    std::shared_ptr<FolderListing> contentsOfDirectory() const { return contentsOfDirectory_; }
    const FolderIconCachePtr& iconCache() const { return iconCache_; }
    QVRNavigationController* navigationController() const { return navigationController_.get(); }
    QString lastFolderPath() const { return lastFolderPath_; }

    // ---- the watch
    void updateEventStream();
    // One changed path: a change inside the folder re-lists it; a change of
    // the folder itself follows it to its new place.
    void fileModifiedAtPath(const QString& path);
    platform::FolderWatcher* watcher() const { return watcher_.get(); }
    // Where the folder is now, by its descriptor (empty when it is gone).
    QString currentPathOfWatchedFolder() const;

private:
    void changeSort(const QString& key);
    void changeDirection(bool ascending);
    void changeStackType(qint64 type);
    void sortAllScreens();
    void closeFolderDescriptor();
    // The screens showing the folder's own level: the popup's root and the
    // hover preview's screen, each while it is shown.
    QList<QVRViewController*> shownRootScreens() const;

    std::unique_ptr<QVRNavigationController> navigationController_;
    FolderIconCachePtr iconCache_ = std::make_shared<FolderIconCache>();
    platform::Timer timer_;
    std::unique_ptr<platform::FolderWatcher> watcher_;
    int folderFd_ = -1;
    QString watchedPath_;
    QString lastFolderPath_;
    mutable QByteArray resolvedRecord_; // the record resolvedPath_ came from
    mutable QString resolvedPath_;
    std::shared_ptr<FolderListing> contentsOfDirectory_;
    std::unique_ptr<QMenu> menu_;
    QPointer<QVRViewController> previewScreen_;
};
