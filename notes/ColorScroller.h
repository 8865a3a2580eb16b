#pragma once
// ColorScroller: a note's scroll bar, its knob slot painted in the note's
// colour.
//
// Main thread only.
#include <QColor>
#include <QRectF>
#include <QScrollBar>

class ColorScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit ColorScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Paint of the knob slot; invalid paints white.
    QColor color() const { return color_; }
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    // YES narrows the knob's height (a horizontal scroller), NO its width.
    bool isVertical() const { return vertical_; }
    void setVertical(bool vertical) {
        vertical_ = vertical;
        update();
    }
    static bool isCompatibleWithOverlayScrollers() { return true; }

    // The knob as drawn inside the knob part r: narrowed across its
    // thickness, with its alpha and corner radius.
    struct Knob {
        QRectF rect;
        double alpha;
        float radius;
    };
    static Knob knobForRect(const QRectF& r, bool vertical, bool overlay);

    // The thickness of a scroller.
    static constexpr int kThickness = 11;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool vertical_ = false;
};
