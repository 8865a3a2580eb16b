#pragma once
// A menu row of eight coloured dots after a leading title: by default the
// eight label colours (none, red, orange, yellow, green, blue, purple, grey)
// that label files; a note's menu may give it its own colours.
// Hovering rings a dot and names it; clicking one runs the row's action with
// the clicked dot as `selectedLabel` and closes the menu. A delegate names
// the current choice, which is ringed differently.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <limits>

class QMenu;

class CCTColorLabelMenuItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 55;
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

    explicit CCTColorLabelMenuItemView(const QRect& frame, QWidget* parent = nullptr);
    // Appends a row of this width to the menu (an item titled "Label",
    // covered by the row) and answers the row, owned by the menu.
    static CCTColorLabelMenuItemView* addToMenu(QMenu* menu, int width);

    // The label number of each default dot, in dot order.
    static const QList<int>& labelNumbers();
    static QRectF rectForColorViewAtIndex(qint64 index);
    // The dot under the point (view coordinates, y down), or -1.
    qint64 dotAtPoint(QPointF point) const;

    // Answers the index of the current choice in `colors` (0: none).
    std::function<qint64(CCTColorLabelMenuItemView*)> currentlySelectedLabel;
    // The row's action, run with this view after a click on a dot.
    std::function<void(CCTColorLabelMenuItemView*)> action;

    qint64 selectedLabel() const { return selectedLabel_; }
    const QList<QColor>& colors() const { return colors_; }
    void setColors(const QList<QColor>& colors) {
        colors_ = colors;
        update();
    }
    const QStringList& labelTitles() const { return labelTitles_; }
    void setLabelTitles(const QStringList& titles) {
        labelTitles_ = titles;
        update();
    }
    QString labelTitle() const { return labelTitle_; }
    void setLabelTitle(const QString& title) {
        labelTitle_ = title;
        update();
    }
    QString colorNameForIndex(qint64 index) const;

    // A click at the point (view coordinates): runs the action for a dot.
    void clickAt(QPointF point);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    qint64 currentChoice();

    qint64 selectedLabel_ = -1;
    bool trackEntered_ = false;
    QList<QColor> colors_;
    QStringList labelTitles_;
    QString labelTitle_;
};
