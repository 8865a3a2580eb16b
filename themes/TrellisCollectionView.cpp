/*
 * Tiles a grid with cell widgets for the rows in or near view and recycles the others.
 * updateLayout turns widget width, cell size and cell count into columns and rows, resizes the
 * widget, then moves, queues and adds cells; scrolling repeats only the last two steps. Live cells
 * are keyed by index in visibleCells_, idle ones wait in queues by identifier, and the selection
 * is a set of indexes that outlives the cells showing it. Mouse and arrow keys are turned into
 * indexes and go through selectCellAtIndex, which reports to the delegate.
 */
#include "themes/TrellisCollectionView.h"

#include "platform/Scheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

TrellisCollectionView::TrellisCollectionView(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // No data source is set yet, so this lays out an empty grid. Setting the source does not load
    // it; reloadData has to be called afterwards.
    reloadData();
}

TrellisCollectionView::~TrellisCollectionView() = default; // cells are children

QScrollArea* TrellisCollectionView::enclosingScrollArea() const {
    QWidget* viewport = parentWidget();
    if (!viewport) return nullptr;
    auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget());
    // A scroll area puts its widget inside a viewport, so the area is the grandparent. The last
    // check rules out a widget that merely sits in the viewport without being the scrolled one.
    return area && area->widget() == this ? area : nullptr;
}

QRectF TrellisCollectionView::visibleRect() const {
    if (QScrollArea* area = enclosingScrollArea()) {
        const QWidget* viewport = area->viewport();
        // Scrolling moves the grid to negative positions: at y() = -120 the visible part starts at
        // 120 in grid coordinates.
        return QRectF(-x(), -y(), viewport->width(), viewport->height()).intersected(QRectF(0, 0, width(), height()));
    }
    // Outside a scroll area the whole grid counts as visible, so all its rows are tiled.
    return QRectF(0, 0, width(), height());
}

// ---------------------------------------------------------------- data

void TrellisCollectionView::reloadData() {
    if (updatingData_) {
        calledReloadData_ = true;
        return;
    }
    // Cells are deleted at once, both live and queued, so pointers to them kept elsewhere dangle
    // after a reload. The selection is then emptied without telling the delegate.
    for (TrellisCollectionViewCell* cell : std::as_const(visibleCells_)) delete cell;
    visibleCells_.clear();
    for (auto& queue : reusableCellQueues_)
        for (TrellisCollectionViewCell* cell : queue) delete cell;
    reusableCellQueues_.clear();
    selection_.clear();
    cells_ = dataSource_ ? dataSource_->numberOfCellsInCollectionView(this) : 0;
    updateLayout(true);
    // updateLayout has normally added the cells already; it returns early when a layout is
    // running, and then this call fills the grid.
    addMissingCells();
}

// A flag, not a counter: with nested batches the first commitChanges ends them all.
void TrellisCollectionView::beginChanges() { updatingData_ = true; }

void TrellisCollectionView::commitChanges() {
    // Must be cleared first, or reloadData would only postpone itself again and updateLayout would
    // return without doing anything.
    updatingData_ = false;
    if (calledReloadData_) reloadData();
    else updateLayout(true);
    calledReloadData_ = false;
}

TrellisCollectionViewCell* TrellisCollectionView::dequeueReusableCellWithIdentifier(const QString& identifier) {
    auto found = reusableCellQueues_.find(identifier);
    if (found == reusableCellQueues_.end() || found->empty()) return nullptr;
    // The cell leaves the queue and is then in neither container. The data source has to return it
    // from collectionView, or the grid will not hand it out again.
    TrellisCollectionViewCell* cell = found->back();
    found->pop_back();
    cell->prepareForReuse();
    return cell;
}

TrellisCollectionViewCell* TrellisCollectionView::cellAtIndex(quint64 index) const {
    return visibleCells_.value(index);
}

int TrellisCollectionView::queuedCellCount() const {
    // Sums the idle cells of all identifiers: queueCell raises the number and a dequeue lowers it.
    int n = 0;
    for (const auto& queue : reusableCellQueues_) n += int(queue.size());
    return n;
}

// ---------------------------------------------------------------- layout

void TrellisCollectionView::setCellSize(QSizeF size) {
    // Layout and hit testing divide by these sizes, so they are kept at 1 or more.
    cellSize_ = QSizeF(std::max(1.0, size.width()), std::max(1.0, size.height()));
    updateLayout(false);
}

void TrellisCollectionView::setDesiredNumberOfColumns(quint64 columns) {
    desiredColumns_ = columns;
    updateLayout(true);
}

void TrellisCollectionView::setDesiredNumberOfRows(quint64 rows) {
    desiredRows_ = rows;
    updateLayout(true);
}

