#pragma once
// A small layer tree with three-dimensional transforms, drawn in software by
// platform::LayerRenderer.
//
// Geometry follows the layer model of the original platform:
// - a layer's bounds are its own coordinate space; its position is where its
//   anchor point (a fraction of the bounds, default (0.5, 0.5)) sits in the
//   superlayer's space, and its transform turns it about that point;
// - the superlayer's sublayerTransform (e.g. a perspective with m34) acts on
//   all sublayers about the superlayer's anchor point;
// - coordinates run with y upward unless a layer's geometryFlipped turns the
//   space of its sublayers upside down (y then grows downward from its top);
// - a plain layer flattens its sublayers into its own plane; a transform layer
//   (isTransformLayer) keeps them in three dimensions and draws nothing itself.
//
// Actions: the tree never animates implicitly, so the per-key null actions
// are only recorded (callers state which keys must never animate). The one
// animation is the explicit TransformAnimation added with addAnimation().
//
// Changes ask the top of the tree to be redrawn (setRedrawHandler()).
#include "platform/TransformAnimation.h"

#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QPainter;

namespace platform {

enum class ContentsGravity {
    Resize,           // stretched over the bounds (the default)
    ResizeAspect,     // fitted inside, aspect kept
    ResizeAspectFill, // filling, aspect kept
    Center,
    Top,    // the "top" and "bottom" gravities name the greater and the smaller
    Bottom, // y of the layer's own space, whichever way it shows on screen
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Autoresizing of a sublayer (or mask) when its superlayer's bounds change.
enum AutoresizingMask : unsigned {
    LayerNotSizable = 0,
    LayerWidthSizable = 2,
    LayerHeightSizable = 16,
};

class Layer {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // The platform's "layer" class operation.
    static std::shared_ptr<Layer> layer() { return std::make_shared<Layer>(); }

    // ---- geometry
    QRectF bounds() const { return bounds_; }
    void setBounds(const QRectF& bounds);
    QPointF position() const { return position_; }
    void setPosition(const QPointF& position);
    QPointF anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(const QPointF& anchorPoint);
    // The frame in the superlayer's space, from bounds, position and anchor
    // point (the transform is not taken into account).
    QRectF frame() const;
    // Sets the bounds' size and the position so that the layer covers the
    // rectangle; the bounds' origin stays.
    void setFrame(const QRectF& frame);

    const QMatrix4x4& transform() const { return transform_; }
    void setTransform(const QMatrix4x4& transform);
    // The transform as a 2D affine map (its x, y and translation parts).
    QTransform affineTransform() const;
    void setAffineTransform(const QTransform& transform);
    const QMatrix4x4& sublayerTransform() const { return sublayerTransform_; }
    void setSublayerTransform(const QMatrix4x4& transform);
    bool isGeometryFlipped() const { return geometryFlipped_; }
    void setGeometryFlipped(bool flipped);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }

    // A transform layer keeps its sublayers in three dimensions and draws
    // neither contents, background nor shadow of its own.
    virtual bool isTransformLayer() const { return false; }

    // ---- appearance
    const QImage& contents() const { return contents_; }
    void setContents(const QImage& contents);
    ContentsGravity contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(ContentsGravity gravity);
    // Pixels per point of the contents (used by the gravities that do not
    // stretch); at least a tiny positive value.
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale);
    // Opacity multiplies down the tree onto every layer drawn; only a layer
    // drawn apart (a picture mask; a shadow on the reference path) is
    // composited as a whole.
    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // Which edges are antialiased; the renderer draws every edge aliased, so
    // this is kept for the callers that state it.
    unsigned edgeAntialiasingMask() const { return edgeAntialiasingMask_; }
    void setEdgeAntialiasingMask(unsigned mask) { edgeAntialiasingMask_ = mask; }

    // The mask: only where it is opaque does this layer and its subtree show.
    // It lives in this layer's space and is not a sublayer.
    Layer* mask() const { return mask_.get(); }
    void setMask(std::shared_ptr<Layer> mask);

    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    float shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(float opacity);
    // In the layer's superlayer space (y upward unless flipped there).
    QSizeF shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const QSizeF& offset);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);

    // ---- tree
    Layer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    // Adds (or moves) the layer to the end of the list; it leaves its old
    // superlayer first.
    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();
    // The top of the tree this layer is in.
    Layer* rootLayer();

    // ---- actions
    void setNullActions(const QStringList& keys);
    bool hasNullAction(const QString& key) const { return nullActions_.contains(key); }
    // The ten keys the program maps to the null action on its own layers.
    static QStringList standardActionKeys();

    // ---- animations (the clock is the platform::Scheduler's)
    void addAnimation(std::shared_ptr<TransformAnimation> animation, const QString& key);
    TransformAnimation* animationForKey(const QString& key) const;
    void removeAnimationForKey(const QString& key);
    void removeAllAnimations();
    bool hasAnimations() const { return !animations_.empty(); }
    // The transform as shown now: the running animation's value, else the
    // model transform.
    QMatrix4x4 presentationTransform() const;

    // ---- drawing of own content
    // Layers that draw themselves override drawInContext(); display() renders
    // it into the contents (bounds at contentsScale, clear background, the
    // painter's y running as the layer's own y).
    virtual void drawInContext(QPainter* painter);
    virtual void display();
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeeded();

    // Whether the layer, used as a mask, lets exactly a rectangle of its own
    // space through (answered in *rect). The renderer clips instead of
    // compositing for such masks.
    virtual bool isRectangularMask(QRectF* rect) const;

    // ---- redraw
    // Called (on the top layer) whenever something in the tree changes.
    void setRedrawHandler(std::function<void()> handler) { redrawHandler_ = std::move(handler); }
    void setNeedsRedraw();

private:
    void tickAnimations();
    void resizeSublayers(const QSizeF& oldSize);

    QRectF bounds_;
    QPointF position_;
    QPointF anchorPoint_{0.5, 0.5};
    QMatrix4x4 transform_;
    QMatrix4x4 sublayerTransform_;
    bool geometryFlipped_ = false;
    unsigned autoresizingMask_ = LayerNotSizable;

    QImage contents_;
    ContentsGravity contentsGravity_ = ContentsGravity::Resize;
    double contentsScale_ = 1.0;
    float opacity_ = 1.0f;
    bool hidden_ = false;
    QColor backgroundColor_ = Qt::transparent;
    bool opaque_ = false;
    unsigned edgeAntialiasingMask_ = 15;
    std::shared_ptr<Layer> mask_;
    QColor shadowColor_ = Qt::black;
    float shadowOpacity_ = 0.0f;
    QSizeF shadowOffset_{0.0, -3.0};
    double shadowRadius_ = 3.0;

    Layer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;

    QSet<QString> nullActions_;
    struct KeyedAnimation {
        QString key;
        std::shared_ptr<TransformAnimation> animation;
        bool completed = false;
    };
    std::vector<KeyedAnimation> animations_;
    std::unique_ptr<QObject> animationContext_; // scheduler steps die with it
    std::uint64_t animationTimer_ = 0;

    bool needsDisplay_ = false;
    std::function<void()> redrawHandler_;
};

// A transform layer: a container that keeps its sublayers in 3D.
class TransformLayer : public Layer {
public:
    bool isTransformLayer() const override { return true; }
};

} // namespace platform
