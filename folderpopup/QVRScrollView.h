#pragma once
// The folder popup's scroll view: a scroll area whose scroll bars are
// QVRScrollers and whose grid follows the viewport's width.
#include <QScrollArea>

class TrellisCollectionView;

class QVRScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit QVRScrollView(QWidget* parent = nullptr);
    // Places the grid and keeps it as wide as the viewport.
    void setGrid(TrellisCollectionView* grid);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitGrid();
};
