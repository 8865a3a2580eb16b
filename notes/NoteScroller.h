#pragma once
// The scroll view of a note, its coloured scrollers, and the hover preview's
// content.
//
// KXNoteScrollView shows a note text view scaled by the view's zoom: the text
// view sits in a graphics scene at (view size / zoom) and is drawn scaled,
// so it edits, hit-tests and wraps correctly at every zoom. The text view's
// own scroll bars are hidden; the scroll view's ColorScrollers follow them.
//
// Main thread only.
#include <QColor>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;
class QTextDocument;
class ZoomTextView;

class ColorScroller : public QScrollBar {
    Q_OBJECT
public:
    explicit ColorScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Paint of the knob slot; invalid paints white.
    QColor color() const { return color_; }
    void setColor(const QColor& color) { color_ = color; update(); }
    // YES narrows the knob's height (a horizontal scroller), NO its width.
    bool isVertical() const { return vertical_; }
    void setVertical(bool vertical) { vertical_ = vertical; update(); }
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

class KXNoteScrollView : public QWidget {
    Q_OBJECT
public:
    explicit KXNoteScrollView(QWidget* parent = nullptr);
    ~KXNoteScrollView() override;

    // The text view shown (owned by the scroll view from now on).
    void setDocumentView(ZoomTextView* view);
    ZoomTextView* documentView() const { return textView_; }

    // Scrollers (owned); null removes one.
    void setVerticalScroller(ColorScroller* scroller);
    void setHorizontalScroller(ColorScroller* scroller);
    ColorScroller* verticalScroller() const { return vertical_; }
    ColorScroller* horizontalScroller() const { return horizontal_; }
    void setBackgroundColor(const QColor& color);
    // Lays the text view out for the current size and scale.
    void tile();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(ColorScroller* outer, QScrollBar* inner);
    void placeScroller(QPointer<ColorScroller>& slot, ColorScroller* scroller, Qt::Orientation axis);

    QGraphicsView* graphicsView_ = nullptr;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsProxyWidget* proxy_ = nullptr;
    QPointer<ZoomTextView> textView_;
    QPointer<ColorScroller> vertical_;
    QPointer<ColorScroller> horizontal_;
    double scale_ = 1.0;
};

// The hover preview of a closed note: a copy of its text with its pictures,
// read-only and small.
class KXTextViewPreviewController {
public:
    static constexpr double kPreviewZoom = 0.75;
    // A new preview view of the text (owned by the caller).
    static QWidget* loadView(const QTextDocument* attributedString, const QColor& background);
};
