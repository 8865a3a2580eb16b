#pragma once
// The folder popup's own scroll view look: QVRScrollView (a scroll area whose
// scroll bars are QVRScrollers and whose grid follows the viewport's width),
// QVRScroller (a 17-point scroller with a banded knob and slot), and
// QVRHighlightView (the shape behind the highlighted item, or the frame
// around the whole visible area while a drop would go into the folder).
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

class TrellisCollectionView;

class QVRScroller : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kWidth = 17;
    explicit QVRScroller(Qt::Orientation orientation, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // The knob's rectangle and its cap height for a knob rectangle in a
    // scroller of the width (overlay style: thin knobs keep their own width).
    struct KnobPieces {
        QRectF top, middle, bottom;
    };
    static KnobPieces knobPieces(const QRectF& knob, double scrollerWidth, bool overlay);
    // The slot's pieces, inset 2 points at both ends; no middle below 20 points.
    static KnobPieces slotPieces(const QRectF& slot);

protected:
    void paintEvent(QPaintEvent*) override;
};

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

class QVRHighlightView : public QWidget {
    Q_OBJECT
public:
    explicit QVRHighlightView(QWidget* parent = nullptr);
    bool fullscreenMode() const { return fullscreenMode_; }
    void setFullscreenMode(bool on);
    bool listMode() const { return listMode_; }
    void setListMode(bool on);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool fullscreenMode_ = false;
    bool listMode_ = false;
    double alpha_ = 0.8;
};
