#pragma once
// The folder popup's grid: a TrellisCollectionView with a list mode (rows as
// wide as the grid, 21 points high) and the highlight behind one item. It
// opens items on a click, drags files out, takes dropped files (with
// spring-loaded folders), moves the highlight with the keys and by typing a
// name, and shows the item menu with Open With and the labels.
#include "folderpopup/FolderItem.h"
#include "folderpopup/QVRHighlightView.h"
#include "folderpopup/QVRTooltipView.h"
#include "themes/TrellisCollectionView.h"
#include "platform/Scheduler.h"
#include "platform/Service.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QStringList>
#include <limits>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMimeData;
class CCTColorLabelMenuItemView;

// Stores the folder icon size a pinch asks for: a process-wide service. The
// process's own one only writes the setting "QVRIconSize"; the application
// installs the preferences', which also lays out the open grids again.
class FolderIconSize {
    QUIVER_SERVICE(FolderIconSize)
public:
    virtual ~FolderIconSize() = default;
    virtual void setIconSize(double size) = 0;
};

// What an open hands the folder screen: the item and its frame in the grid.
struct FolderItemInfo {
    FolderItemPtr item;
    QRectF frame;
};

// The folder screen's side of the grid.
class QVRCollectionViewDelegate {
public:
    virtual ~QVRCollectionViewDelegate() = default;
    virtual QString folderPath() const = 0;
    virtual FolderItemPtr itemForIndex(quint64 index) const = 0;
    // Answers whether a screen of the folder was pushed.
    virtual bool openFolder(const QString& path, const FolderItemInfo& info) = 0;
    virtual void openFile(const QString& path, const FolderItemInfo& info) = 0;
    virtual void fileModifiedAtPath(const QString& path) = 0;
    // mask: kDropMaskCopy, kDropMaskLink or 0 (move); an empty target is the
    // screen's own folder.
    // Answers what was done: the operation when every item was handled,
    // Qt::IgnoreAction otherwise (so a drag source never removes an item
    // that did not arrive).
    virtual Qt::DropAction dropFiles(const QStringList& paths, const QString& target, unsigned mask) = 0;
    virtual void closeViewControllers(int count) = 0;
    virtual void checkContentsValidity() = 0;
};

class QVRCollectionView : public TrellisCollectionView {
    Q_OBJECT
public:
    static constexpr double kListRowHeight = 21;
    static constexpr double kDragUpdateInterval = 0.2;
    static constexpr double kFolderSpringDelay = 1.5;
    static constexpr double kFolderSpringWillStartDelay = 1.25;
    static constexpr double kTypeSelectPause = 1.0;

    explicit QVRCollectionView(QWidget* parent = nullptr);
    ~QVRCollectionView() override;

    void setFolderDelegate(QVRCollectionViewDelegate* delegate) { folderDelegate_ = delegate; }
    QVRCollectionViewDelegate* folderDelegate() const { return folderDelegate_; }

    bool listMode() const { return listMode_; }
    void setListMode(bool listMode);

    // ---- items
    quint64 numberOfItems() const { return numberOfCells(); }
    FolderItemPtr itemAtIndex(quint64 index) const;
    // The cell's rectangle; a list row spans the grid's width.
    QRectF frameForItemAtIndex(quint64 index) const;
    // Items on the first row (0 when there are none).
    quint64 numberOfColums() const;
    // The first item whose frame holds the point, or kNotFound.
    quint64 itemIndexAtPoint(QPointF point) const;

    // ---- highlight
    quint64 highlightedIndex() const { return highlightedIndex_; }
    static constexpr double kHighlightAnimationDuration = 0.1;
    static constexpr double kHighlightAnimationStep = 1.0 / 60;
    void showHighlightFullFrame();
    // Animated, a shown highlight slides to the frame in 0.1 s.
    void showHighlightFrame(const QRectF& frame, bool animated);
    // Where the highlight is (or is sliding to).
    QRectF highlightFrame() const { return highlightTarget_; }
    void sendHighlightFrameToBack();
    void hideHighlightFrame();
    QVRHighlightView* highlightView() const { return highlight_; }
    // Scrolls the enclosing scroll view so that the frame can be seen.
    void scrollFrameToVisible(const QRectF& frame);

    // Whether a drag out of this grid is running (the grid must then outlive
    // its screen until the drag returns).
    bool isDraggingOut() const { return draggingOut_; }

    // ---- opening and the trash
    void openEntry(const FolderItemPtr& item, Qt::KeyboardModifiers modifiers, const QRectF& frame);
    // Moves the file to the trash; a failure shows an alert and deletes nothing.
    bool deleteFileAt(const QString& path);
    // Shows the file manager's properties window for the path.
    void getInfo(const QString& path);