void TrellisCollectionView::setFrame(const QRect& frame) {
    setGeometry(frame);
    // A hidden widget gets its resize event only when shown, and an unchanged size sends none, so
    // the layout is asked for here.
    updateLayout(false);
}

void TrellisCollectionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The resize made by updateLayout itself arrives here too and must not start another layout.
    if (!layingOut_) updateLayout(false);
}

void TrellisCollectionView::updateLayout(bool) {
    // Inside a batch nothing is laid out; commitChanges catches up. The second flag stops re-entry
    // through the resize below.
    if (updatingData_ || layingOut_) return;
    layingOut_ = true;
    QRect frame = geometry();
    if (isSet(desiredColumns_)) {
        columns_ = desiredColumns_;
        frame.setWidth(int(std::ceil(double(columns_) * cellSize_.width())));
    } else {
        const float width = float(frame.width());
        // Rounding to float lets a quotient a hair under 3 count as 3 columns. A width of 100 with
        // cells 40 wide gives 2.5, hence 2 columns; a grid narrower than one cell still gets 1,
        // which keeps the divisions by columns_ valid.
        const float quotient = float(double(width) / cellSize_.width());
        const double floored = std::floor(quotient);
        columns_ = floored <= 1 ? 1 : quint64(floored);
    }
    if (isSet(desiredRows_)) rows_ = desiredRows_;
    else rows_ = quint64(std::ceil(float(cells_) / float(columns_)));
    double height = double(rows_) * cellSize_.height();
    QScrollArea* area = enclosingScrollArea();
    // Filling the viewport lets clicks below the last row reach the grid, where they clear the
    // selection.
    if (area) height = std::max(height, double(area->viewport()->height()));
    frame.setHeight(int(std::ceil(height)));
    if (frame.size() != geometry().size()) resize(frame.size());
    // Connects once per scroll area; without this check each layout would add another pair of
    // connections.
    if (area && observedScrollArea_ != area) {
        observedScrollArea_ = area;
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrollViewDidScroll(); });
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrollViewDidScroll(); });
    }
    // The order matters: live cells move to their new places first, then those out of range are
    // queued, so that the data source can dequeue them while the gaps are filled.
    reorderCells();
    removeInvisibleCells();
    addMissingCells();
    layingOut_ = false;
}

void TrellisCollectionView::reorderCells() {
    for (auto it = visibleCells_.cbegin(); it != visibleCells_.cend(); ++it)
        it.value()->setGeometry(rectForCellAtIndex(qint64(it.key())).toAlignedRect());
}

std::pair<quint64, quint64> TrellisCollectionView::visibleRange() const {
    const QRectF visible = visibleRect();
    const double ch = cellSize_.height();
    // One extra row above and one below what shows.
    const double top = std::max(0.0, visible.y() - ch);
    const double bottom = visible.y() + visible.height() + ch;
    // With rows 40 high, 4 columns and 200 showing from y = 100, top is 60 and bottom 340, giving
    // rows 1 to 7 and cells 4 to 31, cut off at cells_. When the start lies past the last cell,
    // the range is empty.
    const quint64 firstRow = quint64(std::trunc(top / ch));
    const quint64 endRow = quint64(std::trunc(bottom / ch));
    const quint64 start = firstRow * columns_;
    const quint64 end = std::min(cells_, endRow * columns_);
    if (end < start) return {start, start};
    return {start, end};
}

void TrellisCollectionView::queueCell(TrellisCollectionViewCell* cell) {
    // The index is the key in visibleCells_, so the entry has to go before the index is reset.
    visibleCells_.remove(quint64(cell->index()));
    cell->hide();
    cell->setIndex(-1);
    reusableCellQueues_[cell->cellIdentifier()].push_back(cell);
}

void TrellisCollectionView::removeInvisibleCells() {
    const auto [start, end] = visibleRange();
    // Collected first, because queueCell changes the map being walked.
    QList<TrellisCollectionViewCell*> leaving;
    for (auto it = visibleCells_.cbegin(); it != visibleCells_.cend(); ++it)
        if (it.key() < start || it.key() >= end) leaving.append(it.value());
    for (TrellisCollectionViewCell* cell : leaving) queueCell(cell);
}

