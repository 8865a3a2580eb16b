#pragma once
// The edge strips: along every edge that the user enabled, on every screen,
// an invisible window two points thick that makes a note where it is clicked
// or dropped on. The enabled edges of a screen are its edge mask, the setting
// "KXEdgeClickWindow-N" of the screen with index N in platform::Screens'
// order (left 1, right 2, bottom 4, top 8; other bits ignored, missing 0).
// The one shared manager builds the strips, builds them again whenever the
// screens change, and hands every click and drop to its delegate, the shared
// document controller.
//
// Main thread only.
#include "platform/Geometry.h"
#include "themes/EdgeAnchor.h"

#include <QObject>
#include <QVariant>
#include <memory>
#include <vector>

class KXEdgeClickView;
class Theme;
namespace platform {
class Window;
}

// Who makes the items. contents: null (a click: an empty note), a QString, a
// QTextDocument* (rich text, pictures included; only valid during the call)
// or a QStringList holding one folder path (a docked folder record).
class KXEdgeClickManagerDelegate {
public:
    virtual ~KXEdgeClickManagerDelegate() = default;
    virtual void edgeClickedOn(long anchor, const QVariant& contents, const Theme* theme) = 0;
};

class KXEdgeClickManager : public QObject {
    Q_OBJECT
public:
    // The one manager, made at first use: it builds the strips then, and
    // again at every change of the screens, for the whole run.
    static KXEdgeClickManager* sharedManager();
    // A manager of its own (tests): builds its strips at once.
    explicit KXEdgeClickManager(QObject* parent = nullptr);
    ~KXEdgeClickManager() override;

    // Not owned; the delegate clears itself before it goes.
    KXEdgeClickManagerDelegate* delegate() const { return delegate_; }
    void setDelegate(KXEdgeClickManagerDelegate* delegate) { delegate_ = delegate; }

    // Drops every strip and makes one per enabled edge of every screen, in
    // screen order and, per screen, bottom, top, left, right.
    void screenUpdated();
    // A strip was clicked or dropped on: the delegate makes the item on the
    // strip's edge.
    void edgeClicked(KXEdgeClickView* view, const QVariant& contents, const Theme* theme);

    // The strips of the last rebuild, in the order they were made.
    const std::vector<std::unique_ptr<platform::Window>>& windows() const { return windows_; }
    KXEdgeClickView* viewOfWindow(const platform::Window* window) const;

    // The edges of a mask, in the order strips are made.
    static std::vector<EdgeAnchor> anchorsForMask(long mask);
    // The strip of an edge of a screen (its full frame, global points).
    static platform::Rect stripFrame(EdgeAnchor anchor, const platform::Rect& screen);

private:
    std::vector<std::unique_ptr<platform::Window>> windows_;
    KXEdgeClickManagerDelegate* delegate_ = nullptr;
};
