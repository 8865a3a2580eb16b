/*
 * Handles the pointer on a closed tab: resting on it can show a preview window beside it, while
 * entering it or dragging over it can open the item itself. An item opened that way is watched by
 * a repeating timer, which closes it once the pointer is beyond a margin around its window. The
 * preview ends in two degrees: orderOut takes it off the screen but keeps the window and key
 * monitor for the next stop, while closePreview destroys both.
 */
#include "docked/HoverPreview.h"
#include "docked/KXWindowController.h"
#include "settings/Settings.h"
#include "platform/KeyPressMonitor.h"
#include "platform/Screens.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {
constexpr double kHoverWatchInterval = 0.5;
constexpr double kHoverWatchMargin = 50; // points around the open item
constexpr double kPreviewLifetime = 30;  // seconds

// The preview's background: the dark look for appearance 1; otherwise the
// desktop's, light or dark as the palette's window colour is.
QColor previewBackground(int appearance) {
    const QColor dark(30, 30, 30, 235), light(246, 246, 246);
    if (appearance == 1) return dark;
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5 ? dark : light;
}

} // namespace

HoverPreview::HoverPreview(KXWindowController& controller) : wc_(controller) {}

HoverPreview::~HoverPreview() {
    // The timers are bound to the controller, yet their callbacks capture this helper, so they
    // must not fire once it is being destroyed.
    collapseTimer_.stop();
    bubbleCloseTimer_.stop();
    closePreview();
}

void HoverPreview::windowCursorDidEnter(MovableView* view) {
    DataModel* m = wc_.model();
    if (!m || !view || m->isExpanded() || view->moveType() == MoveTypeNone || !wc_.headerWindow_) return;
    // Raised above the menu bar's level while the pointer is on the tab; windowCursorDidExit has
    // the controller work out the level again.
    wc_.headerWindow_->setLevel(platform::kMainMenuWindowLevel + 2);
    wc_.headerWindow_->orderFront();
    if (settings::boolValue(QLatin1String(Settings::KXExpandWithMouseOver))) wc_.expandWithCollapseTimer();
}

// The view is not used, which lets the key monitor report an exit with null.
void HoverPreview::windowCursorDidExit(MovableView*) {
    closePreview();
    wc_.updateWindowLevel();
}

void HoverPreview::windowDraggingMouseEntered(MovableView* view) {
    // Dragging onto a tab opens it without asking the open-on-hover setting that a plain hover
    // depends on.
    if (view && view->moveType() != MoveTypeNone) wc_.expandWithCollapseTimer();
}

void HoverPreview::expandWithCollapseTimer() {
    DataModel* m = wc_.model();
    // An item that is already open gets no watch here, so the pointer leaving does not close it on
    // this account.
    if (!m || m->isExpanded()) return;
    wc_.expand(nullptr);
    collapseTimer_.startRepeating(kHoverWatchInterval, &wc_, [this] { wc_.checkMouseExitCollapse(); });
}

void HoverPreview::checkMouseExitCollapse() {
    DataModel* m = wc_.model();
    // Once the item is closed or detached, the pointer no longer has a say and the watch ends
    // itself.
    if (!m || !m->isExpanded() || m->isDetached()) {
        collapseTimer_.stop();
        return;
    }
    const platform::Rect frame = wc_.contentWindow_ ? wc_.contentWindow_->frame() : platform::Rect();
    // A negative inset enlarges: a 200 x 100 window at (300, 300) is watched from 250 to 550
    // across and from 250 to 450 upwards.
    const platform::Rect watched = frame.insetBy(-kHoverWatchMargin, -kHoverWatchMargin);
    const platform::Point p = platform::Screens::instance().mouseLocation();
    const bool inside = p.x >= watched.minX() && p.x <= watched.maxX() && p.y >= watched.minY() &&
                        p.y <= watched.maxY();
    // Tested once per half-second tick, so closing can lag by that much, and a short trip outside
    // between two ticks goes unnoticed.
    if (!inside) {
        collapseTimer_.stop();
        wc_.collapse(nullptr);
    }
}

