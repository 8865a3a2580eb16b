/*
 * Holds a tree of layers, draws their own content into pictures and runs transform animations on
 * the scheduler's clock. The setters here store a value, then call setNeedsRedraw, which climbs to
 * the root and calls the handler there. A superlayer shares ownership of its sublayers and mask,
 * while they point back with a plain pointer that attaching, detaching and destruction must keep
 * in step. Animations leave transform_ untouched; presentationTransform works out the shown value
 * from both. Own content goes from setNeedsDisplay through displayIfNeeded and display to
 * drawInContext, and ends in contents_.
 */
#include "platform/Layer.h"

#include "platform/Scheduler.h"

#include <QObject>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Paces redraws and completions only: values are computed from the clock, so a late tick does not
// slow an animation.
constexpr double kAnimationTick = 1.0 / 60.0;
}

Layer::Layer() = default;

// The timer's callback holds this layer's address, so it is cancelled first. Sublayers and the
// mask may live on with other owners, and their back pointers would otherwise dangle.
Layer::~Layer() {
    if (animationTimer_) Scheduler::instance().cancel(animationTimer_);
    for (auto& sub : sublayers_) sub->superlayer_ = nullptr;
    if (mask_) mask_->superlayer_ = nullptr;
}

void Layer::setBounds(const QRectF& bounds) {
    const QSizeF oldSize = bounds_.size();
    bounds_ = bounds;
    // bounds_ must already hold the new size, since resizeSublayers takes the difference from it.
    // A change of origin alone resizes nothing.
    if (oldSize != bounds.size()) resizeSublayers(oldSize);
    setNeedsRedraw();
}

void Layer::resizeSublayers(const QSizeF& oldSize) {
    const double dw = bounds_.width() - oldSize.width();
    const double dh = bounds_.height() - oldSize.height();
    auto resize = [&](Layer* layer) {
        const unsigned m = layer->autoresizingMask_;
        if (!(m & (LayerWidthSizable | LayerHeightSizable))) return;
        QRectF f = layer->frame();
        // The whole difference goes to the size and the frame's origin stays: when the superlayer
        // grows from 100 to 150, a width of 80 becomes 130. Clamping at 0 loses the shortfall: a
        // width of 20 shrunk by 50 and grown by 50 ends at 50.
        if (m & LayerWidthSizable) f.setWidth(std::max(0.0, f.width() + dw));
        if (m & LayerHeightSizable) f.setHeight(std::max(0.0, f.height() + dh));
        // Goes through setBounds, so the change carries on down to that layer's own sublayers.
        layer->setFrame(f);
    };
    for (auto& sub : sublayers_) resize(sub.get());
    if (mask_) resize(mask_.get());
}

void Layer::setPosition(const QPointF& position) {
    position_ = position;
    setNeedsRedraw();
}

void Layer::setAnchorPoint(const QPointF& anchorPoint) {
    anchorPoint_ = anchorPoint;
    setNeedsRedraw();
}

QRectF Layer::frame() const {
    const QSizeF s = bounds_.size();
    // Position (100, 50), anchor (0.5, 0.5) and size 40 x 20 give the frame (80, 40, 40, 20).
    return QRectF(position_.x() - anchorPoint_.x() * s.width(), position_.y() - anchorPoint_.y() * s.height(),
                  s.width(), s.height());
}

void Layer::setFrame(const QRectF& frame) {
    setBounds(QRectF(bounds_.topLeft(), frame.size()));
    setPosition(QPointF(frame.x() + anchorPoint_.x() * frame.width(), frame.y() + anchorPoint_.y() * frame.height()));
}

void Layer::setTransform(const QMatrix4x4& transform) {
    transform_ = transform;
    setNeedsRedraw();
}

QTransform Layer::affineTransform() const {
    const QMatrix4x4& m = transform_;
    // QMatrix4x4 is indexed by row and column and multiplies column vectors, QTransform multiplies
    // row vectors; hence m(1, 0) lands in m12. Depth and perspective are dropped.
    return QTransform(m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 3), m(1, 3));
}

void Layer::setAffineTransform(const QTransform& t) {
    // Starts from the identity, so any depth or perspective in the old transform is replaced too.
    QMatrix4x4 m;
    m(0, 0) = float(t.m11());
    m(1, 0) = float(t.m12());
    m(0, 1) = float(t.m21());
    m(1, 1) = float(t.m22());
    m(0, 3) = float(t.dx());
    m(1, 3) = float(t.dy());
    setTransform(m);
}

void Layer::setSublayerTransform(const QMatrix4x4& transform) {
    sublayerTransform_ = transform;
    setNeedsRedraw();
}

void Layer::setGeometryFlipped(bool flipped) {
    geometryFlipped_ = flipped;
    setNeedsRedraw();
}

void Layer::setContents(const QImage& contents) {
    contents_ = contents;
    setNeedsRedraw();
}

