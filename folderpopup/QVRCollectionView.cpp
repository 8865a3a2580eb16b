/*
 * Turns pointer, key, pinch and drag input on a folder's grid or list into opened items,
 * highlights, tooltips, previews and file drops. Opening and dropping go through folderDelegate_.
 * The state most paths share is highlightedIndex_: list hover, arrow keys, typing and drags set
 * it, and keys, preview and spring opening read it. While a drag is over the view, a repeating
 * timer calls draggingUpdated(), which scrolls, chooses the target kept in droppingFolderPath_ and
 * starts the spring timers; performDrop() then uses that target. A drag ends in draggingExited()
 * or concludeDragOperation(), which clear this state.
 */
#include "folderpopup/QVRCollectionView.h"

#include "settings/Settings.h"
#include "docked/CCTColorLabelMenuItemView.h"
#include "folderpopup/FolderDrop.h"
#include "folderpopup/KXAliasSolverWindowController.h"
#include "folderpopup/QVRIconZoom.h"
#include "folderpopup/QVRPreviewPanel.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/OpenWithMenu.h"
#include "platform/Resources.h"
#include "platform/SystemSounds.h"
#include "platform/UserDefaults.h"
#include "platform/documents/FileOperations.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <cmath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QWidgetAction>

namespace {

// How many levels spring opening has pushed during the current drag. It is shared by all grids,
// because the drag passes from the grid that opened a folder to the grid pushed above it.
int gSpringOpenDepth = 0;

// Empty when the item does not resolve to a local path. Without the alert an unreadable path is
// answered as it is, so callers that need to read it also ask isAccessible().
QString resolvedPath(const QString& path, bool showAlert) {
    const QUrl resolved = FileManagerAliases::aliasResolvedTest(QUrl::fromLocalFile(path), nullptr, showAlert);
    return resolved.isLocalFile() ? resolved.toLocalFile() : QString();
}

// Takes the drag or drop with the action, or refuses it for IgnoreAction.
void answerDrop(QDropEvent* event, Qt::DropAction action) {
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// Links that are not local files are dropped, so a drag made up only of those gives an empty list
// and is refused.
QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (!data) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

} // namespace

QVRCollectionView::QVRCollectionView(QWidget* parent) : TrellisCollectionView(parent) {
    highlight_ = new QVRHighlightView(this);
    highlight_->hide();
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

QVRCollectionView::~QVRCollectionView() {
    tooltipTimer_.stop();
    highlightAnimation_.stop();
}

// A row is as wide as the view, and at least 1 so that a view without a width still has a valid
// cell. For the grid no size is set here: the caller has to do that.
void QVRCollectionView::setListMode(bool listMode) {
    listMode_ = listMode;
    highlight_->setListMode(listMode);
    if (listMode_) setCellSize(QSizeF(std::max(1, width()), kListRowHeight));
}

void QVRCollectionView::resizeEvent(QResizeEvent* event) {
    // Set before the base class handles the resize, so that its layout already works with the new
    // row width.
    if (listMode_ && cellSize().width() != width()) setCellSize(QSizeF(std::max(1, width()), kListRowHeight));
    TrellisCollectionView::resizeEvent(event);
    // Items have moved under the pointer, so neither the spring timers nor the highlight's old
    // frame fit any more.
    clearSpringState();
    if (highlightedIndex_ != kNotFound) hideHighlightFrame();
}

void QVRCollectionView::checkContentsValidity() {
    if (folderDelegate_) folderDelegate_->checkContentsValidity();
}

// ---------------------------------------------------------------- items

FolderItemPtr QVRCollectionView::itemAtIndex(quint64 index) const {
    // Null without a delegate or for an index past the end, so callers test the item they get.
    if (!folderDelegate_ || index >= numberOfItems()) return {};
    return folderDelegate_->itemForIndex(index);
}

QRectF QVRCollectionView::frameForItemAtIndex(quint64 index) const {
    QRectF frame = rectForCellAtIndex(qint64(index));
    if (listMode_) frame.setWidth(width());
    return frame;
}

// Counts the items that share the first item's top edge. With ten items in rows of four, item 4 is
// the first with another y and the answer is 4; with only three items it is 3, and in a list 1.
// The Up and Down keys step by it.
quint64 QVRCollectionView::numberOfColums() const {
    const quint64 count = numberOfItems();
    if (count == 0) return 0;
    const double y = frameForItemAtIndex(0).y();
    quint64 columns = 1;
    while (columns < count && frameForItemAtIndex(columns).y() == y) ++columns;
    return columns;
}

// Tries the frames one by one; a point in a gap between cells belongs to no item.
quint64 QVRCollectionView::itemIndexAtPoint(QPointF point) const {
    const quint64 count = numberOfItems();
    for (quint64 i = 0; i < count; ++i)
        if (frameForItemAtIndex(i).contains(point)) return i;
    return kNotFound;
}

// ---------------------------------------------------------------- highlight

void QVRCollectionView::clearSpringState() {
    folderSpringTimer_.stop();
    folderSpringWillStartTimer_.stop();
    // checkHighlight() compares with this path, so clearing it lets the timers start afresh when
    // the pointer comes back to the same folder.
    droppingFolderPath_.clear();
}

// The mark for a drop into the shown folder itself: clearing the spring state empties
// droppingFolderPath_, which performDrop() takes as no item target.
void QVRCollectionView::showHighlightFullFrame() {
    clearSpringState();
    highlightedIndex_ = kNotFound;
    highlightAnimation_.stop();
    highlight_->setFullscreenMode(true);
    const QRectF visible = visibleRect();
    // Only the visible part is framed, since the view can be much taller than its scroll area.
    highlightTarget_ = QRectF(0, int(visible.y()), int(visible.width()), int(visible.height()));
    highlight_->setGeometry(highlightTarget_.toRect());
    highlight_->show();
    highlight_->lower();
    highlight_->update();
}

void QVRCollectionView::showHighlightFrame(const QRectF& frame, bool animated) {
    // Animated, a shown item highlight slides to the frame; a new one (or
    // the whole-view frame) takes it at once.
    const bool slide = animated && highlight_->isVisible() && !highlight_->fullscreenMode();
    // The present geometry, not the old target, so a slide cut short by the next key goes on from
    // where it is.
    const QRectF from = highlight_->geometry();
    highlightAnimation_.stop();
    // Holds the final frame from the start; keys and preview use it and so never see a frame from
    // the middle of a slide.
    highlightTarget_ = frame;
    highlight_->setFullscreenMode(false);
    if (slide && from != frame.toAlignedRect()) {
        const double start = platform::monotonicNow();
        highlightAnimation_.startRepeating(kHighlightAnimationStep, this, [this, from, frame, start] {
            // Progress follows the clock and not the number of steps, so late timer calls do not
            // lengthen the slide. At t = 0.5 an edge going from 0 to 100 stands at 50.
            double t = (platform::monotonicNow() - start) / kHighlightAnimationDuration;
            if (t > 0.999) t = 1; // the last step lands exactly
            const auto mix = [t](double a, double b) { return a + (b - a) * t; };
            highlight_->setGeometry(QRectF(mix(from.x(), frame.x()), mix(from.y(), frame.y()),
                                           mix(from.width(), frame.width()), mix(from.height(), frame.height()))
                                        .toAlignedRect());
            if (t >= 1) highlightAnimation_.stop();
        });
    } else {
        highlight_->setGeometry(frame.toAlignedRect());
    }
    highlight_->setListMode(listMode_);
    highlight_->show();
    highlight_->lower();
    highlight_->update();
}

void QVRCollectionView::sendHighlightFrameToBack() {
    if (highlight_->isVisible()) highlight_->lower();
}

// The slide is stopped first, and the index is cleared with the frame so that no key acts on an
// item that is no longer marked.
void QVRCollectionView::hideHighlightFrame() {
    highlightAnimation_.stop();
    highlight_->hide();
    highlightedIndex_ = kNotFound;
}

void QVRCollectionView::hoverOverCellAtIndex(quint64 index) {
    // Replaces the grid's hover marks: cells never tint under the pointer;
    // only the tooltip follows it, and in a list the highlight.
    const bool entered = index != hoverIndex_;
    hoverIndex_ = index;
    if (entered) {
        TrellisCollectionViewCell* cell = index < numberOfItems() ? cellAtIndex(index) : nullptr;
        const FolderItemPtr item = cell ? itemAtIndex(index) : FolderItemPtr();
        // Only a title that is cut off gets a tooltip; entering any other cell takes away the one
        // shown.
        if (item && cell->titleTruncated()) {
            setTooltipTitle(item->name);
            setTooltipTargetFrame(frameForItemAtIndex(index));
            showTooltip();
        } else {
            hideTooltip(true);
        }
    }
    // In a grid the highlight belongs to the keys and drags, so hovering leaves it alone.
    if (!listMode_ || index >= numberOfItems()) return;
    highlightedIndex_ = index;
    showHighlightFrame(frameForItemAtIndex(index), false);
}

void QVRCollectionView::hoverOutOfLastCell() {
    TrellisCollectionView::hoverOutOfLastCell();
    hoverIndex_ = kNotFound;
    hideTooltip(true);
}

// ---------------------------------------------------------------- pointer

void QVRCollectionView::mousePressEvent(QMouseEvent* event) {
    TrellisCollectionView::mousePressEvent(event);
    checkContentsValidity();
    if (event->button() != Qt::LeftButton) return;
    mousePressed_ = true;
    // A press counts as a click until the first move with the button down; mouseReleaseEvent()
    // opens the item only while this is false.
    mouseDragged_ = false;
    draggingFilePath_.clear();
    noDragThisPress_ = false;
    mouseDownLocation_ = event->position();
    const quint64 index = itemIndexAtPoint(event->position());
    if (index == kNotFound) return;
    mouseDownIndex_ = index;
    mouseDownIconView_ = cellAtIndex(index);
    if (mouseDownIconView_) mouseDownIconView_->setHighlighted(true);
}

void QVRCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first release opened the item already; this click opens nothing.
    event->accept();
    // Set as if a drag had been made: mouseDragged_ keeps the release that follows from opening
    // the item a second time, and noDragThisPress_ keeps a move from starting a real drag.
    mousePressed_ = true;
    mouseDragged_ = true;
    noDragThisPress_ = true;
}

void QVRCollectionView::mouseMoveEvent(QMouseEvent* event) {
    // Moves without a press of ours are plain hovering, which the base class handles.
    if (!mousePressed_ || !(event->buttons() & Qt::LeftButton)) {
        TrellisCollectionView::mouseMoveEvent(event);
        return;
    }
    hideTooltip();
    if (mouseDownIconView_) mouseDownIconView_->setHighlighted(false);
    if (!mouseDragged_) {
        mouseDragged_ = true;
        const QPointF d = event->position() - mouseDownLocation_;
        // The first move has to be more than 3 points long to start a drag: (2, 2) gives 8 and
        // waits, (3, 1) gives 10 and goes on. Later moves skip this test.
        if (d.x() * d.x() + d.y() * d.y() <= 9) return;
    }
    // One press starts at most one drag, and none when it hit no item or the item was refused.
    if (!draggingFilePath_.isEmpty() || noDragThisPress_ || !mouseDownIconView_) return;
    startDragOut(event);
}

void QVRCollectionView::startDragOut(QMouseEvent* event) {
    const FolderItemPtr item = itemAtIndex(mouseDownIndex_);
    if (!item || item->special) {
        // The reveal item has no file to drag; the mark saves trying again at each further move of
        // this press.
        noDragThisPress_ = true;
        return;
    }
    draggingFilePath_ = item->path;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(item->path)});
    // exec() below runs its own event loop until the drag ends, and the view can be destroyed
    // meanwhile; the guard is tested before any member is touched again.
    QPointer<QVRCollectionView> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (mouseDownIconView_ && !mouseDownIconView_->image().isNull()) {
        // The icon as it sits in its cell, lifted 14 points in a grid; under
        // the pointer in a list.
        const QRect cell = mouseDownIconView_->geometry();
        const QRect icon = QVRIconZoom::iconRectForCell(cell, listMode_);
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels and then marked with the ratio: at ratio 2 a 64-point icon
        // becomes 128 pixels and is still drawn 64 points wide, but sharp.
        QPixmap picture = QPixmap::fromImage(
            mouseDownIconView_->image().scaled(icon.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture.setDevicePixelRatio(ratio);
        drag->setPixmap(picture);
        const QPointF pointer = event->position();
        // In the grid this is the pointer's place within the icon plus 14 downwards. With the
        // pointer at y 50 and the icon at y 30 it is 34 instead of 20, which lifts the picture by
        // 14.
        drag->setHotSpot(listMode_ ? QPoint(int(picture.deviceIndependentSize().width() / 2), 0)
                                   : (pointer - QPointF(icon.x(), icon.y() - 14)).toPoint());
    }
    draggingOut_ = true;
    const Qt::DropAction done = drag->exec(Qt::MoveAction, Qt::MoveAction);
    if (!self) return;
    draggingOut_ = false;
    mousePressed_ = false;
    if (done == Qt::IgnoreAction || draggingFilePath_.isEmpty()) return;
    if (done == Qt::MoveAction) platform::logLine(QStringLiteral("** move **"));
    // The item has probably left its folder, so the delegate is told to look at that folder again.
    if (folderDelegate_) folderDelegate_->fileModifiedAtPath(QFileInfo(draggingFilePath_).absolutePath());
    draggingFilePath_.clear();
}

void QVRCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    TrellisCollectionView::mouseReleaseEvent(event);
    if (mouseDownIconView_) mouseDownIconView_->setHighlighted(false);
    mouseDownIconView_ = nullptr;
    // Kept before the flag is cleared. After a drag out the flag is already false, so a release
    // that still arrives opens nothing.
    const bool pressed = mousePressed_;
    mousePressed_ = false;
    if (event->button() != Qt::LeftButton || !pressed || mouseDragged_) return;
    const quint64 index = itemIndexAtPoint(event->position());
    if (index == kNotFound) return;
    openEntry(itemAtIndex(index), event->modifiers(), frameForItemAtIndex(index));
}

