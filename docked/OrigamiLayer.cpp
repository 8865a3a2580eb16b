/*
 * Displays one image as a strip of panels that folds like an accordion, slides, or stretches.
 * setNumberOfFolds records the open frame and builds the panels, and has to come before
 * updateImage, which cuts the picture to fit them. Each panel is a sublayer of the one before, so
 * whatever moves the first carries the whole strip. setHeight turns an extent into a progress, and
 * setProgress turns it back into a frame size, panel angles and a header position. The open frame
 * stays the reference throughout, however far the layer is folded.
 */
#include "docked/OrigamiLayer.h"

#include <QMatrix4x4>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

// QMatrix4x4 multiplies on the right, so the call made last acts first on a point: it is scaled,
// then moved by an unscaled distance. Scale 1.1 and move -20 take 200 to 220 and then to 200.
QMatrix4x4 scaleThenMove(double sx, double sy, double dx, double dy) {
    QMatrix4x4 m;
    m.translate(float(dx), float(dy));
    m.scale(float(sx), float(sy));
    return m;
}

QMatrix4x4 move(double dx, double dy) {
    QMatrix4x4 m;
    m.translate(float(dx), float(dy));
    return m;
}

} // namespace

OrigamiLayer::OrigamiLayer() {
    QMatrix4x4 perspective;
    // This makes w = 1 - z / 800, so a point at z = -800 gets w = 2 and is drawn at half size.
    perspective(3, 2) = -1.0f / 800.0f; // m34 of the row-vector form
    setSublayerTransform(perspective);
    setNullActions(standardActionKeys());
    setOpacity(1.0f);
}

OrigamiLayer::~OrigamiLayer() { transformLayers_.clear(); }

double OrigamiLayer::openExtent() const { return foldsVertically() ? openFrame_.height() : openFrame_.width(); }

// Call this with the layer at its full size, because the current bounds become the open extent
// that later folding is measured against.
void OrigamiLayer::setNumberOfFolds(unsigned n) {
    // Removing the first panel detaches the others too, since they hang below it.
    if (!transformLayers_.empty()) transformLayers_.front()->removeFromSuperlayer();
    transformLayers_.clear();
    numberOfFolds_ = n;

    const bool vertical = foldsVertically();
    const QRectF b = bounds();
    const double X = vertical ? b.height() : b.width();
    const double C = vertical ? b.width() : b.height();
    openFrame_ = frame();
    if (vertical) openFrame_.setHeight(X);
    else openFrame_.setWidth(X);
    if (n == 0 || !(X > 0.0)) return; // nothing to fold

    // Panels have whole-number extents and the last one takes the remainder. For X = 205 and n =
    // 2, 51.25 rounds to 51 and the last panel gets 205 - 3 * 51 = 52.
    const double e = std::round(float(X / (2.0 * n)));
    const unsigned count = 2 * n;
    std::shared_ptr<OrigamiTransformLayer> previous;
    for (unsigned i = 0; i < count; ++i) {
        const double last = i == count - 1 ? X - i * e : 0.0;
        double endAngle;
        // Angles are relative to the parent panel. A first turn of 90 degrees followed by
        // alternating half turns gives totals of 90, -90, 90 and so on, which is the zigzag of a
        // closed strip; the vertical case has the signs reversed.
        if (i == 0) endAngle = vertical ? -M_PI / 2 : M_PI / 2;
        else if (i % 2 == 1) endAngle = vertical ? M_PI : -M_PI;
        else endAngle = vertical ? -M_PI : M_PI;
        std::shared_ptr<OrigamiTransformLayer> panel;
        if (vertical) {
            panel = OrigamiTransformLayer::transformLayerFromImage(image_, subImage_, QRectF(0, i * e, C, e),
                                                                   QPointF(0.5, 0), 0.0, endAngle, n == 1, last);
        } else {
            panel = OrigamiTransformLayer::transformLayerFromImageHorizontal(image_, subImage_, QRectF(i * e, 0, e, C),
                                                                             QPointF(0, 0.5), 0.0, endAngle, n == 1,
                                                                             last, anchor_ == EdgeAnchorRight);
        }
        panel->setIndex(i);
        if (previous) previous->addSublayer(panel);
        else addSublayer(panel);
        transformLayers_.push_back(panel);
        previous = panel;
    }
}

