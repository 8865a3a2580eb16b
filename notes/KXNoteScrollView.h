#pragma once
// KXNoteScrollView: the scroll view of a note. It shows a note text view
// scaled by the view's zoom: the text view sits in a graphics scene at (view
// size / zoom) and is drawn scaled, so it edits, hit-tests and wraps correctly
// at every zoom. The text view's own scroll bars are hidden; the scroll view's
// ColorScrollers follow them.
//
// Main thread only.
#include "notes/ColorScroller.h"
#include "notes/ZoomTextView.h"

#include <QPointer>
#include <QWidget>

class QGraphicsProxyWidget;
class QGraphicsScene;
class QGraphicsView;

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
