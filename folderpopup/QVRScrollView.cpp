/*
 * Scrolls a grid vertically and keeps it as wide as the viewport, refitting when the grid is set
 * and on resizes.
 */
#include "folderpopup/QVRScrollView.h"

#include "folderpopup/QVRScroller.h"
#include "themes/TrellisCollectionView.h"

QVRScrollView::QVRScrollView(QWidget* parent) : QScrollArea(parent) {
    setVerticalScrollBar(new QVRScroller(Qt::Vertical, this));
    setHorizontalScrollBar(new QVRScroller(Qt::Horizontal, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // Otherwise the scroll area would size the grid itself and compete with fitGrid.
    setWidgetResizable(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

void QVRScrollView::setGrid(TrellisCollectionView* grid) {
    setWidget(grid);
    // Must follow setWidget, which turns background filling on.
    grid->setAutoFillBackground(false);
    fitGrid();
}

void QVRScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitGrid();
}

void QVRScrollView::fitGrid() {
    auto* grid = qobject_cast<TrellisCollectionView*>(widget());
    if (!grid) return;
    // Keeping y preserves the scroll position; the height stays the grid's own.
    grid->setFrame(QRect(0, grid->y(), viewport()->width(), grid->height()));
}