void Layer::setContentsGravity(ContentsGravity gravity) {
    contentsGravity_ = gravity;
    setNeedsRedraw();
}

void Layer::setContentsScale(double scale) {
    // The renderer divides picture sizes by this scale, so zero, negative, tiny and non-finite
    // values become 1.
    contentsScale_ = (std::isfinite(scale) && scale > 1e-6) ? scale : 1.0;
    setNeedsRedraw();
}

void Layer::setOpacity(float opacity) {
    // NaN would pass through std::clamp unchanged, so it is replaced first.
    opacity_ = std::clamp(std::isfinite(opacity) ? opacity : 1.0f, 0.0f, 1.0f);
    setNeedsRedraw();
}

void Layer::setHidden(bool hidden) {
    hidden_ = hidden;
    setNeedsRedraw();
}

void Layer::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    setNeedsRedraw();
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    // Clearing the old link first also makes setting the same mask again work:
    // removeFromSuperlayer then finds no superlayer and leaves mask_ alone.
    if (mask_) mask_->superlayer_ = nullptr;
    if (mask) {
        mask->removeFromSuperlayer();
        mask->superlayer_ = this;
    }
    mask_ = std::move(mask);
    setNeedsRedraw();
}

void Layer::setShadowColor(const QColor& color) {
    shadowColor_ = color;
    setNeedsRedraw();
}

void Layer::setShadowOpacity(float opacity) {
    shadowOpacity_ = std::clamp(std::isfinite(opacity) ? opacity : 0.0f, 0.0f, 1.0f);
    setNeedsRedraw();
}

void Layer::setShadowOffset(const QSizeF& offset) {
    shadowOffset_ = offset;
    setNeedsRedraw();
}

void Layer::setShadowRadius(double radius) {
    shadowRadius_ = (std::isfinite(radius) && radius > 0.0) ? radius : 0.0;
    setNeedsRedraw();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    // Only the layer itself is refused. Callers must not add an ancestor, because rootLayer climbs
    // until it finds no superlayer.
    if (!layer || layer.get() == this) return;
    std::shared_ptr<Layer> keep = layer; // survives leaving the old superlayer
    keep->removeFromSuperlayer();
    keep->superlayer_ = this;
    sublayers_.push_back(std::move(keep));
    setNeedsRedraw();
}

// Handles both roles, mask and sublayer. The redraw is asked of the old superlayer, since this
// layer is by then the root of its own tree.
void Layer::removeFromSuperlayer() {
    Layer* super = superlayer_;
    if (!super) return;
    superlayer_ = nullptr;
    if (super->mask_.get() == this) {
        // Keeps this layer alive until the return, even if the mask link was its last owner.
        std::shared_ptr<Layer> keep = std::move(super->mask_);
        super->setNeedsRedraw();
        return;
    }
    auto& list = super->sublayers_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; });
    if (it != list.end()) {
        std::shared_ptr<Layer> keep = std::move(*it); // this may be its last owner
        list.erase(it);
        super->setNeedsRedraw();
    }
}

Layer* Layer::rootLayer() {
    Layer* l = this;
    while (l->superlayer_) l = l->superlayer_;
    return l;
}

void Layer::setNullActions(const QStringList& keys) {
    for (const QString& k : keys) nullActions_.insert(k);
}

QStringList Layer::standardActionKeys() {
    return {QStringLiteral("onOrderIn"), QStringLiteral("onOrderOut"), QStringLiteral("hidden"),
            QStringLiteral("sublayers"), QStringLiteral("contents"),   QStringLiteral("bounds"),
            QStringLiteral("frame"),     QStringLiteral("opacity"),    QStringLiteral("position"),
            QStringLiteral("transform")};
}

void Layer::addAnimation(std::shared_ptr<TransformAnimation> animation, const QString& key) {
    if (!animation) return;
    // A key names at most one animation; the one replaced goes without its completion being
    // called.
    removeAnimationForKey(key);
    animation->setBeginTime(Scheduler::instance().now());
    animations_.push_back({key, std::move(animation), false});
    if (!animationContext_) animationContext_ = std::make_unique<QObject>();
    // One timer serves all the layer's animations and is started again only if it has stopped.
    if (!animationTimer_ || !Scheduler::instance().isActive(animationTimer_)) {
        animationTimer_ = Scheduler::instance().repeating(kAnimationTick, animationContext_.get(),
                                                          [this] { tickAnimations(); });
    }
    // A zero-length animation ends at the next turn of the event loop.
    Scheduler::instance().after(0, animationContext_.get(), [this] { tickAnimations(); });
    setNeedsRedraw();
}