void QVRCollectionView::openEntry(const FolderItemPtr& item, Qt::KeyboardModifiers modifiers, const QRectF& frame) {
    if (!item || !folderDelegate_) return;
    // The reveal item stands for the shown folder, which is opened in the file manager.
    if (item->special) {
        platform::openWithDefaultApplication(folderDelegate_->folderPath());
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        platform::showItemsInFileManager({item->path});
        return;
    }
    QString path = item->path;
    if (FileManagerAliases::isAlias(path)) {
        // Resolved without an alert first, since here it is only asked what the link leads to. A
        // link that does not resolve gives an empty path, which does not exist.
        const QFileInfo target(resolvedPath(path, false));
        const bool exists = target.exists();
        // With this setting on, a link to a folder keeps its own path and goes to openFile() below
        // instead of being opened as a level of the popup.
        const bool folderInFileManager = settings::boolValue(QLatin1String(Settings::KXOpenFolderAliasInFinder));
        if (exists && target.isDir() && folderInFileManager) {
            // the link's own path, opened as a file
        } else if (exists && !target.isDir()) {
            // the link's own path
        } else {
            // Reached for a folder to be shown in the popup and for a target that is not there.
            // Now alerts are allowed, and an empty answer ends the opening.
            path = resolvedPath(path, true);
            if (path.isEmpty()) return;
        }
    }
    const FolderItemInfo info{item, frame};
    const QFileInfo file(path);
    // A folder becomes a new level, except a package, which counts as a file, and a link that kept
    // its own path above. isDir() follows links, so without the last test such a link would be
    // taken for a folder.
    if (file.isDir() && !isFilePackageAtPath(path) && !(path == item->path && FileManagerAliases::isAlias(path)))
        folderDelegate_->openFolder(path, info);
    else folderDelegate_->openFile(path, info);
}

