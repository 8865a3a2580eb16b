/*
 * Shows a folding picture by drawing a tree of layers into a transparent widget. The constructor
 * puts the fold layer on the content layer and updateHeaderLayer() gives it a tab;
 * setWindowFrame() later sizes the content and, for a sliding fold, masks it. Redraw requests from
 * the content layer arrive through a handler that calls update(), and paintEvent() then renders
 * the whole tree into a reused buffer and copies that to the widget. renderFrame() renders the
 * same tree into an image of its own.
 */
#include "docked/AnimationView.h"

#include "windowstate/DataModel.h"
#include "windowstate/RimletExtension.h"
#include "platform/LayerRenderer.h"
#include "platform/Window.h"
#include "themes/Theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

void ScreenMaskLayer::setVisibleRect(const QRectF& rect) {
    visibleRect_ = rect;
    setNeedsRedraw();
}

// An empty overlap paints nothing, and a mask without opaque pixels hides all of the content.
void ScreenMaskLayer::drawInContext(QPainter* painter) {
    const QRectF r = bounds().intersected(visibleRect_);
    if (r.isEmpty()) return;
    painter->fillRect(r, Qt::black);
}

// Reports the same intersection that drawInContext() fills; the two must stay in step, or a
// renderer using this shortcut would clip differently from the painted mask. The rectangle pointer
// may be null.
bool ScreenMaskLayer::isRectangularMask(QRectF* rect) const {
    if (rect) {
        const QRectF r = bounds().intersected(visibleRect_);
        *rect = r.isValid() ? r : QRectF();
    }
    return true;
}

AnimationView::AnimationView(DataModel* model, const UIImage& image, double backingScale, bool shadow, QWidget* parent)
    : QWidget(parent), model_(model), contentLayer_(platform::Layer::layer()), origamiLayer_(OrigamiLayer::layer()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // A placeholder size, kept equal in widget and layer until setWindowFrame() brings the real
    // one.
    resize(100, 100);
    contentLayer_->setBounds(QRectF(0, 0, 100, 100));

    const EdgeAnchor anchor = model ? model->anchor() : EdgeAnchorBottom;
    const platform::Size windowSize = model ? model->windowSize() : platform::Size{};
    // The panels follow one another away from the docked edge, so the height counts at the top and
    // bottom and the width at the sides. Without a model the extent is 0, which gives two folds.
    const double extent = IsTopOrBottomAnchor(anchor) ? windowSize.height : windowSize.width;
    const unsigned folds = numberOfFoldsForExtent(extent);

    OrigamiLayer* fold = origamiLayer_.get();
    fold->setAnchor(anchor);
    const platform::EdgeInsets insets = model ? model->windowContentInsetForAnimationWindow() : platform::EdgeInsets{};
    const platform::Size content = model ? model->contentSize() : platform::Size{};
    // Layer coordinates run upward, so the origin uses the bottom inset, not the top one.
    fold->setFrame(QRectF(insets.left, insets.bottom, content.width, content.height));
    if (!image.image().isNull()) fold->setImage(image);
    fold->setSubImage(UIImage());
    fold->setNumberOfFolds(folds);
    if (shadow) {
        fold->setShadowColor(Qt::black);
        fold->setShadowRadius(4.0);
        fold->setShadowOpacity(0.4f);
        fold->setShadowOffset(QSizeF(0, 5));
    }
    if (!image.image().isNull()) fold->updateImage(image, backingScale);
    fold->setGeometryFlipped(true);
    contentLayer_->addSublayer(origamiLayer_);
    contentLayer_->setRedrawHandler([this] { update(); });
    updateHeaderLayer();
}

// The handler holds a bare pointer to this view, while the layer is shared and may live longer.
// Clearing it keeps a late redraw request from reaching a destroyed widget.
AnimationView::~AnimationView() { contentLayer_->setRedrawHandler(nullptr); }

unsigned AnimationView::numberOfFoldsForExtent(double extent) {
    // 300 gives exactly 2.0 and so two folds, 449 is cut down to two, and 450 gives three. Zero
    // and negative extents also end at two.
    const double q = extent / 150.0;
    return q > 2.0 ? unsigned(q) : 2u;
}