    // ---- keys
    void highlightNext(quint64 count);
    void highlightPrevious(quint64 count);
    void highlightWithKeywords(const QString& typed);
    // Type-select of the characters typed at `now` (seconds).
    void typeSelect(const QString& characters, double now);
    QString typedText() const { return keyDownString_; }

    // ---- pinch
    // A pinch of the magnification: in grid mode asks for the icon size
    // (1 + m) x the current size (60 to 256 both), then hides the highlight
    // and the tooltip.
    void magnify(double magnification);

    // ---- the preview panel
    // Previews the highlighted item (never the reveal item).
    void showPopover();
    // Previews the highlighted item, or the one under the pointer.
    void displayPopover();
    quint64 previewIndex() const { return previewIndex_; }

    void hoverOverCellAtIndex(quint64 index) override;
    void hoverOutOfLastCell() override;

    // ---- drop in
    // Finds and highlights the drop target under the point.
    void checkHighlight(QPointF point);
    QString droppingFolderPath() const { return droppingFolderPath_; }
    void justPushed() { justPushed_ = true; }
    void folderSpringWillStart(int count);
    void springOpen();
    bool folderSpringPending() const { return folderSpringTimer_.isActive(); }
    static int springOpenDepth();
    // Hands a drop to the folder screen; answers what was done.
    Qt::DropAction performDrop(const QMimeData* data, Qt::KeyboardModifiers modifiers, bool fromThisGrid);
    // One drag update at the point: answers the operation the modifiers ask
    // for, or Qt::IgnoreAction.
    Qt::DropAction draggingUpdated(QPointF point, Qt::KeyboardModifiers modifiers);
    void draggingEntered(bool fromThisGrid);
    void draggingExited();
    void concludeDragOperation();

    // ---- the item menu
    QMenu* menuForItem(const FolderItemPtr& item, const QRectF& frame);
    void fillOpenWithMenu(QMenu* menu, const QString& path);
    // The label view's current choice for the menu's item (-1 for none).
    qint64 currentlySelectedLabel(CCTColorLabelMenuItemView* view) const;
    void applyLabelToSelectedRows(CCTColorLabelMenuItemView* view);
    FolderItemPtr fileEntryForContextualMenu() const { return fileEntryForContextualMenu_; }

    // ---- tooltips (the whole name of a cell whose title is cut short)
    static constexpr double kTooltipDelay = 0.5;
    void setTooltipTitle(const QString& title) { tooltipTitle_ = title; }
    void setTooltipTargetFrame(const QRectF& frame) { tooltipTargetFrame_ = frame; }
    // The first tooltip of the grid shows 0.5 s later, later ones at once.
    void showTooltip();
    void showTooltipMain();
    void hideTooltip() { hideTooltip(true); }
    void hideTooltipWithoutAnimation() { hideTooltip(false); }
    void hideTooltip(bool animated);
    QVRTooltipView* tooltipView() const { return tooltipView_.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }
    bool event(QEvent* event) override;

private:
    void checkContentsValidity();
    void moveHighlight(qint64 step);
    void clearSpringState();
    void startDragOut(QMouseEvent* event);
    void autoscroll(QPointF point, double now);
    void showItemMenu(QPointF point, QPoint globalPos);

    bool listMode_ = false;
    QVRHighlightView* highlight_ = nullptr;
    QVRCollectionViewDelegate* folderDelegate_ = nullptr;
    quint64 highlightedIndex_ = kNotFound;
    quint64 hoverIndex_ = kNotFound; // the cell under the pointer
    QRectF highlightTarget_;
    platform::Timer highlightAnimation_;
    std::optional<platform::UserDefaults::SaveHold> pinchSaveHold_; // while a pinch runs

    // pointer
    QPointF mouseDownLocation_;
    bool mousePressed_ = false;
    bool mouseDragged_ = false;
    quint64 mouseDownIndex_ = 0;
    QPointer<TrellisCollectionViewCell> mouseDownIconView_;
    QString draggingFilePath_;     // the file dragged out since the last press
    bool noDragThisPress_ = false; // the reveal item, or the second click of a double click
    bool draggingOut_ = false;

    // keys
    QString keyDownString_;
    bool hasTypedText_ = false;
    double lastKeyDownInterval_ = -1e9;
    quint64 previewIndex_ = kNotFound;
    QRectF previewFrame_;

    // drop in
    platform::Timer dragUpdateTimer_;
    double lastDragUpdate_ = 0;
    bool dragFromThisGrid_ = false;
    QString droppingFolderPath_;
    platform::Timer folderSpringTimer_;
    platform::Timer folderSpringWillStartTimer_;
    int springBlinkCount_ = 0;
    bool justPushed_ = false;

    FolderItemPtr fileEntryForContextualMenu_;

    QString tooltipTitle_;
    QRectF tooltipTargetFrame_;
    platform::Timer tooltipTimer_;
    std::unique_ptr<QVRTooltipView> tooltipView_;
};