void HoverPreview::windowCursorDidStop(MovableView*) {
    DataModel* m = wc_.model();
    if (!m || !settings::boolValue(QLatin1String(Settings::KXBubblePreview)) || m->isExpanded() || !wc_.headerWindow_)
        return;
    // The lifetime left from an earlier stop would otherwise take the refreshed preview off the
    // screen too soon.
    bubbleCloseTimer_.stop();
    std::unique_ptr<QWidget> content = wc_.viewControllerInPopover();
    if (!content) return; // nothing to preview
    // Built at the first stop and kept. Later stops only swap the content and show the window
    // again, so the signals are not connected twice.
    if (!bubblePopover_) {
        bubblePopover_ = std::make_unique<platform::Window>();
        bubblePopover_->setLevel(platform::kPopUpMenuWindowLevel);
        // Any key pressed, in this program or another, closes it (as the
        // pointer leaving does); a click elsewhere or the program going to
        // the background takes it off the screen.
        eventMonitor_ = std::make_unique<platform::KeyPressMonitor>();
        // The deferred call may come after the controller has gone, hence the guarded pointer.
        QPointer<KXWindowController> owner = &wc_;
        QObject::connect(eventMonitor_.get(), &platform::KeyPressMonitor::keyPressed, eventMonitor_.get(), [owner] {
            // The handler removes this monitor: from the event loop.
            platform::runAfter(0, owner, [owner] {
                if (owner) owner->windowCursorDidExit(nullptr);
            });
        });
        // The monitor is the context object of these connections. Destroying it in closePreview
        // therefore ends them all, including the one to the application object.
        QObject::connect(eventMonitor_.get(), &platform::KeyPressMonitor::buttonPressed, eventMonitor_.get(),
                         [this] { dismissUnlessPointerInside(); });
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::applicationStateChanged, eventMonitor_.get(),
                             [this](Qt::ApplicationState state) {
                                 if (state != Qt::ApplicationActive && bubblePopover_) bubblePopover_->orderOut();
                             });
    }
    QWidget* root = new QWidget;
    // Without this a plain child widget does not paint its palette's window colour.
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, previewBackground(wc_.popoverAppearance()));
    root->setPalette(palette);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ownership passes to root: adding the widget to its layout makes root the parent.
    layout->addWidget(content.release());
    bubblePopover_->setContentView(root);

    // Beside the tab, on the side away from the screen edge.
    const platform::Size size = m->contentSize();
    const platform::Rect tab = wc_.headerWindow_->frame();
    platform::Rect frame(0, 0, size.width, size.height);
    // Each case centres the preview on the tab along the edge. For Right, a tab with minX 1420 and
    // midY 500 and a content size of 300 x 200 give the origin (1120, 400). The default covers the
    // bottom edge and a value that is no edge, placing the preview above the tab.
    switch (m->anchor()) {
    case EdgeAnchorRight: frame.origin = {tab.minX() - size.width, tab.midY() - size.height / 2}; break;
    case EdgeAnchorLeft: frame.origin = {tab.maxX(), tab.midY() - size.height / 2}; break;
    case EdgeAnchorTop: frame.origin = {tab.midX() - size.width / 2, tab.minY() - size.height}; break;
    default: frame.origin = {tab.midX() - size.width / 2, tab.maxY()}; break;
    }
    bubblePopover_->setFrame(frame, true);
    bubblePopover_->orderFront();
    // The timer only takes the preview off the screen; the controller keeps
    // it (and the key monitor) until the pointer leaves or the item opens.
    bubbleCloseTimer_.startOnce(kPreviewLifetime, &wc_, [this] {
        if (bubblePopover_) bubblePopover_->orderOut();
    });
}

void HoverPreview::dismissUnlessPointerInside() {
    if (!bubblePopover_ || !bubblePopover_->isVisible()) return;
    const platform::Rect frame = bubblePopover_->frame();
    const platform::Point p = platform::Screens::instance().mouseLocation();
    if (p.x >= frame.minX() && p.x <= frame.maxX() && p.y >= frame.minY() && p.y <= frame.maxY()) return;
    // Only ordered out, since this runs from the monitor's own signal and closePreview would
    // delete the monitor in the middle of it.
    bubblePopover_->orderOut();
}

// May be called with no preview open; each step then has nothing to do. Because it deletes the key
// monitor, the key handler reaches it through the event loop.
void HoverPreview::closePreview() {
    if (bubblePopover_) {
        bubblePopover_->close();
        bubblePopover_.reset();
    }
    eventMonitor_.reset();
    bubbleCloseTimer_.stop();
}
