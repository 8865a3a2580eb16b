#pragma once
// A grid of equally sized cells in rows of a fixed or computed number of
// columns. Only the cells of the rows that can be seen, plus one row above
// and one below, exist; cells leaving that range are queued by reuse
// identifier and handed out again last-in first-out. Selection by click and
// arrow keys with double-click detection, hover marks, and a data source and
// delegate.
//
// The grid's coordinates are top-left with y down (row 0 at the top). Inside
// a QScrollArea the grid is at least as tall as the scroll area's viewport
// and re-tiles when it scrolls. Main thread only.
#include "themes/TrellisCollectionViewCell.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <limits>
#include <memory>
#include <vector>

class QScrollArea;
class TrellisCollectionView;

class TrellisCollectionViewDataSource {
public:
    virtual ~TrellisCollectionViewDataSource() = default;
    virtual quint64 numberOfCellsInCollectionView(TrellisCollectionView* view) = 0;
    // A cell for the index (owned by the grid from then on), or null for none.
    virtual TrellisCollectionViewCell* collectionView(TrellisCollectionView* view, quint64 index) = 0;
};

class TrellisCollectionViewDelegate {
public:
    virtual ~TrellisCollectionViewDelegate() = default;
    virtual void collectionViewDidSelectCellAtIndex(TrellisCollectionView*, quint64) {}
    virtual void collectionViewDidDoubleClickedCellAtIndex(TrellisCollectionView*, quint64) {}
    virtual void collectionViewDidDeselectCellAtIndex(TrellisCollectionView*, quint64) {}
    virtual void collectionViewKeyEvent(TrellisCollectionView*, QKeyEvent*, quint64) {}
};

class TrellisCollectionView : public QWidget {
    Q_OBJECT
public:
    static constexpr quint64 kNotFound = std::numeric_limits<quint64>::max();

    explicit TrellisCollectionView(QWidget* parent = nullptr);
    ~TrellisCollectionView() override;

    void setDataSource(TrellisCollectionViewDataSource* dataSource) { dataSource_ = dataSource; }
    TrellisCollectionViewDataSource* dataSource() const { return dataSource_; }
    void setDelegate(TrellisCollectionViewDelegate* delegate) { delegate_ = delegate; }
    TrellisCollectionViewDelegate* delegate() const { return delegate_; }

    // Rebuilds every cell from the data source (deferred inside a batch).
    void reloadData();
    void beginChanges();
    void commitChanges();
    // The most recently queued idle cell of the identifier, prepared for
    // reuse (the caller owns it until it hands it back); null when none.
    TrellisCollectionViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    TrellisCollectionViewCell* cellAtIndex(quint64 index) const;

    QSizeF cellSize() const { return cellSize_; }
    void setCellSize(QSizeF size);
    // 0 (or kNotFound) means not set: the count follows the width.
    quint64 desiredNumberOfColumns() const { return desiredColumns_; }
    void setDesiredNumberOfColumns(quint64 columns);
    quint64 desiredNumberOfRows() const { return desiredRows_; }
    void setDesiredNumberOfRows(quint64 rows);
    quint64 numberOfColumns() const { return columns_; }
    quint64 numberOfRows() const { return rows_; }
    quint64 numberOfCells() const { return cells_; }
    // Sets the frame and lays out.
    void setFrame(const QRect& frame);
    void updateLayout(bool animated = true);

    QRectF rectForCellAtIndex(qint64 index) const;
    QPointF positionOfCellAtIndex(quint64 index) const;
    quint64 indexOfCellAtPosition(QPointF position) const;
    quint64 indexOfCellAtPoint(QPointF point) const;
    QSet<quint64> indexesOfCellsInRect(const QRectF& rect) const;
    // Cell indexes that exist now: [first, second).
    std::pair<quint64, quint64> visibleRange() const;
    // The number of cells that exist now (visible plus one row either side).
    int liveCellCount() const { return int(visibleCells_.size()); }
    // Cells made by the data source so far (not counting reuse).
    int queuedCellCount() const;

    QList<quint64> selection() const;
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool unselectOnMouseUp() const { return unselectOnMouseUp_; }
    void setUnselectOnMouseUp(bool unselect) { unselectOnMouseUp_ = unselect; }
    void selectCellAtIndex(quint64 index);
    void selectCellsAtIndexes(const QList<quint64>& indexes);
    void deselectCellAtIndex(quint64 index);
    void deselectCellsAtIndexes(const QList<quint64>& indexes);
    void deselectAllCells();

    virtual void hoverOverCellAtIndex(quint64 index);
    virtual void hoverOutOfCellAtIndex(quint64 index);
    virtual void hoverOutOfLastCell();
    quint64 lastHoverCellIndex() const { return lastHoverCellIndex_; }

    // Re-tiles after the enclosing scroll area scrolled.
    void scrollViewDidScroll();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QScrollArea* enclosingScrollArea() const;
    QRectF visibleRect() const;

private:
    void queueCell(TrellisCollectionViewCell* cell);
    void reorderCells();
    void removeInvisibleCells();
    void addMissingCells();
    bool isSet(quint64 value) const { return value != kNotFound && value != 0; }

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    TrellisCollectionViewDataSource* dataSource_ = nullptr;
    TrellisCollectionViewDelegate* delegate_ = nullptr;
    quint64 desiredColumns_ = kNotFound;
    quint64 desiredRows_ = kNotFound;
    quint64 columns_ = 1;
    quint64 rows_ = 0;
    quint64 cells_ = 0;
    QSizeF cellSize_{40, 40};
    quint64 lastHoverCellIndex_ = kNotFound;
    QHash<QString, std::vector<TrellisCollectionViewCell*>> reusableCellQueues_;
    QMap<quint64, TrellisCollectionViewCell*> visibleCells_;
    QSet<quint64> selection_;
    double lastSelection_ = -1e9;
    double lastDoubleClick_ = -1e9;
    bool unselectOnMouseUp_ = false;
    bool updatingData_ = false;
    bool calledReloadData_ = false;
    bool layingOut_ = false;
    QPointer<QScrollArea> observedScrollArea_;
};
