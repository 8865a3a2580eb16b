#pragma once
// One panel of the folding picture: a transform layer that shows a slice of
// the content snapshot (imageLayer), a shading picture over it (shadowLayer)
// whose strength follows the progress, and turns about its leading edge from
// startAngle (progress 0) to endAngle (progress 1). OrigamiLayer makes the
// panels of a stack, hangs each inside the one before and drives them with
// setProgress().
#include "framework/UIImage.h"
#include "platform/Layer.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>

class OrigamiTransformLayer : public platform::TransformLayer {
public:
    OrigamiTransformLayer() = default;
    ~OrigamiTransformLayer() override;

    // A panel of a vertical stack (bottom and top edges). `frame` is the slice
    // (0, y, w, h) in the fold layer's flipped space; `lastHeight` is non-zero
    // only for the last panel, which takes the remainder of the picture. A
    // null image stands for no picture.
    static std::shared_ptr<OrigamiTransformLayer> transformLayerFromImage(const UIImage& image, const UIImage& subImage,
                                                                          const QRectF& frame,
                                                                          const QPointF& anchorPiont, double startAngle,
                                                                          double endAngle, bool darker,
                                                                          double lastHeight);
    // A panel of a horizontal stack (left and right edges): slice (x, 0, w, h).
    static std::shared_ptr<OrigamiTransformLayer> transformLayerFromImageHorizontal(
        const UIImage& image, const UIImage& subImage, const QRectF& frame, const QPointF& anchorPiont,
        double startAngle, double endAngle, bool darker, double lastWidth, bool onTheRight);

    // Turns the panel to (1 - p) startAngle + p endAngle about its leading
    // edge and sets the shading's opacity (p for even, 0.8 p for odd panels).
    void setProgress(double p);

    unsigned index() const { return index_; }
    // Also gives the shading layer the picture of the new index.
    void setIndex(unsigned index);
    double startAngle() const { return startAngle_; }
    void setStartAngle(double angle) { startAngle_ = angle; }
    double endAngle() const { return endAngle_; }
    void setEndAngle(double angle) { endAngle_ = angle; }
    bool horizontal() const { return horizontal_; }
    void setHorizontal(bool horizontal) { horizontal_ = horizontal; }
    const std::shared_ptr<platform::Layer>& imageLayer() const { return imageLayer_; }
    void setImageLayer(std::shared_ptr<platform::Layer> layer) { imageLayer_ = std::move(layer); }
    const std::shared_ptr<platform::Layer>& shadowLayer() const { return shadowLayer_; }
    void setShadowLayer(std::shared_ptr<platform::Layer> layer) { shadowLayer_ = std::move(layer); }
    const std::shared_ptr<platform::Layer>& subImageLayer() const { return subImageLayer_; }
    void setSubImageLayer(std::shared_ptr<platform::Layer> layer) { subImageLayer_ = std::move(layer); }

    // The shading picture of a panel by its resource name ("OrigamiShadowTop.png"
    // and the six others); drawn here, once per name. Null for other names.
    static QImage shadingImageNamed(const QString& name);
    // The name of the shading picture a panel takes.
    static QString shadingNameFor(bool horizontal, bool onTheRight, unsigned index, bool darker);

private:
    static std::shared_ptr<OrigamiTransformLayer> make(const UIImage& image, const QRectF& frame, const QPointF& anchor,
                                                       double startAngle, double endAngle, bool darker, double last,
                                                       bool horizontal, bool onTheRight);

    unsigned index_ = 0;
    double startAngle_ = 0.0;
    double endAngle_ = 0.0;
    bool horizontal_ = false;
    bool darker_ = false;
    bool onTheRight_ = false;
    std::shared_ptr<platform::Layer> imageLayer_;
    std::shared_ptr<platform::Layer> shadowLayer_;
    std::shared_ptr<platform::Layer> subImageLayer_;
};
