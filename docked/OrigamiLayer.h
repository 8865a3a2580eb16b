#pragma once
// The folding picture of an opening or closing note: a snapshot cut into 2n
// panels (OrigamiTransformLayer) hinged like a paper accordion under a
// perspective, with the tab layer riding on the free end. Progress 0 is the
// open picture, 1 folded flat against the docked edge; the layer's frame
// always covers the projected extent. The sliding variant keeps the picture
// flat and moves it in and out of the edge instead. expandWith() stretches or
// squeezes the open picture and lets it spring back.
//
// Used with flipped geometry: inside the layer y grows downward from its top.
#include "docked/OrigamiTransformLayer.h"
#include "framework/UIImage.h"
#include "platform/Layer.h"
#include "themes/EdgeAnchor.h"

#include <QRectF>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class OrigamiLayer : public platform::Layer {
public:
    OrigamiLayer();
    ~OrigamiLayer() override;

    static std::shared_ptr<OrigamiLayer> layer() { return std::make_shared<OrigamiLayer>(); }

    EdgeAnchor anchor() const { return anchor_; }
    void setAnchor(EdgeAnchor anchor) { anchor_ = anchor; }
    const UIImage& image() const { return image_; }
    void setImage(const UIImage& image) { image_ = image; }
    const UIImage& subImage() const { return subImage_; }
    void setSubImage(const UIImage& image) { subImage_ = image; }
    double headerOffset() const { return headerOffset_; }
    void setHeaderOffset(double offset) { headerOffset_ = offset; }
    double headerDescender() const { return headerDescender_; }
    void setHeaderDescender(double descender) { headerDescender_ = descender; }
    bool slidingAnimation() const { return slidingAnimation_; }
    void setSlidingAnimation(bool sliding) { slidingAnimation_ = sliding; }

    unsigned numberOfFolds() const { return numberOfFolds_; }
    // Rebuilds the 2n panels from the current bounds, image and anchor.
    void setNumberOfFolds(unsigned n);
    // Cuts every panel's picture anew from the image, in pixels at `scale`.
    void updateImage(const UIImage& image, double scale);

    platform::Layer* headerLayer() const { return headerLayer_.get(); }
    void setHeaderLayer(std::shared_ptr<platform::Layer> layer);

    double progress() const { return progress_; }
    // Folds to p (slides when slidingAnimation is on); a negative p only
    // changes the frame.
    void setProgress(double p);
    void setSlidingProgress(double p);
    // Folds so that the visible extent along the folding axis is h.
    void setHeight(double h);
    double currentHeight() const { return currentHeight_; }
    // Key-value reading as the window controller does it: "currentHeight_"
    // answers the last height; other keys answer an invalid value.
    QVariant valueForKey(const QString& key) const;

    // Stretches the open stack by E (positive: longer toward the docked
    // edge; negative: shorter at the free end), or, animated, springs back
    // from the current stretch to none. `reverseExpansion` is always NO.
    void expandWith(double E, bool animation, bool reverseExpansion);

    const std::vector<std::shared_ptr<OrigamiTransformLayer>>& transformLayers() const { return transformLayers_; }
    QRectF openFrame() const { return openFrame_; }
    // X: the open extent along the folding axis.
    double openExtent() const;
    // Whether the stack folds along y (bottom and top edges).
    bool foldsVertically() const { return IsTopOrBottomAnchor(anchor_); }

    // The key of the spring-back animation on panel 0.
    static QString springBackAnimationKey() { return QStringLiteral("mytransform"); }

private:
    void changeFrameForProgress(double c);
    void placeHeader();
    void setPanelZeroAlongAxis(double value);

    std::vector<std::shared_ptr<OrigamiTransformLayer>> transformLayers_;
    unsigned numberOfFolds_ = 0;
    QRectF openFrame_;
    std::shared_ptr<platform::Layer> headerLayer_;
    double progress_ = 0.0;
    UIImage image_;
    UIImage subImage_;
    double currentHeight_ = 0.0;
    EdgeAnchor anchor_ = EdgeAnchorBottom;
    double headerOffset_ = 0.0;
    double headerDescender_ = 0.0;
    bool slidingAnimation_ = false;
};