// True only when the item is in the Trash; a failure is shown to the user and changes nothing in
// the grid.
bool QVRCollectionView::deleteFileAt(const QString& path) {
    if (path.isEmpty() || isRevealInFinder(path)) return false;
    platform::DocumentError error;
    if (platform::moveItemToTrash(path, &error).isEmpty()) {
        showFolderAlert(tr("“%1” could not be moved to the Trash.").arg(QFileInfo(path).fileName()), error.description);
        return false;
    }
    platform::playSystemSound(platform::SystemSound::TrashEmpty);
    if (folderDelegate_) folderDelegate_->fileModifiedAtPath(QFileInfo(path).absolutePath());
    // The items behind the deleted one move up, so the old index would now mark another item.
    hideHighlightFrame();
    return true;
}

void QVRCollectionView::getInfo(const QString& path) {
    if (path.isEmpty() || isRevealInFinder(path)) return;
    platform::showItemPropertiesInFileManager({path});
}

// ---------------------------------------------------------------- keys

void QVRCollectionView::keyPressEvent(QKeyEvent* event) {
    checkContentsValidity();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = mods & Qt::ControlModifier;
    // The range is tested again because the list can have become shorter since the index was set.
    const bool highlighted = highlightedIndex_ != kNotFound && highlightedIndex_ < numberOfItems();
    const FolderItemPtr item = highlighted ? itemAtIndex(highlightedIndex_) : FolderItemPtr();
    // The reveal item has no file: trashing, inspecting and revealing skip it.
    const bool fileItem = item && !item->special;
    // The target frame, because the highlight itself may still be sliding.
    const QRectF highlightFrame = highlight_->isVisible() ? highlightTarget_ : QRectF();
    auto goBack = [this] {
        if (folderDelegate_) folderDelegate_->closeViewControllers(1);
    };
    int key = event->key();
    if (key == Qt::Key_Tab) key = Qt::Key_Right;
    if (key == Qt::Key_Backtab) key = Qt::Key_Left;

    // Command keys on the highlighted item (the reveal item has no file to
    // trash, inspect or reveal).
    if (command && highlighted) {
        switch (key) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            if (fileItem) deleteFileAt(item->path);
            return;
        case Qt::Key_Down:
        // No modifiers are passed on: the Control key held for this shortcut would make
        // openEntry() reveal the item instead of opening it.
        case Qt::Key_O: openEntry(item, {}, highlightFrame); return;
        case Qt::Key_I:
            if (fileItem) getInfo(item->path);
            return;
        case Qt::Key_R:
            if (fileItem && FileManagerAliases::isAlias(item->path)) {
                // For a link the file manager shows the target and not the link; nothing happens
                // for other items or when the link does not resolve.
                const QString target = resolvedPath(item->path, false);
                if (!target.isEmpty()) platform::showItemsInFileManager({target});
            }
            return;
        case Qt::Key_W: return;
        case Qt::Key_Y: displayPopover(); return;
        default: break;
        }
    }
    switch (key) {
    case Qt::Key_Space:
        if (QVRPreviewPanel::sharedPreviewPanelIsVisible()) {
            // The highlight may have moved since the panel opened, so its frame is taken again
            // before the panel goes.
            if (highlight_->isVisible()) previewFrame_ = highlightTarget_;
            QVRPreviewPanel::orderOutShared();
        } else {
            showPopover();
        }
        return;
    case Qt::Key_Left:
        // A list has one column, so Left goes back a level and Right opens the highlighted row; in
        // a grid both move the highlight.
        if (listMode_) goBack();
        else highlightPrevious(1);
        return;
    case Qt::Key_Right:
        if (listMode_ && highlighted) openEntry(item, {}, highlightFrame);
        else highlightNext(1);
        return;
    case Qt::Key_Down:
        if (!command) {
            highlightNext(numberOfColums());
            return;
        }
        break;
    case Qt::Key_Up:
        if (command) goBack();
        else highlightPrevious(numberOfColums());
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (highlighted) {
            // Here the modifiers are passed on, so Control with Return reveals the item in the
            // file manager.
            openEntry(item, mods, highlightFrame);
            return;
        }
        break;
    default: break;
    }
    typeSelect(event->text(), platform::monotonicNow());
}