// Builds a fresh tab layer each time instead of changing the old one. Without a model or theme the
// tab is empty with zero size, and the fold keeps its earlier descender and offset.
void AnimationView::updateHeaderLayer() {
    OrigamiLayer* fold = origamiLayer_.get();
    auto tab = platform::Layer::layer();
    tab->setContentsScale(RimletExtension::maximumScaleFactor());
    double tw = 0, th = 0;
    Theme* theme = model_ ? model_->theme() : nullptr;
    if (model_ && theme) {
        const EdgeAnchor anchor = model_->anchor();
        const platform::Size size = theme->sizeForAnchor(anchor);
        tw = size.width;
        th = size.height;
        const platform::Size content = model_->contentSize();
        double descender = 0;
        QImage picture;
        switch (anchor) {
        case EdgeAnchorTop:
            tab->setContentsGravity(platform::ContentsGravity::Bottom);
            descender = theme->descenderForTop();
            // Only the length along the docked edge is limited to the content; the tab's depth
            // stays as the theme gives it. The picture is made for the limited length, so this
            // must come first.
            tw = std::min(tw, content.width);
            picture = theme->createScaledImageForAnchor(EdgeAnchorTop, tw);
            break;
        case EdgeAnchorLeft:
            tab->setContentsGravity(platform::ContentsGravity::Left);
            descender = theme->descenderForLeft();
            th = std::min(th, content.height);
            picture = theme->createScaledImageForAnchor(EdgeAnchorLeft, th);
            break;
        case EdgeAnchorRight:
            tab->setContentsGravity(platform::ContentsGravity::Right);
            descender = theme->descenderForRight();
            th = std::min(th, content.height);
            picture = theme->createScaledImageForAnchor(EdgeAnchorRight, th);
            break;
        default:
            tab->setContentsGravity(platform::ContentsGravity::Top);
            descender = theme->descenderForBottom();
            tw = std::min(tw, content.width);
            picture = theme->createScaledImageForAnchor(EdgeAnchorBottom, tw);
            break;
        }
        if (!picture.isNull()) tab->setContents(picture);
        fold->setHeaderDescender(descender);
        // Centres the tab along the edge on a whole point: a tab of 101 on content of 300 leaves
        // 99.5, which becomes 99 at the top or bottom and 100 at the sides. Going through float
        // first absorbs tiny double errors that could otherwise shift the result by a point.
        const double offset = IsTopOrBottomAnchor(anchor) ? std::floor(float((content.width - tw) * 0.5))
                                                          : std::ceil(float((content.height - th) * 0.5));
        fold->setHeaderOffset(offset);
    }
    tab->setBounds(QRectF(0, 0, tw, th));
    fold->setHeaderLayer(tab);
    fold->setProgress(0);
}

void AnimationView::refreshImage(const UIImage& image, double backingScale) {
    origamiLayer_->updateImage(image, backingScale);
    update();
}

bool AnimationView::setWindowFrame(const platform::Rect& frame, const std::optional<platform::Rect>& usableFrame) {
    // Compared before the stored frame is overwritten. The flag makes the first call count as a
    // change even if the frame equals the default one.
    const bool changed = !hasWindowFrame_ || !(frame == windowFrame_);
    windowFrame_ = frame;
    hasWindowFrame_ = true;
    // Holds back painting so that no frame shows the new size with the old mask.
    setUpdatesEnabled(false);
    resize(int(std::lround(frame.width())), int(std::lround(frame.height())));
    // Must follow resize(), which can run resizeEvent() and set bounds rounded to whole points. A
    // frame 300.5 wide gives a widget of 301 but a layer of 300.5.
    contentLayer_->setBounds(QRectF(0, 0, frame.width(), frame.height()));
    bool built = false;
    if (changed && origamiLayer_->slidingAnimation()) {
        auto mask = std::make_shared<ScreenMaskLayer>();
        // Stays empty when there is no usable frame, so the mask then hides the whole fold.
        QRectF visible;
        // Moves the usable frame into window coordinates. With the window at x -40 and the usable
        // frame starting at 0, the visible part starts at 40, which hides the 40 points beyond the
        // screen edge.
        if (usableFrame)
            visible = QRectF(usableFrame->minX() - frame.minX(), usableFrame->minY() - frame.minY(),
                             usableFrame->width(), usableFrame->height());
        mask->setVisibleRect(visible);
        mask->setFrame(contentLayer_->bounds());
        mask->setAutoresizingMask(platform::LayerWidthSizable | platform::LayerHeightSizable);
        mask->setNeedsDisplay();
        // The new mask has to apply at once; here and on the content layer, running animations are
        // dropped so that nothing glides from the old place.
        mask->removeAllAnimations();
        screenMaskLayer_ = mask;
        contentLayer_->setMask(mask);
        contentLayer_->removeAllAnimations();
        built = true;
    }
    setUpdatesEnabled(true);
    update();
    return built;
}

platform::RenderOptions AnimationView::renderOptions(bool compositing) const {
    platform::RenderOptions options;
    // Folds about vertical lines are fastest drawn with x and y exchanged.
    options.transposed = !origamiLayer_->foldsVertically() && !origamiLayer_->slidingAnimation();
    options.shadows = compositing;
    return options;
}

QImage AnimationView::renderFrame(double scale, bool compositing) const {
    const QRectF b = contentLayer_->bounds();
    // Rounded up so that a partly covered last pixel is kept: 100.5 points at scale 1.5 make 151
    // pixels.
    const QSize px(int(std::ceil(b.width() * scale)), int(std::ceil(b.height() * scale)));
    if (px.isEmpty()) return QImage();
    return platform::LayerRenderer::renderToImage(contentLayer_.get(), px, scale, renderOptions(compositing));
}

void AnimationView::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    const QSize px(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    if (px.isEmpty()) return;
    // Allocated again only when the pixel size changes, as an animation repaints many times at one
    // size.
    if (buffer_.size() != px) buffer_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
    platform::LayerRenderer::renderInto(&buffer_, contentLayer_.get(), dpr,
                                        renderOptions(platform::Window::isCompositing()));
    // Makes the image measure in points when drawn: 200 pixels at a ratio of 2 cover 100 points.
    buffer_.setDevicePixelRatio(dpr);
    QPainter painter(this);
    // Replaces the widget's pixels, alpha included. Blending would let whatever lies beneath show
    // through the transparent parts.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), platform::Window::pictureForDisplay(buffer_));
}

void AnimationView::resizeEvent(QResizeEvent* event) {
    // Keeps the layer as large as the widget when something other than setWindowFrame() resizes
    // it.
    contentLayer_->setBounds(QRectF(0, 0, event->size().width(), event->size().height()));
    QWidget::resizeEvent(event);
}
