/*
 * Paints a tab's theme picture and, while frames play, leaves the showing to a sibling widget
 * stacked beneath it. startAnimation makes that sibling, and stepAnimation then re-arms a one-shot
 * timer for every frame until a loop ends without a reason to go on, the theme changes or
 * stopAnimation is called. Whether animatedGifView_ is set is the shared state: it tells if
 * something plays and keeps paintEvent from drawing. The static picture comes from renderTab,
 * which lets the theme draw into an off-screen context and returns an image.
 */
#include "docked/HeaderImageView.h"

#include "platform/GraphicsContext.h"
#include "platform/Window.h"
#include "themes/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kShortestFrame = 1.0 / 60.0;
}

// Coordinates run y up, so Top presses the picture against the upper end of the bounds and Bottom
// against 0. Only the size along the edge is clamped; the depth stays the theme's. For Top, a 100
// x 30 picture in bounds of 160 x 40 gets x = (160 - 100) / 2 = 30 and y = 40 - 30 = 10; in bounds
// only 60 wide it gets width 60 and x = 0.
platform::Rect headerViewFrame(EdgeAnchor anchor, platform::Size themeSize, platform::Size bounds,
                               platform::Point currentOrigin) {
    const double w = themeSize.width, h = themeSize.height;
    switch (anchor) {
    case EdgeAnchorBottom: {
        const double width = std::min(w, bounds.width);
        return {(bounds.width - width) / 2, 0, width, h};
    }
    case EdgeAnchorTop: {
        const double width = std::min(w, bounds.width);
        return {(bounds.width - width) / 2, bounds.height - h, width, h};
    }
    case EdgeAnchorLeft: {
        const double height = std::min(h, bounds.height);
        return {0, (bounds.height - height) / 2, w, height};
    }
    case EdgeAnchorRight: {
        const double height = std::min(h, bounds.height);
        return {bounds.width - w, (bounds.height - height) / 2, w, height};
    }
    default: return {currentOrigin.x, currentOrigin.y, w, h};
    }
}

// A missing value or text that is no number clears ok; NaN and infinity convert without an error,
// so they need the separate isfinite test before the result can go to a timer.
double animationFrameDuration(const QVariant& duration) {
    bool ok = false;
    const double d = double(duration.toFloat(&ok));
    if (!ok || !std::isfinite(d) || d <= 0) return kShortestFrame;
    return d;
}

// The view that shows the animation frames, directly below the tab view.
class HeaderImageView::FrameView : public QWidget {
public:
    explicit FrameView(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through, so the frames never take a hover or click meant for the tab.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 51)); // opacity 0.2
        shadow->setBlurRadius(2);
        shadow->setOffset(0, 2); // two points down
        setGraphicsEffect(shadow);
    }
    void setContents(const QImage& image) {
        contents_ = image;
        update();
    }
    QImage contents() const { return contents_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (contents_.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The frame is stretched to fill the widget, whatever its own size or proportions.
        painter.drawImage(rect(), platform::Window::pictureForDisplay(contents_));
    }

private:
    QImage contents_;
};

HeaderImageView::HeaderImageView(const platform::Rect& frame, DataModel* model, QWidget* parent)
    : MovableView(parent), model_(model) {
    // The second argument is the superview height that the y-up frame is measured against; without
    // a parent the frame's own top edge stands in for it.
    setFrame(frame, parent ? parent->height() : frame.maxY());
}

HeaderImageView::~HeaderImageView() {
    animationTimer_.stop();
    // The frame view is a child of the superview, not of this view, so it would stay behind on its
    // own. If the superview has already deleted it, the QPointer is null and the delete does
    // nothing.
    delete animatedGifView_.data();
}

void HeaderImageView::setHostWindow(platform::Window* window) { hostWindow_ = window; }

void HeaderImageView::setLayerTransform(platform::Point offset) {
    if (offset == layerOffset_) return;
    layerOffset_ = offset;
    update();
}

// ---------------------------------------------------------------- pointer

void HeaderImageView::mouseEntered(const QEvent* event) {
    // Guards against the base handling deleting this view: members are touched afterwards only if
    // the pointer is still set.
    QPointer<HeaderImageView> alive(this);
    MovableView::mouseEntered(event);
    if (alive) startAnimation();
}

void HeaderImageView::mouseExited(const QEvent* event) {
    QPointer<HeaderImageView> alive(this);
    MovableView::mouseExited(event);
    if (alive && animatedGifView_) stopAnimation();
}

// ---------------------------------------------------------------- frames

void HeaderImageView::startAnimation() {
    platform::ScopedScreenUpdatesDisabled suspended;
    Theme* theme = model_ ? model_->theme() : nullptr;
    // Remembered so that stepAnimation can notice a switch of theme while frames play.
    animationIdentifer_ = theme ? theme->identifier() : QString();
    // A call while frames already play makes no second view; it only renews animationContinues_
    // below.
    if (!animatedGifView_ && theme) {
        const std::optional<QVariantList> frames = theme->animatedGIFForAnchor(model_->anchor());
        if (frames && !frames->isEmpty()) {
            QWidget* superview = parentWidget();
            auto* view = new FrameView(superview);
            view->setGeometry(geometry());
            view->show();
            // stackUnder works only between siblings, which is why the frame view gets this view's
            // parent.
            view->stackUnder(this);
            animatedGifView_ = view;
            animationFrames_ = *frames;
            animationCurrentFrame_ = 0;
            // The frame list and the view must be set before this call, since stepAnimation stops
            // at once when either is missing.
            stepAnimation();
        }
    }
    // Set after the first step, because a step that reaches the last frame clears the flag. It
    // grants one more pass even if the pointer is elsewhere.
    if (animatedGifView_) animationContinues_ = true;
    update();
}