void QVRCollectionView::typeSelect(const QString& characters, double now) {
    // Letters typed in quick succession add up: "d" and then "o" search for "d" and "do", while
    // after a pause "o" starts a new search. Before the first key there is no earlier time to
    // compare with, hence the flag.
    if (!hasTypedText_ || now - lastKeyDownInterval_ > kTypeSelectPause) keyDownString_.clear();
    hasTypedText_ = true;
    // Control characters (Escape, Backspace, ...) type nothing.
    QString printable;
    for (const QChar c : characters)
        if (c.isPrint()) printable += c;
    if (!printable.isEmpty()) {
        keyDownString_ += printable;
        highlightWithKeywords(keyDownString_);
    }
    // Set for keys that type nothing as well, so these also keep the typed text alive.
    lastKeyDownInterval_ = now;
}

// Takes the first match in the order shown, ignoring case. Without a match the highlight stays
// where it is.
void QVRCollectionView::highlightWithKeywords(const QString& typed) {
    const quint64 count = numberOfItems();
    for (quint64 i = 0; i < count; ++i) {
        const FolderItemPtr item = itemAtIndex(i);
        if (!item || !item->name.startsWith(typed, Qt::CaseInsensitive)) continue;
        highlightedIndex_ = i;
        const QRectF frame = frameForItemAtIndex(i);
        scrollFrameToVisible(frame);
        showHighlightFrame(frame, true);
        return;
    }
}

void QVRCollectionView::highlightNext(quint64 count) { moveHighlight(qint64(count)); }

void QVRCollectionView::highlightPrevious(quint64 count) { moveHighlight(-qint64(count)); }

void QVRCollectionView::moveHighlight(qint64 step) {
    const quint64 items = numberOfItems();
    if (items == 0 || step == 0) return;
    // An index whose highlight is hidden counts as none, and the keys then start from an end.
    const bool shown = highlight_->isVisible() && highlightedIndex_ != kNotFound;
    if (shown) {
        // Past either end the highlight stays where it is.
        if (step > 0 && highlightedIndex_ + quint64(step) >= items) return;
        // Tested before the addition below, because the index is unsigned and would wrap to a huge
        // number. With ten items in four columns, Up from item 3 stays, as does Down from item 7
        // since 11 is past the end.
        if (step < 0 && highlightedIndex_ < quint64(-step)) return;
        highlightedIndex_ += step;
    } else {
        // The first key marks the first or the last item, whatever the size of the step.
        highlightedIndex_ = step > 0 ? 0 : items - 1;
    }
    const QRectF frame = frameForItemAtIndex(highlightedIndex_);
    showHighlightFrame(frame, true);
    scrollFrameToVisible(frame);
    // An open preview follows the highlight.
    if (QVRPreviewPanel::sharedPreviewPanelIsVisible()) displayPopover();
}

