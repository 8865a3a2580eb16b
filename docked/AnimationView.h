#pragma once
// The content of the animation window: a mouse-transparent widget whose layer
// (contentLayer, y upward, the widget's size in points) holds the fold layer
// over the content rectangle, with the tab layer riding on its free end. The
// window that shows it places it and forwards its frame changes to
// setWindowFrame(), which keeps a sliding fold inside the screen's usable
// frame with a ScreenMaskLayer.
#include "docked/OrigamiLayer.h"
#include "framework/UIImage.h"
#include "platform/Geometry.h"
#include "platform/Layer.h"
#include "platform/LayerRenderer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class DataModel;

// The mask of the sliding variant: only the part of the window inside the
// screen's usable frame shows.
class ScreenMaskLayer : public platform::Layer {
public:
    // Window coordinates (origin at the window's bottom left, points).
    QRectF visibleRect() const { return visibleRect_; }
    void setVisibleRect(const QRectF& rect);
    // Fills the intersection of the bounds and visibleRect with opaque black.
    void drawInContext(QPainter* painter) override;
    bool isRectangularMask(QRectF* rect) const override;

private:
    QRectF visibleRect_;
};

class AnimationView : public QWidget {
    Q_OBJECT
public:
    // Builds the fold layer for the model (may be null) and the snapshot
    // (a null image for none) at the screen's backing scale; `shadow` gives
    // the fold layer its shadow.
    AnimationView(DataModel* model, const UIImage& image, double backingScale, bool shadow, QWidget* parent = nullptr);
    ~AnimationView() override;

    // The number of folds for an extent along the folding axis: the whole
    // number of 150-point lengths when more than two fit, else 2.
    static unsigned numberOfFoldsForExtent(double extent);

    OrigamiLayer* origamiLayer() const { return origamiLayer_.get(); }
    platform::Layer* contentLayer() const { return contentLayer_.get(); }
    ScreenMaskLayer* screenMaskLayer() const { return screenMaskLayer_.get(); }

    // Rebuilds the tab layer from the model and opens the fold (progress 0).
    void updateHeaderLayer();
    // Cuts the panels' pictures from a new snapshot (a null image changes
    // nothing) at the window's backing scale and repaints.
    void refreshImage(const UIImage& image, double backingScale);
    // The window's new frame (screen points, y up) and the usable frame of
    // its screen (nothing when it is on no screen). A changed frame of a
    // sliding fold installs a new mask; answers whether it did.
    bool setWindowFrame(const platform::Rect& frame, const std::optional<platform::Rect>& usableFrame);

    // The frame as the layers show it now, at the given scale, as drawn for
    // a screen with a compositor or without one (see renderOptions()).
    QImage renderFrame(double scale, bool compositing = true) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How the layers are drawn. Without a compositor the window's shape keeps
    // only pixels at least half opaque and shows them without blending: the
    // fold's shadow (at most 40% black) would never show on its own, and
    // where it lies under the tab picture's soft rim it would only turn that
    // rim dark, so it is left out.
    platform::RenderOptions renderOptions(bool compositing) const;

    QPointer<DataModel> model_;
    std::shared_ptr<platform::Layer> contentLayer_;
    std::shared_ptr<OrigamiLayer> origamiLayer_;
    std::shared_ptr<ScreenMaskLayer> screenMaskLayer_;
    platform::Rect windowFrame_;
    bool hasWindowFrame_ = false;
    QImage buffer_;
};