void TrellisCollectionView::addMissingCells() {
    if (!dataSource_) return;
    const auto [start, end] = visibleRange();
    for (quint64 i = start; i < end; ++i) {
        if (visibleCells_.contains(i)) continue;
        TrellisCollectionViewCell* cell = dataSource_->collectionView(this, i);
        // A null leaves a gap, and the source is asked again at the next tiling.
        if (!cell) continue;
        // Brings back the mark of an index selected while it had no cell. It is only set here, so
        // clearing a recycled cell's old mark is left to prepareForReuse or the data source.
        if (selection_.contains(i)) cell->setSelected(true);
        cell->setIndex(qint64(i));
        if (cell->parentWidget() != this) cell->setParent(this);
        cell->setGeometry(rectForCellAtIndex(qint64(i)).toAlignedRect());
        // Has to follow setParent, which hides a widget.
        cell->show();
        visibleCells_.insert(i, cell);
    }
}

void TrellisCollectionView::scrollViewDidScroll() {
    // Cells keep their grid coordinates while scrolling, so none are moved; removing first feeds
    // the queues that adding draws from.
    removeInvisibleCells();
    addMissingCells();
    update();
}

// ---------------------------------------------------------------- geometry

QRectF TrellisCollectionView::rectForCellAtIndex(qint64 index) const {
    if (index < 0 || quint64(index) >= cells_ || columns_ == 0) return QRectF();
    // Index 5 in 4 columns is row 1, column 1, so 40 x 40 cells put it at (40, 40).
    const quint64 row = quint64(index) / columns_, column = quint64(index) % columns_;
    return QRectF(double(column) * cellSize_.width(), double(row) * cellSize_.height(), cellSize_.width(),
                  cellSize_.height());
}

QPointF TrellisCollectionView::positionOfCellAtIndex(quint64 index) const {
    // Column in x, row in y. An invalid index answers (0, 0), the same as cell 0, so callers must
    // check the index themselves.
    if (index >= cells_ || columns_ == 0) return QPointF();
    return QPointF(double(index % columns_), double(index / columns_));
}

quint64 TrellisCollectionView::indexOfCellAtPosition(QPointF position) const {
    // Takes columns and rows, not pixels. Places outside the grid and empty places in the last row
    // both answer kNotFound.
    if (position.x() < 0 || position.y() < 0) return kNotFound;
    if (position.x() >= double(columns_) || position.y() >= double(rows_)) return kNotFound;
    const quint64 index = columns_ * quint64(std::floor(position.y())) + quint64(std::floor(position.x()));
    return index < cells_ ? index : kNotFound;
}

quint64 TrellisCollectionView::indexOfCellAtPoint(QPointF point) const {
    if (point.x() < 0 || point.y() < 0 || point.x() >= width() || point.y() >= height()) return kNotFound;
    const quint64 column = quint64(std::floor(point.x() / cellSize_.width()));
    // The strip right of the last column belongs to no cell.
    if (column >= columns_) return kNotFound;
    // Can be cells_ or more over an empty place: with 10 cells in 4 columns of 40 x 40, the point
    // (130, 90) gives 4 * 2 + 3 = 11. Callers compare with cells_ or look up the cell and get
    // null.
    return columns_ * quint64(std::floor(point.y() / cellSize_.height())) + column;
}

QSet<quint64> TrellisCollectionView::indexesOfCellsInRect(const QRectF& rect) const {
    QSet<quint64> result;
    // Looks at live cells only, so indexes scrolled far out of view are missing from the result.
    for (auto it = visibleCells_.cbegin(); it != visibleCells_.cend(); ++it)
        if (rectForCellAtIndex(qint64(it.key())).intersects(rect)) result.insert(it.key());
    return result;
}

// ---------------------------------------------------------------- selection

QList<quint64> TrellisCollectionView::selection() const {
    QList<quint64> list(selection_.cbegin(), selection_.cend());
    std::sort(list.begin(), list.end());
    return list;
}

void TrellisCollectionView::selectCellAtIndex(quint64 index) {
    // An index out of range, kNotFound included, clears the selection, which is how a click on
    // empty space deselects.
    if (allowsSelection_ && index < cells_) selectCellsAtIndexes({index});
    else deselectAllCells();
}

void TrellisCollectionView::selectCellsAtIndexes(const QList<quint64>& indexes) {
    if (!allowsSelection_) return;
    // Taken before clearing, to tell new cells from ones selected again. The latter still get a
    // deselect call, but no second select call.
    const QSet<quint64> previous = selection_;
    deselectAllCells();
    if (allowsMultipleSelection_) {
        for (quint64 i : indexes) selection_.insert(i);
    } else if (!indexes.isEmpty()) {
        selection_.insert(indexes.first());
    }
    const double interval = QApplication::doubleClickInterval() / 1000.0;
    for (quint64 i : selection()) {
        if (TrellisCollectionViewCell* cell = cellAtIndex(i)) cell->setSelected(true);
        if (!delegate_) continue;
        if (!previous.contains(i)) {
            delegate_->collectionViewDidSelectCellAtIndex(this, i);
            continue;
        }
        const double now = platform::monotonicNow();
        // A repeated selection soon after the last mouse release is a double click. With 0.4 s, a
        // release at 0.1 and a press at 0.3 report one; the release at 0.35 does not, as the last
        // report is only 0.05 old.
        if (now - lastSelection_ <= interval && now - lastDoubleClick_ > interval) {
            delegate_->collectionViewDidDoubleClickedCellAtIndex(this, i);
            lastDoubleClick_ = now;
        }
    }
}

