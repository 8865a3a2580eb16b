/*
 * Turns each screen's stored edge mask into a list of edges and puts one clear window on each, all
 * held in windows_. A rebuild drops the old strips and reads the settings afresh, so a changed
 * mask shows only after the next screenUpdated(). Each strip's view is given this manager, and
 * edgeClicked() passes the view's edge on to the delegate.
 */
#include "notes/KXEdgeClickManager.h"

#include "notes/KXEdgeClickView.h"
#include "platform/Screens.h"
#include "platform/Window.h"
#include "settings/Settings.h"

namespace {

constexpr double kStripThickness = 2;
constexpr double kStripEndGap = 5; // the corners belong to no strip

// A strip window: borderless, clear, on every desktop above everything. It
// draws nothing, so its whole frame is named as taking the pointer.
class StripWindow : public platform::Window {
public:
    using platform::Window::Window;
    QRegion inputAreas() const override { return QRegion(widget() ? widget()->rect() : QRect()); }
};

} // namespace

KXEdgeClickManager* KXEdgeClickManager::sharedManager() {
    // Lives for the whole run.
    static KXEdgeClickManager* manager = new KXEdgeClickManager;
    return manager;
}

KXEdgeClickManager::KXEdgeClickManager(QObject* parent) : QObject(parent) {
    // With this as the context, the connection ends with the manager. The signal reports later
    // changes only, so the first strips need the direct call below.
    connect(&platform::Screens::instance(), &platform::Screens::screensChanged, this, [this] { screenUpdated(); });
    screenUpdated();
}

KXEdgeClickManager::~KXEdgeClickManager() = default;

std::vector<EdgeAnchor> KXEdgeClickManager::anchorsForMask(long mask) {
    std::vector<EdgeAnchor> anchors;
    // The order of the tests, not of the bit values, sets the order of the result: mask 5 gives
    // bottom, then left.
    if (mask & 4) anchors.push_back(EdgeAnchorBottom);
    if (mask & 8) anchors.push_back(EdgeAnchorTop);
    if (mask & 1) anchors.push_back(EdgeAnchorLeft);
    if (mask & 2) anchors.push_back(EdgeAnchorRight);
    return anchors;
}

// The y axis points up: the bottom strip sits at minY. For a screen at 0, 0 of 1440 by 900, bottom
// is {5, 0, 1430, 2}, top {5, 899, 1430, 2} and right {1438, 5, 2, 890}.
platform::Rect KXEdgeClickManager::stripFrame(EdgeAnchor anchor, const platform::Rect& s) {
    const double x = s.minX(), y = s.minY(), w = s.width(), h = s.height();
    switch (anchor) {
    case EdgeAnchorBottom: return {x + kStripEndGap, y, w - 2 * kStripEndGap, kStripThickness};
    case EdgeAnchorTop: return {x + kStripEndGap, y + h - 1, w - 2 * kStripEndGap, kStripThickness};
    case EdgeAnchorLeft: return {x, y + kStripEndGap, kStripThickness, h - 2 * kStripEndGap};
    case EdgeAnchorRight: return {x + w - kStripThickness, y + kStripEndGap, kStripThickness, h - 2 * kStripEndGap};
    default: return {};
    }
}

void KXEdgeClickManager::screenUpdated() {
    // Destroys the old strips, so window pointers taken from windows() earlier are invalid from
    // here on.
    windows_.clear();
    const QVector<platform::ScreenInfo> screens = platform::Screens::instance().screens();
    for (int index = 0; index < screens.size(); ++index) {
        // The key follows the screen's position in the list, so a reordered list gives a screen
        // another mask.
        const long mask = long(settings::integerValue(Settings::edgeClickWindowKey(index)));
        for (const EdgeAnchor anchor : anchorsForMask(mask)) {
            auto window = std::make_unique<StripWindow>(stripFrame(anchor, screens[index].frame));
            window->setBypassesWindowManager(true);
            window->setOpaque(false);
            window->setBackgroundColor(Qt::transparent);
            window->setHasShadow(false);
            window->setLevel(platform::kDraggingWindowLevel);
            window->setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces |
                                          platform::kWindowCollectionBehaviorStationary);
            auto* view = new KXEdgeClickView(anchor, window.get(), this);
            window->setContentView(view);
            view->setObjectName(QStringLiteral("KXEdgeClickView"));
            window->orderFront();
            windows_.push_back(std::move(window));
        }
    }
}

KXEdgeClickView* KXEdgeClickManager::viewOfWindow(const platform::Window* window) const {
    return window ? qobject_cast<KXEdgeClickView*>(window->contentView()) : nullptr;
}

void KXEdgeClickManager::edgeClicked(KXEdgeClickView* view, const QVariant& contents, const Theme* theme) {
    // Without a delegate a click or drop makes nothing.
    if (!view || !delegate_) return;
    delegate_->edgeClickedOn(long(view->anchor()), contents, theme);
}
