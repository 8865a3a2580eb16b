#pragma once
// The tab view: draws the model theme's tab picture for the model's edge and,
// while the pointer is over the tab or the note's text changes, plays the
// character's animation frames. All pointer handling comes from MovableView.
//
// The view carries a slide offset (its "layer transform", a translation in
// points, y up) that the tab window's hide and unhide animations move; the
// picture is drawn shifted by it and clipped by the window's border.
// Main thread only.
#include "windowstate/DataModel.h"
#include "docked/MovableView.h"
#include "platform/Geometry.h"
#include "platform/Scheduler.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace platform {
class Window;
}

// The frame of the tab view in a tab window whose content view has the size
// `bounds`, for a theme picture of size `themeSize` on the anchor's edge: the
// picture is centred along the edge and pressed against the side facing the
// content; it is clamped to the window along the edge. For a value that is no
// edge the size is the picture's and the origin stays `currentOrigin`.
platform::Rect headerViewFrame(EdgeAnchor anchor, platform::Size themeSize, platform::Size bounds,
                               platform::Point currentOrigin);

// How long an animation frame stays up: its "duration" in seconds; a
// duration of 0 or less (or none) counts as one sixtieth of a second, so a
// user's theme cannot make the frames spin.
double animationFrameDuration(const QVariant& duration);

class HeaderImageView : public MovableView {
    Q_OBJECT
public:
    HeaderImageView(const platform::Rect& frame, DataModel* model, QWidget* parent = nullptr);
    ~HeaderImageView() override;

    DataModel* model() const { return model_.data(); }
    void setModel(DataModel* model) { model_ = model; }

    // The window showing the view (for the pointer and the screen clip).
    void setHostWindow(platform::Window* window);

    // The slide offset (points, y up).
    platform::Point layerTransform() const { return layerOffset_; }
    void setLayerTransform(platform::Point offset);

    // The MovableView handling first, then the frames start playing.
    void mouseEntered(const QEvent* event) override;
    // The MovableView handling first, then the frames stop at once.
    void mouseExited(const QEvent* event) override;

    // Plays the theme's frames (or lets the current loop run once more).
    void startAnimation();
    // Shows the next frame, or ends the animation.
    void stepAnimation();
    // Stops playing now and shows the static picture again.
    void stopAnimation();

    bool isPlayingAnimation() const;
    // The frame shown by the frame view (null when none plays).
    QImage currentAnimationImage() const;
    bool animationContinues() const { return animationContinues_; }

    // The rectangle (view points, y up) that drawing is clipped to: the
    // model's screen frame for a closed tab, the whole bounds otherwise.
    platform::Rect drawingClipRect() const;
    // The tab picture as paintEvent draws it, at the given scale.
    QImage renderTab(double scale) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The frame view keeps the tab view's frame.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class FrameView;
    void dropFrames();

    QPointer<FrameView> animatedGifView_;
    platform::Timer animationTimer_;
    QVariantList animationFrames_;
    int animationCurrentFrame_ = 0;
    bool animationContinues_ = false;
    QString animationIdentifer_;
    QPointer<DataModel> model_;
    QPointer<platform::Window> hostWindow_;
    platform::Point layerOffset_;
};