void QVRCollectionView::scrollFrameToVisible(const QRectF& frame) {
    // ensureVisible() takes a point and margins around it; the centre with half the width and
    // height covers the whole frame. A frame from 100 to 180 is passed as 140 with a margin of 40.
    if (QScrollArea* area = enclosingScrollArea())
        area->ensureVisible(int(frame.center().x()), int(frame.center().y()), int(frame.width() / 2),
                            int(frame.height() / 2));
}

// ---------------------------------------------------------------- pinch

namespace {
// The program's own FolderIconSize: it writes the size to the settings as a whole number. The cast
// cuts off fractions, so magnify() rounds beforehand.
class IconSizeSetting : public FolderIconSize {
public:
    void setIconSize(double size) override { settings::setInteger(QLatin1String(Settings::QVRIconSize), qint64(size)); }
};

IconSizeSetting& iconSizeSetting() {
    static IconSizeSetting setting;
    return setting;
}
} // namespace

QUIVER_DEFINE_SERVICE(FolderIconSize, iconSizeSetting())

bool QVRCollectionView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            // Every step lays the grids out again; the settings file is
            // written once, when the fingers lift.
            pinchSaveHold_.emplace(settings::store());
            return true;
        // Ends the hold taken at the start of the pinch, so the settings file can be written
        // again.
        case Qt::EndNativeGesture: pinchSaveHold_.reset(); return true;
        case Qt::ZoomNativeGesture: magnify(gesture->value()); return true;
        default: break;
        }
    }
    return TrellisCollectionView::event(event);
}

void QVRCollectionView::magnify(double magnification) {
    // A value that is not finite would pass through the clamp or end at a limit, so it is left
    // out. A list has no icon size to pinch.
    if (!listMode_ && std::isfinite(magnification)) {
        // From the size in use: a stored size outside the range counts as clamped.
        const double current = std::clamp(double(settings::integerValue(QLatin1String(Settings::QVRIconSize))), 60.0,
                                          256.0);
        // The gesture value is a change relative to the current size: 0.1 at size 100 gives 110,
        // while at 250 it gives 275, which is held at 256.
        const double size = std::clamp(std::round((1 + magnification) * current), 60.0, 256.0);
        FolderIconSize::instance().setIconSize(size);
    }
    // The cells are about to change size, so marks placed for the old layout go.
    hideHighlightFrame();
    hideTooltip(true);
}

// ---------------------------------------------------------------- preview panel

void QVRCollectionView::showPopover() {
    // Asks for a highlighted file, whereas displayPopover() alone would fall back on the item
    // under the pointer.
    const FolderItemPtr item = highlightedIndex_ == kNotFound ? FolderItemPtr() : itemAtIndex(highlightedIndex_);
    if (!item || item->special) return;
    displayPopover();
}

void QVRCollectionView::displayPopover() {
    previewIndex_ = highlightedIndex_;
    previewFrame_ = highlight_->isVisible() ? highlightTarget_ : QRectF();
    if (previewIndex_ == kNotFound || previewIndex_ >= numberOfItems()) {
        // Without a usable highlight the item under the pointer is previewed, and nothing happens
        // if there is none.
        previewIndex_ = itemIndexAtPoint(mapFromGlobal(QCursor::pos().toPointF()));
        if (previewIndex_ == kNotFound) return;
        previewFrame_ = frameForItemAtIndex(previewIndex_);
    }
    const FolderItemPtr item = itemAtIndex(previewIndex_);
    if (!item || item->special) {
        // An open panel is closed rather than left showing the item before.
        QVRPreviewPanel::orderOutShared();
        return;
    }
    // The user asked for this item, so the offer to grant access may appear here.
    const QString path = resolvedPath(item->path, true);
    if (path.isEmpty() || !FileManagerAliases::isAccessible(path)) {
        QVRPreviewPanel::orderOutShared();
        return;
    }
    QVRPreviewPanel* panel = QVRPreviewPanel::sharedPreviewPanel();
    // The one panel is filled again in place, so stepping through items keeps it where the user
    // has moved it; only a hidden panel is centred.
    panel->previewPath(path, item->icon);
    if (!panel->isVisible()) {
        // Newly shown: centred on the grid's screen.
        const QRect screen = this->screen()->availableGeometry();
        panel->move(screen.center() - QPoint(panel->width() / 2, panel->height() / 2));
    }
    panel->show();
    panel->raise();
}

// ---------------------------------------------------------------- drop in

int QVRCollectionView::springOpenDepth() { return gSpringOpenDepth; }

void QVRCollectionView::draggingEntered(bool fromThisGrid) {
    lastDragUpdate_ = platform::monotonicNow();
    dragFromThisGrid_ = fromThisGrid;
    // Repeats the update while the pointer rests, so scrolling at an edge goes on without move
    // events. A running timer is also the sign that a drag is being followed, which
    // draggingUpdated() and dragMoveEvent() test.
    dragUpdateTimer_.startRepeating(kDragUpdateInterval, this, [this] {
        draggingUpdated(mapFromGlobal(QCursor::pos().toPointF()), QGuiApplication::queryKeyboardModifiers());
    });
}

Qt::DropAction QVRCollectionView::draggingUpdated(QPointF point, Qt::KeyboardModifiers modifiers) {
    justPushed_ = false;
    // The timer stands still after a spring open or at the end of the drag; no target is chosen
    // then.
    if (!dragUpdateTimer_.isActive()) return Qt::IgnoreAction;
    autoscroll(point, platform::monotonicNow());
    checkHighlight(point);
    // Tested after checkHighlight(), which has just set the index for this point.
    if (dragFromThisGrid_ && highlightedIndex_ == mouseDownIndex_ && highlightedIndex_ != kNotFound) {
        // An item over itself: no highlight, and no spring-loading either.
        clearSpringState();
        highlight_->setAlpha(1);
        hideHighlightFrame();
        return Qt::IgnoreAction;
    }
    return dropActionForMask(dropMaskForModifiers(modifiers));
}

