#pragma once
// The folder popup's grid: a TrellisCollectionView with a list mode (rows as
// wide as the grid, 21 points high), a highlight behind the item under the
// pointer and opening by double click. Pointer drags, keys, drops and
// tooltips build on it.
#include "folderpopup/QVRScrollView.h"
#include "folderpopup/TrellisCollectionView.h"

#include <functional>

class QVRCollectionView : public TrellisCollectionView {
    Q_OBJECT
public:
    static constexpr double kListRowHeight = 21;

    explicit QVRCollectionView(QWidget* parent = nullptr);

    bool listMode() const { return listMode_; }
    void setListMode(bool listMode);
    // Hides the highlight shape.
    void hideHighlightFrame();
    QVRHighlightView* highlightView() const { return highlight_; }
    // Hides the file-name tooltip at once (nothing while none shows).
    void hideTooltipWithoutAnimation() {}

    // Opening an item (double click, or Return on the highlighted item).
    std::function<void(quint64 index)> openItem;

    void hoverOverCellAtIndex(quint64 index) override;
    void hoverOutOfLastCell() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool listMode_ = false;
    QVRHighlightView* highlight_ = nullptr;
};
