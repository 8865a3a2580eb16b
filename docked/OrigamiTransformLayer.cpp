/*
 * Builds one panel of a folding stack and turns it as the fold proceeds. Both factory functions
 * end in make(), which sizes the panel, puts an image layer with the cut slice into it and lays a
 * shading layer over that. The shading pictures are painted in code, once per name, and shared by
 * the panels that ask for them. Later setIndex() picks the shading by the panel's parity, and
 * setProgress() sets the angle and the shading's strength. That strength depends on the parity
 * too, so the index has to be settled before the progress is set.
 */
#include "docked/OrigamiTransformLayer.h"

#include <QHash>
#include <QMatrix4x4>
#include <QRect>

#include <cmath>

namespace {

// The shading artwork: black, its strength running linearly across the
// slice in the direction the panel folds (rows for vertical stacks, columns
// for horizontal ones), so every line of a picture is one colour.
QImage drawShading(bool alongRows, double from, double to) {
    // Every line across the fold is one colour, so 4 pixels are enough in that direction; only the
    // 64 steps along it carry the gradient.
    const int length = 64, across = 4;
    QImage image(alongRows ? across : length, alongRows ? length : across, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < length; ++i) {
        // Samples the middle of each step, so neither end value is hit exactly: from 0.10 to 0.45
        // gives alpha 26 in the first line and 114 in the last.
        const double t = (i + 0.5) / length;
        const int alpha = int(std::lround((from + (to - from) * t) * 255.0));
        const QRgb px = qPremultiply(qRgba(0, 0, 0, alpha));
        for (int j = 0; j < across; ++j) image.setPixel(alongRows ? j : i, alongRows ? i : j, px);
    }
    return image;
}

} // namespace

// The layers are shared pointers and may outlive the panel in other hands, so they are taken out
// of the layer tree here.
OrigamiTransformLayer::~OrigamiTransformLayer() {
    if (shadowLayer_) shadowLayer_->removeFromSuperlayer();
    if (imageLayer_) imageLayer_->removeFromSuperlayer();
    if (subImageLayer_) subImageLayer_->removeFromSuperlayer();
}

// Looks in the cache first and draws only on a miss. The static hash has no lock, so calls must
// stay on one thread. An unknown name returns before the insert and leaves nothing in the cache.
QImage OrigamiTransformLayer::shadingImageNamed(const QString& name) {
    static QHash<QString, QImage> pictures;
    auto it = pictures.constFind(name);
    if (it != pictures.constEnd()) return *it;
    QImage image;
    if (name == QLatin1String("OrigamiShadowTop.png")) image = drawShading(true, 0.10, 0.45);
    else if (name == QLatin1String("OrigamiShadowBottom.png")) image = drawShading(true, 0.40, 0.05);
    else if (name == QLatin1String("OrigamiShadowTopDarker.png")) image = drawShading(true, 0.25, 0.75);
    else if (name == QLatin1String("OrigamiShadowBottomLeft.png")) image = drawShading(false, 0.10, 0.45);
    else if (name == QLatin1String("OrigamiShadowTopLeft.png")) image = drawShading(false, 0.40, 0.05);
    else if (name == QLatin1String("OrigamiShadowTopRight.png")) image = drawShading(false, 0.45, 0.10);
    else if (name == QLatin1String("OrigamiShadowBottomRight.png")) image = drawShading(false, 0.05, 0.40);
    else return QImage();
    pictures.insert(name, image);
    return image;
}

// Neighbouring panels lean opposite ways, so odd and even ones take different pictures. The darker
// picture is decided first and concerns even panels only; an odd panel ignores the flag. For
// example, a horizontal stack on the right gives index 2 the TopRight picture and index 3 the
// BottomRight one.
QString OrigamiTransformLayer::shadingNameFor(bool horizontal, bool onTheRight, unsigned index, bool darker) {
    const bool odd = index % 2 == 1;
    if (!odd && darker) return QStringLiteral("OrigamiShadowTopDarker.png");
    if (!horizontal) return odd ? QStringLiteral("OrigamiShadowBottom.png") : QStringLiteral("OrigamiShadowTop.png");
    if (!onTheRight)
        return odd ? QStringLiteral("OrigamiShadowTopLeft.png") : QStringLiteral("OrigamiShadowBottomLeft.png");
    return odd ? QStringLiteral("OrigamiShadowBottomRight.png") : QStringLiteral("OrigamiShadowTopRight.png");
}

