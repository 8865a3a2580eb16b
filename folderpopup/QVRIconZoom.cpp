/*
 * Shows an icon in a window of its own that moves between two rectangles while it fades. The play
 * function works out both rectangles and picks their order from fadeIn; the constructor then shows
 * the window and runs geometry and opacity side by side. The end of that run closes the window,
 * which also frees it.
 */
#include "folderpopup/QVRIconZoom.h"

#include "themes/TrellisCollectionViewCell.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

QRect QVRIconZoom::iconRectForCell(const QRect& cell, bool listMode) {
    // Flips y: in a cell 100 high at y 200, an icon whose top is at 90 from the bottom lands at
    // 200 + 100 - 90 = 210.
    const platform::Rect icon =
        TrellisCollectionViewCell::iconFrameForBounds(platform::Rect(0, 0, cell.width(), cell.height()), listMode);
    // The cell's frames are bottom-up; the screen's are top-down.
    return QRectF(cell.x() + icon.minX(), cell.y() + cell.height() - icon.maxY(), icon.size.width, icon.size.height)
        .toAlignedRect();
}

QVRIconZoom* QVRIconZoom::play(const QRect& cell, const QImage& icon, bool fadeIn, bool listMode) {
    const QRect small = iconRectForCell(cell, listMode);
    const QRect large = small.adjusted(-kGrowth, -kGrowth, kGrowth, kGrowth);
    return new QVRIconZoom(icon, fadeIn ? large : small, fadeIn ? small : large, fadeIn);
}

QVRIconZoom::QVRIconZoom(const QImage& icon, const QRect& start, const QRect& end, bool fadeIn)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      icon_(icon),
      start_(start),
      end_(end) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing deletes the window, so the pointer play hands out is good only until the zoom ends
    // or finish is called.
    setAttribute(Qt::WA_DeleteOnClose);
    // Place and opacity are set before show, so the window does not flash at a default place or
    // fully opaque.
    setGeometry(start);
    setWindowOpacity(fadeIn ? 0.0 : 1.0);
    show();
    auto* group = new QParallelAnimationGroup(this);
    auto* frame = new QPropertyAnimation(this, "geometry", group);
    frame->setStartValue(start);
    frame->setEndValue(end);
    frame->setDuration(kDurationMs);
    auto* fade = new QPropertyAnimation(this, "windowOpacity", group);
    fade->setStartValue(fadeIn ? 0.0 : 1.0);
    fade->setEndValue(fadeIn ? 1.0 : 0.0);
    fade->setDuration(kDurationMs);
    group->addAnimation(frame);
    group->addAnimation(fade);
    connect(group, &QAbstractAnimation::finished, this, &QWidget::close);
    group->start();
}

void QVRIconZoom::finish() { close(); }

void QVRIconZoom::paintEvent(QPaintEvent*) {
    if (icon_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect(), icon_); // both axes fit independently
}
