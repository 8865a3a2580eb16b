#pragma once
// The window that shows a docked item opening, closing or being dragged open:
// borderless, transparent, mouse-transparent, a child of the tab window,
// placed over the content rectangle plus the animation margins. Its content
// view (AnimationView) holds the fold layer: a snapshot of the content cut
// into panels with the tab picture on the free end. The window controller
// keeps it at alpha 0 while nothing animates and drives the fold layer's
// height frame by frame while something does.
//
// A sliding fold is kept inside the usable frame of the window's screen by a
// ScreenMaskLayer that is rebuilt whenever the frame really changes.
//
// Main thread only.
#include "docked/AnimationView.h"
#include "framework/UIImage.h"
#include "platform/Window.h"

#include <QPointer>
#include <optional>

class DataModel;

class AnimationWindow : public platform::Window {
    Q_OBJECT
public:
    // Builds the window on the screen (the first one when none) for the model
    // (may be null), with the snapshot (a null image for none) and, with
    // `shadow`, a shadow under the fold layer. Alpha 1, ordered out, frame
    // (0, 0, 100, 100) until the controller places it.
    AnimationWindow(const std::optional<platform::ScreenInfo>& screen, DataModel* model, const UIImage& image,
                    bool shadow);
    ~AnimationWindow() override;

    // The number of folds for the model's window size on its edge.
    static unsigned numberOfFoldsForModel(const DataModel* model);

    OrigamiLayer* origamiLayer() const;
    AnimationView* animationView() const { return view_.data(); }

    // Rebuilds the tab layer from the model; the fold is fully open after it.
    void updateHeaderLayer();
    // Cuts the panel pictures from a new snapshot at the window's own scale
    // (a null image changes nothing) and redraws.
    void refreshImage(const UIImage& image);
    // Places the window; a sliding fold gets a new mask when the frame changed.
    void setFrame(const platform::Rect& frame, bool display = true) override;

    // What the window shows now, rendered by the layer renderer at the scale.
    QImage renderFrame(double scale) const;

private:
    QPointer<AnimationView> view_;
};