void Layer::tickAnimations() {
    const double now = Scheduler::instance().now();
    // Completions run after the loop, because they may add or remove animations and so invalidate
    // the iterator. The shared pointers keep erased animations alive until then.
    std::vector<std::shared_ptr<TransformAnimation>> finished;
    bool running = false;
    for (auto it = animations_.begin(); it != animations_.end();) {
        if (!it->completed && it->animation->isFinishedAt(now)) {
            it->completed = true;
            finished.push_back(it->animation);
            if (it->animation->isRemovedOnCompletion()) {
                it = animations_.erase(it);
                continue;
            }
        }
        // A completed animation that stays in the list, for its fill value, no longer keeps the
        // timer going.
        running = running || !it->completed;
        ++it;
    }
    if (!running && animationTimer_) {
        Scheduler::instance().cancel(animationTimer_);
        animationTimer_ = 0;
    }
    setNeedsRedraw();
    for (auto& a : finished) {
        if (a->completion()) a->completion()();
    }
}

TransformAnimation* Layer::animationForKey(const QString& key) const {
    for (const auto& ka : animations_)
        if (ka.key == key) return ka.animation.get();
    return nullptr;
}

void Layer::removeAnimationForKey(const QString& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& ka) { return ka.key == key; });
    if (it == animations_.end()) return;
    animations_.erase(it);
    // If only completed animations remain, the timer is left to the next tick, which stops it.
    if (animations_.empty() && animationTimer_) {
        Scheduler::instance().cancel(animationTimer_);
        animationTimer_ = 0;
    }
    setNeedsRedraw();
}

void Layer::removeAllAnimations() {
    if (animations_.empty()) return;
    animations_.clear();
    if (animationTimer_) {
        Scheduler::instance().cancel(animationTimer_);
        animationTimer_ = 0;
    }
    setNeedsRedraw();
}

QMatrix4x4 Layer::presentationTransform() const {
    if (animations_.empty()) return transform_;
    const double now = Scheduler::instance().now();
    QMatrix4x4 value = transform_;
    // Later entries override earlier ones; values are not added up. An animation outside its time
    // counts only if its fill mode says so, otherwise the value found so far stands.
    for (const auto& ka : animations_) {
        const TransformAnimation* a = ka.animation.get();
        if (a->keyPath() != QLatin1String("transform")) continue;
        using Fill = TransformAnimation::FillMode;
        if (now < a->beginTime()) {
            if (a->fillMode() == Fill::Backwards || a->fillMode() == Fill::Both) value = a->fromValue();
        } else if (!a->isFinishedAt(now)) {
            value = a->valueAt(now);
        } else if (a->fillMode() == Fill::Forwards || a->fillMode() == Fill::Both) {
            value = a->toValue();
        }
    }
    return value;
}

void Layer::drawInContext(QPainter*) {}

void Layer::display() {
    const double s = contentsScale_;
    // Rounded up so that a part pixel is still covered: a width of 10.2 at scale 2 gives 21
    // pixels.
    const QSize px(std::max(0, int(std::ceil(bounds_.width() * s))), std::max(0, int(std::ceil(bounds_.height() * s))));
    if (px.isEmpty()) {
        setContents(QImage());
        return;
    }
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // The contents' first row is at the layer's greatest y unless the
        // layer lives in flipped space; draw in the layer's own y direction.
        bool flipped = false;
        // Two flipped ancestors cancel out. The layer's own flag is left out, as it turns only its
        // sublayers' space.
        for (const Layer* l = superlayer_; l; l = l->superlayer_) flipped ^= l->geometryFlipped_;
        if (!flipped) {
            // With height 10 and scale 2, layer y 10 lands on row 0 and y 0 on the bottom edge,
            // 20.
            p.translate(0, px.height());
            p.scale(s, -s);
        } else {
            p.scale(s, s);
        }
        // Brings the bounds' origin to the picture's corner, so drawInContext can use the layer's
        // own coordinates.
        p.translate(-bounds_.x(), -bounds_.y());
        drawInContext(&p);
    }
    setContents(image);
}

void Layer::setNeedsDisplay() {
    needsDisplay_ = true;
    setNeedsRedraw();
}

void Layer::displayIfNeeded() {
    if (!needsDisplay_) return;
    // Cleared before drawing, so a setNeedsDisplay made during display stays for the next call.
    needsDisplay_ = false;
    display();
}

bool Layer::isRectangularMask(QRectF* rect) const {
    // Only a plain, fully opaque background fills exactly the bounds. A pending display counts
    // against it, because it may yet produce contents with holes.
    if (!contents_.isNull() || !sublayers_.empty() || mask_ || backgroundColor_.alpha() != 255 || needsDisplay_)
        return false;
    if (rect) *rect = bounds_;
    return true;
}

void Layer::setNeedsRedraw() {
    Layer* root = rootLayer();
    // Only the root's handler is called; one set on a layer lower down stays silent while that
    // layer has a superlayer.
    if (root->redrawHandler_) root->redrawHandler_();
}

} // namespace platform