void QVRCollectionView::autoscroll(QPointF point, double now) {
    QScrollArea* area = enclosingScrollArea();
    // Scrolling goes by elapsed time, so its speed does not depend on how often move events and
    // the timer call. A clock that runs backwards counts as no time.
    const double dt = std::max(0.0, now - lastDragUpdate_);
    lastDragUpdate_ = now;
    if (!area) return;
    const double y = mapTo(area, point.toPoint()).y();
    const double h = area->height();
    double delta = 0;
    // The zones add up: 100 points a second within 100 points of an edge, 200 within 50 and 600
    // within 25. Ten points from the bottom, 0.05 s scroll by 30. In a low area both edges can
    // apply and cancel out: at y 75 of 150 the sum is 0.
    if (y > h - 100) delta += 100 * dt;
    if (y > h - 50) delta += 100 * dt;
    if (y > h - 25) delta += 400 * dt;
    if (y < 100) delta -= 100 * dt;
    if (y < 50) delta -= 100 * dt;
    if (y < 25) delta -= 400 * dt;
    if (delta != 0) {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(bar->value() + int(std::lround(delta)));
    }
}

void QVRCollectionView::checkHighlight(QPointF point) {
    const quint64 count = numberOfItems();
    quint64 candidate = kNotFound;
    for (quint64 i = 0; i < count; ++i) {
        QRectF frame = frameForItemAtIndex(i);
        // Grid cells are tried 10 points smaller on each side, which leaves room between them to
        // drop into the shown folder itself. List rows are tried whole.
        if (!listMode_) frame.adjust(10, 10, -10, -10);
        if (frame.contains(point)) {
            candidate = i;
            break;
        }
    }
    const FolderItemPtr item = candidate == kNotFound ? FolderItemPtr() : itemAtIndex(candidate);
    if (!item || item->special) {
        showHighlightFullFrame();
        return;
    }
    highlightedIndex_ = candidate;
    // No alert here, since this runs many times during a drag.
    const QString path = resolvedPath(item->path, false);
    if (path.isEmpty() || !FileManagerAliases::isAccessible(path)) {
        showHighlightFullFrame();
        return;
    }
    // Only a plain folder or an application can take the files; over anything else the drop goes
    // to the shown folder.
    const bool folder = QFileInfo(path).isDir() && !isFilePackageAtPath(path);
    const bool application = !folder && applicationTargetAtPath(path).isValid();
    if (!folder && !application) {
        showHighlightFullFrame();
        return;
    }
    highlightedIndex_ = candidate;
    showHighlightFrame(frameForItemAtIndex(candidate), false);
    // An application takes files but has nothing to open, so the spring timers of a folder passed
    // before are stopped.
    if (application) {
        droppingFolderPath_ = path;
        folderSpringTimer_.stop();
        folderSpringWillStartTimer_.stop();
        highlight_->setAlpha(1);
        return;
    }
    // Still over the same folder: the timers run on. Starting them again at every update would
    // keep them from ever firing.
    if (path == droppingFolderPath_) return;
    droppingFolderPath_ = path;
    folderSpringTimer_.startOnce(kFolderSpringDelay, this, [this] { springOpen(); });
    folderSpringWillStartTimer_.startOnce(kFolderSpringWillStartDelay, this, [this] { folderSpringWillStart(0); });
    highlight_->setAlpha(1);
}

// Blinks the highlight as a warning before the folder opens. Calls 0 to 3 each plan the next after
// 0.1 s and call 4 does not, so the alpha goes 0, 1, 0, 1, 0; springOpen() puts it back to 1.
void QVRCollectionView::folderSpringWillStart(int count) {
    if (count + 1 < 5)
        folderSpringWillStartTimer_.startOnce(0.1, this, [this, count] { folderSpringWillStart(count + 1); });
    highlight_->setAlpha(highlight_->alpha() == 0 ? 1 : 0);
}

void QVRCollectionView::springOpen() {
    folderSpringWillStartTimer_.stop();
    dragUpdateTimer_.stop();
    // Copies, because the path is cleared before the folder is opened.
    const QString folder = droppingFolderPath_;
    const quint64 index = highlightedIndex_;
    folderSpringTimer_.stop();
    droppingFolderPath_.clear();
    highlight_->setAlpha(1);
    if (!folderDelegate_ || folder.isEmpty()) return;
    // The folder the timers ran for (the drag updates keep it under the pointer).
    const QString path = resolvedPath(folder, true);
    // The folder may have gone while the timer ran, or access may have been refused.
    if (path.isEmpty() || !QFileInfo(path).isDir()) return;
    const FolderItemPtr item = index == kNotFound ? FolderItemPtr() : itemAtIndex(index);
    // Only a level that was pushed counts: leaving the popup pops exactly
    // the levels spring-loading opened.
    if (folderDelegate_->openFolder(path, FolderItemInfo{item, item ? frameForItemAtIndex(index) : QRectF()}))
        ++gSpringOpenDepth;
}

