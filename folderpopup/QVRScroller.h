#pragma once
// The folder popup's scroller: 17 points wide, with a banded knob and slot.
#include <QRectF>
#include <QScrollBar>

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
