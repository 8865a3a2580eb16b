/*
 * Hosts an AnimationView in a clear window that ignores the mouse, and passes model, picture and
 * frame changes on to it. The view is held by a guarded pointer, so each forwarding call first
 * checks that it still exists. Placing the window also works out which part of the screen a
 * sliding fold may use.
 */
#include "docked/AnimationWindow.h"

#include "windowstate/DataModel.h"
#include "windowstate/RimletExtension.h"

#include <QWidget>

AnimationWindow::AnimationWindow(const std::optional<platform::ScreenInfo>& screen, DataModel* model,
                                 const UIImage& image, bool shadow)
    : platform::Window(platform::Rect(screen ? screen->frame.minX() : 0, screen ? screen->frame.minY() : 0, 100, 100)) {
    setBackgroundColor(Qt::transparent);
    setOpaque(false);
    setIgnoresMouseEvents(true);
    setHasShadow(false);
    // Without a screen the window starts at the origin and the picture is cut at scale 1.
    const double scale = screen ? screen->scaleFactor : 1.0;
    auto* view = new AnimationView(model, image, scale, shadow);
    view_ = view;
    setContentView(view);
}

AnimationWindow::~AnimationWindow() = default;

unsigned AnimationWindow::numberOfFoldsForModel(const DataModel* model) {
    if (!model) return AnimationView::numberOfFoldsForExtent(0);
    const platform::Size size = model->windowSize();
    return AnimationView::numberOfFoldsForExtent(IsTopOrBottomAnchor(model->anchor()) ? size.height : size.width);
}

OrigamiLayer* AnimationWindow::origamiLayer() const { return view_ ? view_->origamiLayer() : nullptr; }

void AnimationWindow::updateHeaderLayer() {
    if (view_) view_->updateHeaderLayer();
}

void AnimationWindow::refreshImage(const UIImage& image) {
    if (!view_) return;
    // A null image leaves the panels alone, but the window is still flushed and displayed below.
    if (!image.image().isNull()) view_->refreshImage(image, backingScaleFactor());
    restoreCachedImage();
    flushWindow();
    display();
}

void AnimationWindow::setFrame(const platform::Rect& frame, bool display) {
    // Holds screen updates until this method returns, so that the window's move and the view's new
    // mask appear together.
    platform::ScopedScreenUpdatesDisabled suspended;
    platform::Window::setFrame(frame, display);
    if (!view_) return;
    // The usable frame of the screen the window lies on; none when it lies on
    // no screen, so that a sliding fold there shows nothing.
    std::optional<platform::Rect> usable;
    // The loop only establishes that the frame touches some screen; the usable area comes from the
    // window's own screen, which need not be the one found here.
    for (const platform::ScreenInfo& s : platform::Screens::instance().screens()) {
        if (s.frame.intersects(frame)) {
            if (std::optional<platform::ScreenInfo> own = screen()) usable = RimletExtension::edgyFrame(*own);
            break;
        }
    }
    view_->setWindowFrame(frame, usable);
}

QImage AnimationWindow::renderFrame(double scale) const { return view_ ? view_->renderFrame(scale) : QImage(); }