void QVRCollectionView::draggingExited() {
    // A grid just pushed by a spring open drops nothing by itself: a drop
    // needs the user to release the button.
    justPushed_ = false;
    dragUpdateTimer_.stop();
    clearSpringState();
    highlight_->setAlpha(1);
    hideHighlightFrame();
    // The early return also leaves the level count alone, which the pushed grid needs when the
    // drag leaves the popup.
    if (!isVisible()) return; // replaced by a pushed screen
    if (QScrollArea* area = enclosingScrollArea()) {
        const QPoint p = area->mapFromGlobal(QCursor::pos());
        // The area is taken 5 points smaller on each side, so a pointer on the very edge already
        // counts as outside. Only then are the sprung levels closed.
        const QRect inner = area->viewport()->geometry().adjusted(5, 5, -5, -5);
        if (!inner.contains(p) && gSpringOpenDepth > 0 && folderDelegate_)
            folderDelegate_->closeViewControllers(gSpringOpenDepth);
    }
    gSpringOpenDepth = 0;
}

Qt::DropAction QVRCollectionView::performDrop(const QMimeData* data, Qt::KeyboardModifiers modifiers,
                                              bool fromThisGrid) {
    if (!folderDelegate_) return Qt::IgnoreAction;
    const unsigned mask = dropMaskForModifiers(modifiers);
    QString target;
    // An empty target means the folder shown. A target that no longer resolves refuses the drop,
    // so the files do not land in the shown folder instead.
    if (!droppingFolderPath_.isEmpty()) {
        target = resolvedPath(droppingFolderPath_, false);
        if (target.isEmpty()) return Qt::IgnoreAction;
    }
    if (fromThisGrid && target.isEmpty()) return Qt::IgnoreAction; // back into its own folder
    // An item cannot be moved into itself.
    if (!target.isEmpty() && !draggingFilePath_.isEmpty() && target == draggingFilePath_) return Qt::IgnoreAction;
    const QStringList paths = localPaths(data);
    if (paths.isEmpty()) return Qt::IgnoreAction;
    return folderDelegate_->dropFiles(paths, target, mask);
}

void QVRCollectionView::concludeDragOperation() {
    // Clears the drop target too, so it has to come after performDrop().
    clearSpringState();
    dragUpdateTimer_.stop();
    highlight_->setAlpha(1);
    hideHighlightFrame();
    gSpringOpenDepth = 0;
    // The whole frame goes: repaint everything it covered, margins included.
    if (QScrollArea* area = enclosingScrollArea()) area->viewport()->update();
}

void QVRCollectionView::dragEnterEvent(QDragEnterEvent* event) {
    if (localPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Remembers whether the drag began in this grid, as an item must not be dropped on itself or
    // back into its own folder.
    draggingEntered(event->source() == this);
    const Qt::DropAction action = draggingUpdated(event->position(), event->modifiers());
    // Enter is always taken so that later moves arrive; the moves decide.
    event->setDropAction(action != Qt::IgnoreAction && (event->possibleActions() & action) ? action
                                                                                           : event->proposedAction());
    event->accept();
}

void QVRCollectionView::dragMoveEvent(QDragMoveEvent* event) {
    // After a spring open the timer is stopped and this grid is covered, so its moves are refused.
    // A grid that was just pushed may get moves without an enter, and starts following the drag
    // below.
    if (!dragUpdateTimer_.isActive() && !justPushed_) {
        event->ignore();
        return;
    }
    if (!dragUpdateTimer_.isActive()) draggingEntered(event->source() == this);
    const Qt::DropAction action = draggingUpdated(event->position(), event->modifiers());
    answerDrop(event, event->possibleActions() & action ? action : Qt::IgnoreAction);
}

void QVRCollectionView::dragLeaveEvent(QDragLeaveEvent* event) {
    draggingExited();
    event->accept();
}

void QVRCollectionView::dropEvent(QDropEvent* event) {
    // prepare: the timers stop and the highlight goes; the target stays
    folderSpringTimer_.stop();
    folderSpringWillStartTimer_.stop();
    dragUpdateTimer_.stop();
    highlight_->setAlpha(1);
    highlight_->hide();
    // A grid replaced by a sprung-open screen takes nothing: the user cannot
    // see where the items would go.
    const Qt::DropAction done = isVisible()
                                    ? performDrop(event->mimeData(), event->modifiers(), event->source() == this)
                                    : Qt::IgnoreAction;
    // After the drop, because it clears the target that performDrop() reads.
    concludeDragOperation();
    answerDrop(event, done);
}

// ---------------------------------------------------------------- item menu

void QVRCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    checkContentsValidity();
    showItemMenu(event->pos(), event->globalPos());
    event->accept();
}