void OrigamiLayer::updateImage(const UIImage& image, double scale) {
    const QImage source = image.CGImage();
    if (source.isNull()) return;
    const bool vertical = foldsVertically();
    // The open extent, not the current one: a folded layer cuts the same
    // slices as an open one.
    const double X = openExtent();
    const double C = vertical ? openFrame_.width() : openFrame_.height();
    const unsigned count = unsigned(transformLayers_.size());
    if (count == 0) return;
    // Must round exactly as setNumberOfFolds does, or the slices would not line up with the
    // panels.
    const double e = std::round(float(X / double(count)));
    const QImage pixels = source.format() == QImage::Format_ARGB32_Premultiplied
                              ? source
                              : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (unsigned i = 0; i < count; ++i) {
        platform::Layer* imageLayer = transformLayers_[i]->imageLayer().get();
        if (!imageLayer) continue;
        const QRectF lb = imageLayer->bounds();
        const double start = i * e * scale;
        // The length comes from the layer's own bounds, so a panel whose extent differs from e
        // gets a slice of its own size.
        const double length = (vertical ? lb.height() : lb.width()) * scale;
        const double cross = C * scale;
        const QRect cut = vertical
                              ? QRect(0, int(std::lround(start)), int(std::lround(cross)), int(std::lround(length)))
                              : QRect(int(std::lround(start)), 0, int(std::lround(length)), int(std::lround(cross)));
        // QImage fills any part of the cut outside the source with transparent pixels, so a
        // picture that is too small leaves blank areas.
        QImage slice = pixels.copy(cut);
        // The copy inherits the source's pixel ratio; resetting it leaves contentsScale as the one
        // scale in effect.
        slice.setDevicePixelRatio(1.0);
        imageLayer->setContents(slice);
        imageLayer->setContentsScale(scale);
    }
}

void OrigamiLayer::setHeaderLayer(std::shared_ptr<platform::Layer> layer) {
    if (headerLayer_) headerLayer_->removeFromSuperlayer();
    headerLayer_ = std::move(layer);
    if (!headerLayer_) return;
    headerLayer_->setNullActions(standardActionKeys());
    headerLayer_->setPosition(QPointF(0, 0));
    addSublayer(headerLayer_);
    // The anchor point picks the header corner that placeHeader later positions, so it depends on
    // the value of anchor_ at this moment.
    switch (anchor_) {
    case EdgeAnchorBottom: headerLayer_->setAnchorPoint(QPointF(0, 1)); break;
    case EdgeAnchorTop:
    case EdgeAnchorLeft: headerLayer_->setAnchorPoint(QPointF(0, 0)); break;
    case EdgeAnchorRight: headerLayer_->setAnchorPoint(QPointF(1, 0)); break;
    default: break;
    }
}

void OrigamiLayer::changeFrameForProgress(double c) {
    const double X = openExtent();
    QRectF f = frame();
    const double extent = c * X;
    switch (anchor_) {
    case EdgeAnchorTop:
        // The end at y + height stays put: with y 100, X 200 and c 0.5, the frame runs from 200 to
        // 300. QRectF's setY keeps the bottom and alters the height, so the height has to be set
        // afterwards.
        f.setY(openFrame_.y() + (X - extent));
        f.setHeight(extent);
        break;
    case EdgeAnchorRight:
        f.setX(openFrame_.x() + (X - extent));
        f.setWidth(extent);
        break;
    case EdgeAnchorLeft: f.setWidth(extent); break;
    default: f.setHeight(extent); break;
    }
    setFrame(f);
}

void OrigamiLayer::setPanelZeroAlongAxis(double value) {
    if (transformLayers_.empty()) return;
    OrigamiTransformLayer* panel = transformLayers_.front().get();
    QPointF p = panel->position();
    if (foldsVertically()) p.setY(value);
    else p.setX(value);
    panel->setPosition(p);
}

void OrigamiLayer::placeHeader() {
    if (!headerLayer_) return;
    // Uses the current bounds, so the frame must already have been changed for the new progress.
    const QRectF B = bounds();
    const double d = headerDescender_, o = headerOffset_;
    switch (anchor_) {
    case EdgeAnchorTop: headerLayer_->setPosition(QPointF(o, B.height() - d)); break;
    case EdgeAnchorLeft: headerLayer_->setPosition(QPointF(B.width() - d, o)); break;
    case EdgeAnchorRight: headerLayer_->setPosition(QPointF(d, o)); break;
    default: headerLayer_->setPosition(QPointF(o, d)); break;
    }
}

void OrigamiLayer::setProgress(double p) {
    if (slidingAnimation_) {
        setSlidingProgress(p);
        return;
    }
    progress_ = p;
    // Progress 0 is fully open and 1 fully closed; 0.5 leaves about 0.707 of the open extent.
    changeFrameForProgress(std::cos(p * M_PI / 2));
    // For a negative value the frame has been resized, but panels and header stay as they were.
    if (p < 0) return;
    // Undoes the shift that sliding may have left on the first panel.
    setPanelZeroAlongAxis(0.0);
    for (const auto& panel : transformLayers_) panel->setProgress(p);
    placeHeader();
}