std::shared_ptr<OrigamiTransformLayer> OrigamiTransformLayer::make(const UIImage& image, const QRectF& F,
                                                                   const QPointF& A, double startAngle, double endAngle,
                                                                   bool darker, double last, bool horizontal,
                                                                   bool onTheRight) {
    auto panel = std::make_shared<OrigamiTransformLayer>();
    // Set before the frame and the position, because both are worked out relative to the anchor
    // point; it is also the point the panel turns about.
    panel->setAnchorPoint(A);
    panel->startAngle_ = startAngle;
    panel->endAngle_ = endAngle;
    panel->horizontal_ = horizontal;

    const bool hasPicture = !image.image().isNull();
    const CGSize picture = image.size();
    const double w = F.width(), h = F.height();
    // Along the folding axis the panel reaches from its slice to the far edge
    // of the picture; without a picture, its slice's own extent.
    const double sliceLength = horizontal ? (last > 0 ? last : w) : (last > 0 ? last : h);
    if (!horizontal) {
        // With a picture the panel is longer than its own slice, leaving room for the panels hung
        // inside it: in a picture 300 high, the slice at y 100 gets a panel 200 long.
        const double length = hasPicture ? picture.height - F.y() : sliceLength;
        panel->setFrame(QRectF(0, 0, w, length));
        // The position is in the space of the parent panel. The first slice hinges at 0; a later
        // one hinges where the slice before it ends, one slice length h down, and not at its y in
        // the whole picture.
        panel->setPosition(QPointF(w / 2, F.y() == 0 ? 0 : h));
    } else {
        const double length = hasPicture ? picture.width - F.x() : sliceLength;
        panel->setFrame(QRectF(0, 0, length, h));
        panel->setPosition(QPointF(F.x() == 0 ? 0 : w, h / 2));
    }
    const QRectF panelBounds = panel->bounds();

    auto imageLayer = platform::Layer::layer();
    imageLayer->setFrame(horizontal ? QRectF(0, 0, sliceLength, h) : QRectF(0, 0, w, sliceLength));
    imageLayer->setAnchorPoint(A);
    imageLayer->setEdgeAntialiasingMask(0);
    imageLayer->setOpaque(true);
    // Puts the image layer's anchor at the same fraction of the panel as the panel's own anchor,
    // so that their edges coincide: with an anchor y of 0 the slice starts at the hinge.
    if (!horizontal) imageLayer->setPosition(QPointF(w / 2, panelBounds.height() * A.y()));
    else imageLayer->setPosition(QPointF(panelBounds.width() * A.x(), h / 2));
    imageLayer->setNullActions(platform::Layer::standardActionKeys());
    if (hasPicture) {
        // The slice's numbers taken as pixels; the fold layer cuts the
        // pictures again at the screen's scale right after building.
        const QRect cut(int(std::lround(F.x())), int(std::lround(F.y())), int(std::lround(F.width())),
                        int(std::lround(F.height())));
        imageLayer->setContents(image.CGImage().copy(cut));
        imageLayer->setBackgroundColor(Qt::transparent);
    } else {
        imageLayer->setBackgroundColor(Qt::white);
    }
    panel->imageLayer_ = imageLayer;
    panel->addSublayer(imageLayer);

    // The index from the slice's place; the fold layer sets it again from
    // its own count, which also holds for slices of extent 0.
    const double extent = horizontal ? w : h;
    const double start = horizontal ? F.x() : F.y();
    // A slice at y 200 with height 100 gets index 2. An extent of 0 would divide by zero, so it
    // gives index 0.
    panel->index_ = extent > 0 ? unsigned(std::max(0.0, std::floor(start / extent))) : 0u;

    auto shadow = platform::Layer::layer();
    // Covers just the slice and not the longer panel, which would otherwise shade the area of the
    // panels further along.
    shadow->setFrame(imageLayer->bounds());
    // Starts invisible, as for an open picture; setProgress() raises it.
    shadow->setOpacity(0.0f);
    shadow->setEdgeAntialiasingMask(0);
    shadow->setBackgroundColor(Qt::transparent);
    shadow->setNullActions(platform::Layer::standardActionKeys());
    shadow->setContents(shadingImageNamed(shadingNameFor(horizontal, onTheRight, panel->index_, darker)));
    panel->shadowLayer_ = shadow;
    panel->darker_ = darker;
    panel->onTheRight_ = onTheRight;
    panel->addSublayer(shadow);
    return panel;
}

// Uses the direction, side and darker flag remembered by make(). Only the picture changes here;
// the opacity keeps following the old parity until the next setProgress().
void OrigamiTransformLayer::setIndex(unsigned index) {
    index_ = index;
    if (shadowLayer_)
        shadowLayer_->setContents(shadingImageNamed(shadingNameFor(horizontal_, onTheRight_, index_, darker_)));
}

std::shared_ptr<OrigamiTransformLayer> OrigamiTransformLayer::transformLayerFromImage(
    const UIImage& image, const UIImage& /*subImage*/, const QRectF& frame, const QPointF& anchorPiont,
    double startAngle, double endAngle, bool darker, double lastHeight) {
    return make(image, frame, anchorPiont, startAngle, endAngle, darker, lastHeight, false, false);
}

std::shared_ptr<OrigamiTransformLayer> OrigamiTransformLayer::transformLayerFromImageHorizontal(
    const UIImage& image, const UIImage& /*subImage*/, const QRectF& frame, const QPointF& anchorPiont,
    double startAngle, double endAngle, bool darker, double lastWidth, bool onTheRight) {
    return make(image, frame, anchorPiont, startAngle, endAngle, darker, lastWidth, true, onTheRight);
}

// Mixes the two angles linearly; p is not clamped, so a value outside 0 to 1 turns the panel
// beyond them. With angles 0 and pi/2, p = 0.5 gives pi/4, and a shading of 0.5 on an even panel
// or 0.4 on an odd one.
void OrigamiTransformLayer::setProgress(double p) {
    const double angle = (1.0 - p) * startAngle_ + p * endAngle_;
    QMatrix4x4 m;
    // The angles are kept in radians while QMatrix4x4::rotate() takes degrees. Vertical stacks
    // turn about the x axis, horizontal ones about the y axis.
    m.rotate(float(angle * 180.0 / M_PI), horizontal_ ? 0.0f : 1.0f, horizontal_ ? 1.0f : 0.0f, 0.0f);
    setTransform(m);
    if (shadowLayer_) shadowLayer_->setOpacity(index_ % 2 == 0 ? float(p) : float(0.8 * p));
    // An animation still attached could go on showing its own values over the transform just set.
    removeAllAnimations();
}