void QVRCollectionView::showItemMenu(QPointF point, QPoint globalPos) {
    hideTooltipWithoutAnimation();
    const quint64 index = itemIndexAtPoint(point);
    if (index == kNotFound) return;
    // Resets the spring state and any slide before the highlight is set on the item itself.
    showHighlightFullFrame();
    highlightedIndex_ = index;
    const QRectF frame = frameForItemAtIndex(index);
    showHighlightFrame(frame, false);
    const FolderItemPtr item = itemAtIndex(index);
    // The reveal item is highlighted but has no menu.
    if (!item || item->special) return;
    QMenu* menu = menuForItem(item, frame);
    // popup() returns while the menu is open, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

QMenu* QVRCollectionView::menuForItem(const FolderItemPtr& item, const QRectF& frame) {
    // The label row's callbacks get only their view, so the item they act on is kept here.
    fileEntryForContextualMenu_ = item;
    auto* menu = new QMenu(tr("Contextual Menu"), this);
    QPointer<QVRCollectionView> self(this);
    menu->addAction(tr("Open"), this, [this, item, frame] { openEntry(item, {}, frame); });
    const QString path = item->path;
    platform::addOpenWithMenu(menu, tr("Open With"), path);
    menu->addSeparator();
    menu->addAction(tr("Move to Trash"), this, [this, path] { deleteFileAt(path); });
    menu->addSeparator();
    menu->addAction(tr("Get Info"), this, [this, path] { getInfo(path); });
    // Uses the Control branch of openEntry(), which reveals the item instead of opening it.
    menu->addAction(platform::localizedString(QStringLiteral("Reveal in Finder")), this,
                    [this, item, frame] { openEntry(item, Qt::ControlModifier, frame); });
    // Previews the highlighted item, which showItemMenu() has set to the item of this menu.
    menu->addAction(tr("Quick Look"), this, [this] { displayPopover(); });
    menu->addSeparator();
    auto* labelView = CCTColorLabelMenuItemView::addToMenu(menu, 190);
    labelView->currentlySelectedLabel = [this](CCTColorLabelMenuItemView* view) {
        return currentlySelectedLabel(view);
    };
    labelView->action = [self](CCTColorLabelMenuItemView* view) {
        if (self) self->applyLabelToSelectedRows(view);
    };
    menu->addSeparator();
    return menu;
}

void QVRCollectionView::fillOpenWithMenu(QMenu* menu, const QString& path) { platform::fillOpenWithMenu(menu, path); }

qint64 QVRCollectionView::currentlySelectedLabel(CCTColorLabelMenuItemView*) const {
    if (!fileEntryForContextualMenu_) return -1;
    const std::optional<int> label = readItemLabel(fileEntryForContextualMenu_->path);
    if (!label) {
        platform::logLine(QStringLiteral("An error occurred: the label of “%1” cannot be read")
                              .arg(fileEntryForContextualMenu_->path));
        return -1;
    }
    // The answer is a position in labelNumbers(), not the label number; it is -1 as well for a
    // number that is not in the list.
    return CCTColorLabelMenuItemView::labelNumbers().indexOf(*label);
}

void QVRCollectionView::applyLabelToSelectedRows(CCTColorLabelMenuItemView* view) {
    const FolderItemPtr item = fileEntryForContextualMenu_;
    const qint64 chosen = view ? view->selectedLabel() : -1;
    const QList<int>& numbers = CCTColorLabelMenuItemView::labelNumbers();
    // The view answers a position in labelNumbers(), so it is checked against the list before it
    // is turned into the number to write.
    if (!item || item->special || chosen < 0 || chosen >= numbers.size()) return;
    QString error;
    if (!writeItemLabel(item->path, numbers.at(chosen), &error)) {
        platform::logLine(QStringLiteral("An error occurred: %1").arg(error));
        return;
    }
    // Read back after writing, so the colour shown is the one the file really has. It is set on
    // the shared item, so reloading the cells is enough and the folder need not be listed again.
    const std::optional<int> label = readItemLabel(item->path);
    if (!label || *label == 0) item->color.reset();
    else item->color = labelColorForNumber(*label);
    reloadData();
}

// ---------------------------------------------------------------- tooltips

void QVRCollectionView::showTooltip() {
    // The delay applies until the tooltip view has been made; after that, moving from one cut-off
    // title to the next shows each at once.
    if (!tooltipView_) {
        tooltipTimer_.startOnce(kTooltipDelay, this, [this] { showTooltipMain(); });
        return;
    }
    showTooltipMain();
}

void QVRCollectionView::showTooltipMain() {
    tooltipTimer_.stop();
    if (!tooltipView_) {
        // Made without a parent, as a window of its own, which lets it reach beyond the grid and
        // the scroll area.
        tooltipView_ = std::make_unique<QVRTooltipView>();
        // Scrolling moves the cell away from under the tooltip. The connection is made along with
        // the view, so there is only one.
        if (QScrollArea* area = enclosingScrollArea())
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                    [this] { hideTooltipWithoutAnimation(); });
    }
    tooltipView_->setTitle(tooltipTitle_);
    const QRectF& t = tooltipTargetFrame_;
    // Only for a cell whose lower left corner can be seen.
    if (!visibleRect().intersects(QRectF(t.x(), t.y() + t.height() - 1, 1, 1)) || !isVisible()) {
        hideTooltip(true);
        return;
    }
    const int w = tooltipView_->widthForTitle(tooltipTitle_);
    // A list places the tooltip 20 points from the row's left edge, a grid centres it under the
    // cell; both put it over the cell's lower end.
    const QPointF local = listMode_ ? QPointF(t.x() + 20, t.y() + t.height() - 24)
                                    : QPointF(t.x() + t.width() / 2 - w / 2.0, t.y() + t.height() - 26);
    const QPoint global = mapToGlobal(local.toPoint());
    int x = global.x();
    // A point outside all screens has none, and the grid's own screen is used.
    if (QScreen* screen = QGuiApplication::screenAt(global) ? QGuiApplication::screenAt(global) : this->screen()) {
        const QRect v = screen->availableGeometry();
        // Kept within the screen on both sides. On a screen from 0 to 1000 with width 200, x 900
        // becomes min(1000, 1100) - 200 = 800, and x -50 becomes 0.
        x = std::min(v.x() + v.width(), std::max(x, v.x()) + w) - w; // stays inside on the right
    }
    // A finished fade leaves the opacity at 0, so it is set back before showing.
    tooltipView_->setWindowOpacity(1);
    tooltipView_->setGeometry(x, global.y(), w, QVRTooltipView::kHeight);
    tooltipView_->show();
    tooltipView_->raise();
}

void QVRCollectionView::hideTooltip(bool animated) {
    // Also cancels a tooltip that is still waiting for its delay.
    tooltipTimer_.stop();
    if (!tooltipView_ || !tooltipView_->isVisible()) return;
    if (!animated) {
        tooltipView_->hide();
        return;
    }
    QPointer<QVRTooltipView> view(tooltipView_.get());
    // The fade is a child of the tooltip and deletes itself when it stops, so nothing here has to
    // keep it.
    auto* fade = new QPropertyAnimation(view, "windowOpacity", view);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(250);
    connect(fade, &QPropertyAnimation::finished, view, [view] {
        if (view && view->windowOpacity() < 0.01) view->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