void TrellisCollectionView::deselectCellAtIndex(quint64 index) {
    if (index == kNotFound) return;
    deselectCellsAtIndexes({index});
}

void TrellisCollectionView::deselectCellsAtIndexes(const QList<quint64>& indexes) {
    const QSet<quint64> previous = selection_;
    // All indexes leave the set before the first delegate call, so a delegate that asks for the
    // selection sees the final state.
    for (quint64 i : indexes) selection_.remove(i);
    QList<quint64> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    for (quint64 i : sorted) {
        if (TrellisCollectionViewCell* cell = cellAtIndex(i)) cell->setSelected(false);
        if (delegate_ && previous.contains(i)) delegate_->collectionViewDidDeselectCellAtIndex(this, i);
    }
}

// selection() returns a copy, so the set can shrink while the list is walked.
void TrellisCollectionView::deselectAllCells() { deselectCellsAtIndexes(selection()); }

// ---------------------------------------------------------------- hover

void TrellisCollectionView::hoverOverCellAtIndex(quint64 index) {
    if (index == lastHoverCellIndex_) return;
    // Unmarks the old cell first, so at most one is marked. With kNotFound as the new index, no
    // cell is marked afterwards.
    hoverOutOfCellAtIndex(lastHoverCellIndex_);
    if (TrellisCollectionViewCell* cell = cellAtIndex(index)) cell->setHovering(true);
    lastHoverCellIndex_ = index;
}

void TrellisCollectionView::hoverOutOfCellAtIndex(quint64 index) {
    if (index == kNotFound) return;
    if (TrellisCollectionViewCell* cell = cellAtIndex(index)) cell->setHovering(false);
}

void TrellisCollectionView::hoverOutOfLastCell() {
    if (TrellisCollectionViewCell* cell = cellAtIndex(lastHoverCellIndex_)) cell->setHovering(false);
    lastHoverCellIndex_ = kNotFound;
}

// ---------------------------------------------------------------- events

void TrellisCollectionView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // The second press of a double click comes here too, since Qt's default double-click handler
    // calls mousePressEvent.
    selectCellAtIndex(indexOfCellAtPoint(event->position()));
}

void TrellisCollectionView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        // Dragging selects the cell under the pointer and scrolls it into view; hover marks stay
        // as they are meanwhile.
        selectCellAtIndex(indexOfCellAtPoint(event->position()));
        if (QScrollArea* area = enclosingScrollArea())
            area->ensureVisible(int(event->position().x()), int(event->position().y()), 0, 0);
        return;
    }
    hoverOverCellAtIndex(indexOfCellAtPoint(event->position()));
}

void TrellisCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    selectCellAtIndex(indexOfCellAtPoint(event->position()));
    if (unselectOnMouseUp_) deselectAllCells();
    // Set after selecting, so the selection above is still timed against the previous release.
    lastSelection_ = platform::monotonicNow();
}

void TrellisCollectionView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hoverOutOfLastCell();
}

void TrellisCollectionView::keyPressEvent(QKeyEvent* event) {
    if (selection_.isEmpty()) return;
    // With several cells selected, movement starts from the lowest index.
    const quint64 s = selection().first();
    quint64 next = kNotFound;
    const QPointF position = positionOfCellAtIndex(s);
    switch (event->key()) {
    case Qt::Key_Left: next = s == 0 ? kNotFound : s - 1; break;
    case Qt::Key_Right: next = s + 1; break;
    // From index 5 in 4 columns, (1, 1) becomes (1, 2), index 9. With no cell there, next is
    // kNotFound and the selection ends up empty, as it does when Right goes past the last cell.
    case Qt::Key_Down: next = indexOfCellAtPosition(position + QPointF(0, 1)); break;
    case Qt::Key_Up: next = indexOfCellAtPosition(position - QPointF(0, 1)); break;
    default:
        if (delegate_)
            for (quint64 i : selection()) delegate_->collectionViewKeyEvent(this, event, i);
        return;
    }
    // Clearing first makes the target count as newly selected, so it is reported as a selection
    // and not as a double click.
    deselectAllCells();
    selectCellAtIndex(next);
}