// Each call handles one frame and arms the timer for the next. Whether to go on is decided when
// the last frame is due: with three frames, the third call has index 2, moves the position to 3
// and wraps it to 0, then asks for the flag or the pointer.
void HeaderImageView::stepAnimation() {
    if (animationFrames_.isEmpty() || !animatedGifView_) {
        stopAnimation();
        return;
    }
    // The upper bound is at least 0 here because an empty list has already returned; clamp needs
    // its bounds in order.
    const int index = std::clamp(animationCurrentFrame_, 0, int(animationFrames_.size()) - 1);
    const QVariantMap record = animationFrames_.at(index).toMap();
    const double d = animationFrameDuration(record.value(QStringLiteral("duration")));
    animationCurrentFrame_ = index + 1;

    bool stop = false;
    if (animationCurrentFrame_ >= animationFrames_.size()) {
        animationCurrentFrame_ = 0;
        if (!animationContinues_) {
            bool pointerInside = false;
            if (platform::Window* w = hostWindow_.data())
                pointerInside = frame().contains(w->mouseLocationOutsideOfEventStream());
            stop = !pointerInside;
        }
        animationContinues_ = false;
    }
    Theme* theme = model_ ? model_->theme() : nullptr;
    const QString identifier = theme ? theme->identifier() : QString();
    // The frames in hand belong to the theme they were started with, so another identifier ends
    // the playing.
    if (!stop && animationIdentifer_ == identifier) {
        // One shot per frame rather than a repeating timer, as each frame brings its own duration.
        animationTimer_.startOnce(d, this, [this] { stepAnimation(); });
        animatedGifView_->setContents(record.value(QStringLiteral("image")).value<QImage>());
        return;
    }
    stopAnimation();
}

void HeaderImageView::stopAnimation() {
    // Stopped first, so no pending step comes in after the frames are dropped.
    animationTimer_.stop();
    dropFrames();
    update();
}

void HeaderImageView::dropFrames() {
    animationFrames_.clear();
    if (FrameView* view = animatedGifView_.data()) {
        view->hide();
        view->deleteLater();
    }
    // deleteLater takes effect only from the event loop, and the QPointer would stay set until
    // then. Clearing it now lets the next paintEvent draw the static picture.
    animatedGifView_ = nullptr;
}

bool HeaderImageView::isPlayingAnimation() const { return !animatedGifView_.isNull(); }

QImage HeaderImageView::currentAnimationImage() const {
    return animatedGifView_ ? animatedGifView_->contents() : QImage();
}

// ---------------------------------------------------------------- drawing

platform::Rect HeaderImageView::drawingClipRect() const {
    const platform::Rect bounds(0, 0, frame().width(), frame().height());
    if (!model_ || model_->isExpanded()) return bounds;
    const std::optional<platform::ScreenInfo> screen = model_->screen();
    platform::Window* window = hostWindow_.data();
    if (!screen || !window) return bounds;
    // Screen -> window -> view.
    const platform::Rect inWindow = window->convertRectFromScreen(screen->frame);
    // Moves the rectangle from window to view coordinates. If the window begins 20 points left of
    // the screen, the screen starts at x = 20 in the window; for a view at origin 0 the clip then
    // cuts off its first 20 points.
    return inWindow.offsetBy(-frame().minX(), -frame().minY());
}

QImage HeaderImageView::renderTab(double scale) const {
    // Rounded up so that a fractional last pixel is kept: 33.5 points at scale 1.5 are 50.25,
    // giving 51 pixels.
    const int pw = int(std::ceil(frame().width() * scale)), ph = int(std::ceil(frame().height() * scale));
    if (pw <= 0 || ph <= 0) return QImage();
    platform::GraphicsContext context(pw, ph);
    Theme* theme = model_ ? model_->theme() : nullptr;
    if (!theme) return context.makeImage();
    // Scaling before translating keeps the slide offset in points: at scale 2 an offset of 10
    // moves the picture 20 pixels.
    context.scaleCTM(scale, scale);
    context.translateCTM(layerOffset_.x, layerOffset_.y);
    // A closed tab draws nothing beyond its own screen.
    context.clipToRect(drawingClipRect());
    // The theme draws into the current context. The previous one is put back because this context
    // is local and must not stay current after the return.
    platform::GraphicsContext* previous = platform::GraphicsContext::current();
    platform::GraphicsContext::setCurrent(&context);
    theme->drawForAnchor(model_->anchor(), platform::Rect(0, 0, frame().width(), frame().height()));
    platform::GraphicsContext::setCurrent(previous);
    return context.makeImage();
}

void HeaderImageView::moveEvent(QMoveEvent* event) {
    MovableView::moveEvent(event);
    // As a sibling, the frame view does not follow this view by itself; resizeEvent does the same
    // for the size.
    if (QWidget* view = animatedGifView_.data()) view->setGeometry(geometry());
}

void HeaderImageView::resizeEvent(QResizeEvent* event) {
    MovableView::resizeEvent(event);
    if (QWidget* view = animatedGifView_.data()) view->setGeometry(geometry());
}

void HeaderImageView::paintEvent(QPaintEvent*) {
    // While frames play, the frame view shows instead.
    if (animatedGifView_) return;
    const double scale = devicePixelRatioF();
    QImage picture = platform::Window::pictureForDisplay(renderTab(scale));
    if (picture.isNull()) return;
    // The image is in device pixels; with the ratio set, 200 pixels at scale 2 cover 100 points.
    picture.setDevicePixelRatio(scale);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture);
}