void OrigamiLayer::setSlidingProgress(double p) {
    progress_ = p;
    const double c = std::cos(p * M_PI / 2);
    changeFrameForProgress(c);
    const double X = openExtent();
    // Pulls the strip back so that its far end meets the layer's far edge: with X 200 and an
    // extent of 150, the shift is 50 and the strip spans -50 to 150.
    const double shift = (anchor_ == EdgeAnchorTop || anchor_ == EdgeAnchorLeft) ? X - c * X : 0.0;
    if (p < 0) return;
    setPanelZeroAlongAxis(-shift);
    // Panel angles are left alone here; sliding does not fold.
    for (const auto& panel : transformLayers_) panel->removeAllAnimations();
    placeHeader();
}

void OrigamiLayer::setHeight(double h) {
    float r = std::ceil(float(h));
    // Written as a negated comparison so that NaN becomes zero along with negative values.
    if (!(r >= 0.0f)) r = 0.0f;
    currentHeight_ = r;
    const double X = openExtent();
    double p = 0.0; // an empty stack has nothing to fold
    if (X > 0.0) {
        // Inverts the cosine in changeFrameForProgress. With X 200, a height of 99.2 rounds up to
        // 100, the ratio is 0.5, acos gives 60 degrees and p is 2/3. The cap at 1 keeps acos
        // defined for heights beyond the open extent.
        const float ratio = std::min(1.0f, float(r / X));
        p = double(std::acos(ratio)) / (M_PI / 2);
    }
    setProgress(p);
}

QVariant OrigamiLayer::valueForKey(const QString& key) const {
    if (key == QLatin1String("currentHeight_")) return currentHeight_;
    return QVariant();
}

void OrigamiLayer::expandWith(double E, bool animation, bool /*reverseExpansion*/) {
    // The stretch is measured from the open extent, so the strip is opened first.
    if (progress_ != 0.0) {
        if (slidingAnimation_) setSlidingProgress(0.0);
        else setProgress(0.0);
    }
    const double X = openExtent();
    // Scaling the first panel scales the nested ones too, hence the factor for the whole strip: X
    // 200 with E 20 gives 1.1, with E -20 gives 0.9.
    const double k = X > 0.0 ? (X + E) / X : 1.0;
    QMatrix4x4 panel, tab;
    const bool grow = E >= 0;
    switch (anchor_) {
    case EdgeAnchorTop:
        // Growing by 20 turns 0 to 200 into -20 to 200, keeping the far end and the tab still.
        // Shrinking by 20 gives 0 to 180, so the tab moves by -20 with that end. The right and
        // default cases mirror this.
        panel = grow ? scaleThenMove(1, k, 0, -E) : scaleThenMove(1, k, 0, 0);
        tab = grow ? QMatrix4x4() : move(0, E);
        break;
    case EdgeAnchorLeft:
        panel = grow ? scaleThenMove(k, 1, -E, 0) : scaleThenMove(k, 1, 0, 0);
        tab = grow ? QMatrix4x4() : move(E, 0);
        break;
    case EdgeAnchorRight:
        panel = grow ? scaleThenMove(k, 1, 0, 0) : scaleThenMove(k, 1, -E, 0);
        tab = grow ? QMatrix4x4() : move(-E, 0);
        break;
    default:
        panel = grow ? scaleThenMove(1, k, 0, 0) : scaleThenMove(1, k, 0, -E);
        tab = grow ? QMatrix4x4() : move(0, -E);
        break;
    }
    if (headerLayer_) headerLayer_->setTransform(tab);
    if (transformLayers_.empty()) return;
    OrigamiTransformLayer* first = transformLayers_.front().get();
    // Without animation the stretch is applied and stays, ready to be the starting point of a
    // later animated call.
    if (!animation) {
        first->setTransform(panel);
        first->displayIfNeeded();
        first->removeAllAnimations();
        return;
    }
    // The animated path ignores the new panel matrix and returns from the present stretch to
    // identity; E then affects just the header. The start has to be read before the reset below.
    const QMatrix4x4 from = first->transform();
    // The resting value is set up front, so the panel stays there once the animation removes
    // itself.
    first->setTransform(QMatrix4x4());
    first->displayIfNeeded();
    first->removeAllAnimations();
    auto spring = std::make_shared<platform::TransformAnimation>(from, QMatrix4x4(), 0.2);
    spring->setKeyPath(QStringLiteral("transform"));
    spring->setRemovedOnCompletion(true);
    spring->setFillMode(platform::TransformAnimation::FillMode::Removed);
    // The 2.3 lifts the curve above 1 on the way, so the panel overshoots its resting place before
    // settling.
    spring->setTimingFunction(platform::TimingFunction(0.8, 2.3, 0.6, 0.5));
    first->addAnimation(spring, springBackAnimationKey());
}
