#pragma once
// The icon zoom of an open or a return: a borderless, click-through window
// holding the item's icon that grows from the icon's place in its cell to 100
// points larger on every side while it fades out (opening), or shrinks back
// into the cell while it fades in (returning), in 0.2 s.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPropertyAnimation;

class QVRIconZoom : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGrowth = 100;
    static constexpr int kDurationMs = 200;

    // Plays the zoom for a cell at `cell` (global coordinates, y down); the
    // window closes itself at the end.
    static QVRIconZoom* play(const QRect& cell, const QImage& icon, bool fadeIn, bool listMode);
    // The icon's place in a cell at `cell` (global, y down).
    static QRect iconRectForCell(const QRect& cell, bool listMode);

    QRect startFrame() const { return start_; }
    QRect endFrame() const { return end_; }
    // Ends the zoom now.
    void finish();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVRIconZoom(const QImage& icon, const QRect& start, const QRect& end, bool fadeIn);

    QImage icon_;
    QRect start_;
    QRect end_;
    QPointer<QPropertyAnimation> animation_;
};
