#include "docked/HoverPreview.h"
#include "docked/KXWindowController.h"
#include "settings/Settings.h"
#include "platform/Screens.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {
constexpr double kHoverWatchInterval = 0.5;
constexpr double kHoverWatchMargin = 50; // points around the open item
constexpr double kPreviewLifetime = 30;  // seconds

// Keys pressed while the preview shows close it. The desktop tells a program
// only of its own keys, so this watches the keys that reach us.
class KeyDownMonitor : public QObject {
public:
    explicit KeyDownMonitor(KXWindowController* owner) : owner_(owner) { qApp->installEventFilter(this); }
    ~KeyDownMonitor() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && owner_) {
            // The handler may remove this monitor: leave before that.
            QPointer<KXWindowController> owner = owner_;
            platform::runAfter(0, owner, [owner] {
                if (owner) owner->windowCursorDidExit(nullptr);
            });
        }
        return false;
    }

private:
    QPointer<KXWindowController> owner_;
};

} // namespace

HoverPreview::HoverPreview(KXWindowController& controller) : wc_(controller) {}

HoverPreview::~HoverPreview() {
    collapseTimer_.stop();
    bubbleCloseTimer_.stop();
    closePreview();
}

void HoverPreview::windowCursorDidEnter(MovableView* view) {
    DataModel* m = wc_.model();
    if (!m || !view || m->isExpanded() || view->moveType() == MoveTypeNone || !wc_.headerWindow_) return;
    wc_.headerWindow_->setLevel(platform::kMainMenuWindowLevel + 2);
    wc_.headerWindow_->orderFront();
    if (settings::boolValue(QLatin1String(Settings::KXExpandWithMouseOver))) wc_.expandWithCollapseTimer();
}

void HoverPreview::windowCursorDidExit(MovableView*) {
    closePreview();
    wc_.updateWindowLevel();
}

void HoverPreview::windowDraggingMouseEntered(MovableView* view) {
    if (view && view->moveType() != MoveTypeNone) wc_.expandWithCollapseTimer();
}

void HoverPreview::expandWithCollapseTimer() {
    DataModel* m = wc_.model();
    if (!m || m->isExpanded()) return;
    wc_.expand(nullptr);
    collapseTimer_.startRepeating(kHoverWatchInterval, &wc_, [this] { wc_.checkMouseExitCollapse(); });
}

void HoverPreview::checkMouseExitCollapse() {
    DataModel* m = wc_.model();
    if (!m || !m->isExpanded() || m->isDetached()) {
        collapseTimer_.stop();
        return;
    }
    const platform::Rect frame = wc_.contentWindow_ ? wc_.contentWindow_->frame() : platform::Rect();
    const platform::Rect watched = frame.insetBy(-kHoverWatchMargin, -kHoverWatchMargin);
    const platform::Point p = platform::Screens::instance().mouseLocation();
    const bool inside = p.x >= watched.minX() && p.x <= watched.maxX() && p.y >= watched.minY() &&
                        p.y <= watched.maxY();
    if (!inside) {
        collapseTimer_.stop();
        wc_.collapse(nullptr);
    }
}

void HoverPreview::windowCursorDidStop(MovableView*) {
    DataModel* m = wc_.model();
    if (!m || !settings::boolValue(QLatin1String(Settings::KXBubblePreview)) || m->isExpanded() || !wc_.headerWindow_)
        return;
    bubbleCloseTimer_.stop();
    std::unique_ptr<QWidget> content = wc_.viewControllerInPopover();
    if (!content) return; // nothing to preview
    if (!bubblePopover_) {
        bubblePopover_ = std::make_unique<platform::Window>();
        bubblePopover_->setLevel(platform::kPopUpMenuWindowLevel);
        eventMonitor_ = std::make_unique<KeyDownMonitor>(&wc_);
    }
    // The preview's look: the dark one for appearance 1.
    QWidget* root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, wc_.popoverAppearance() == 1 ? QColor(30, 30, 30, 235) : QColor(246, 246, 246));
    root->setPalette(palette);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content.release());
    bubblePopover_->setContentView(root);

    // Beside the tab, on the side away from the screen edge.
    const platform::Size size = m->contentSize();
    const platform::Rect tab = wc_.headerWindow_->frame();
    platform::Rect frame(0, 0, size.width, size.height);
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

void HoverPreview::closePreview() {
    if (bubblePopover_) {
        bubblePopover_->close();
        bubblePopover_.reset();
    }
    eventMonitor_.reset();
    bubbleCloseTimer_.stop();
}
