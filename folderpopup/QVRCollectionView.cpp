#include "folderpopup/QVRCollectionView.h"

#include <QKeyEvent>
#include <QMouseEvent>

QVRCollectionView::QVRCollectionView(QWidget* parent) : TrellisCollectionView(parent) {
    highlight_ = new QVRHighlightView(this);
    highlight_->hide();
}

void QVRCollectionView::setListMode(bool listMode) {
    listMode_ = listMode;
    highlight_->setListMode(listMode);
    if (listMode_) setCellSize(QSizeF(std::max(1, width()), kListRowHeight));
}

void QVRCollectionView::resizeEvent(QResizeEvent* event) {
    if (listMode_ && cellSize().width() != width()) setCellSize(QSizeF(std::max(1, width()), kListRowHeight));
    TrellisCollectionView::resizeEvent(event);
}

void QVRCollectionView::hideHighlightFrame() { highlight_->hide(); }

void QVRCollectionView::hoverOverCellAtIndex(quint64 index) {
    TrellisCollectionView::hoverOverCellAtIndex(index);
    if (index >= numberOfCells()) {
        highlight_->hide();
        return;
    }
    highlight_->setGeometry(rectForCellAtIndex(qint64(index)).toAlignedRect());
    highlight_->show();
    highlight_->lower();
}

void QVRCollectionView::hoverOutOfLastCell() {
    TrellisCollectionView::hoverOutOfLastCell();
    highlight_->hide();
}

void QVRCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    const quint64 index = indexOfCellAtPoint(event->position());
    if (index < numberOfCells() && openItem) openItem(index);
}

void QVRCollectionView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && lastHoverCellIndex() < numberOfCells() &&
        openItem) {
        openItem(lastHoverCellIndex());
        return;
    }
    TrellisCollectionView::keyPressEvent(event);
}
