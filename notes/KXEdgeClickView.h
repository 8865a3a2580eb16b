#pragma once
// The content of one edge strip. It draws nothing. The pointer resting on
// it for "KXClickDelay" seconds (never with "KXDisableNotes" on) makes it
// clickable and shows, under the pointer, a half-transparent picture of the
// tab a new note would get; a click then makes an empty note on its edge.
// Text, rich text, pictures and folders dropped on it make a note holding
// them, or one docked folder record per folder.
//
// While it waits for the delay the strip lets clicks through to what lies
// beneath (an empty input shape); such a window hears no pointer leaving, so
// the pointer is polled while the strip waits, less and less often while it
// rests; once it has rested a second nothing is polled until the pointer
// moves (platform::PointerMotionMonitor; where that is unavailable, it is
// looked at every second). Once the strip takes clicks it hears the pointer
// leave, and nothing is polled.
//
// Main thread only.
#include "platform/Geometry.h"
#include "platform/Scheduler.h"
#include "platform/Service.h"
#include "themes/EdgeAnchor.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <memory>
#include <vector>

class KXEdgeClickManager;
class QMimeData;
class QTextDocument;
class Theme;
namespace platform {
class PointerMotionMonitor;
class Window;
} // namespace platform

// Resolves a dropped item to what it stands for: a process-wide service that
// the folder popup's layer installs (its alias resolution, which may ask the
// user to grant access to a place). The process's own one answers the URL as
// it is.
class FolderAccess {
    QUIVER_SERVICE(FolderAccess)
public:
    virtual ~FolderAccess() = default;
    // The resolved URL; empty when it cannot be resolved (the user may have
    // been asked, when showAlert).
    virtual QUrl aliasResolvedTest(const QUrl& url, bool showAlert) = 0;
};

class KXEdgeClickView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPollInterval = 0.05;
    static constexpr double kRestingPollInterval = 1.0;
    static constexpr double kPreviewInterval = 0.05;
    static constexpr double kPreviewLifetime = 10.0;
    static constexpr double kPreviewAlpha = 0.7;

    // The strip on the edge, in its window; clicks and drops go to the manager.
    KXEdgeClickView(EdgeAnchor anchor, platform::Window* window, KXEdgeClickManager* manager);
    ~KXEdgeClickView() override;

    EdgeAnchor anchor() const { return anchor_; }
    platform::Window* stripWindow() const { return window_; }
    // Whether the strip takes clicks (idle and enabled) or lets them through
    // (waiting for the delay).
    bool takesClicks() const;

    // The pointer reports (from Qt, and from the poll while it waits).
    void mouseEntered();
    void mouseExited();
    // The delay has passed: the strip takes clicks and shows the preview.
    void enable();
    // A click: an empty note on this edge.
    void mouseUp();

    // The preview tab with the theme of the drag (null: the default
    // character theme); placed at the pointer now and every 0.05 seconds
    // for 10 seconds.
    void showEdgeWindow(const QMimeData* drag);
    void displayEdgeWindowForMouse();
    void closeEdgeWindow();
    platform::Window* edgeWindow() const { return edgeWindow_.get(); }
    // The preview's origin for the pointer, the preview's size and the
    // theme's descender on the edge.
    static platform::Point edgeWindowOrigin(EdgeAnchor anchor, platform::Point mouse, platform::Size size,
                                            double descender);

    // The theme a drop of the data would give its new item; null when it
    // holds nothing a strip takes.
    static const Theme* themeForDraggingPasteboard(const QMimeData* data);
    // What a drop of the data makes, each one item: a QTextDocument (rich
    // text or pictures), a QString, or a QStringList of one folder path.
    // Empty: the drop is refused.
    struct DropItem {
        std::shared_ptr<QTextDocument> richText;
        QString plainText;
        QString folder;
    };
    static std::vector<DropItem> itemsForDrop(const QMimeData* data);
    // Drops the data (as a drop on the strip does); false when refused.
    bool performDragOperation(const QMimeData* data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTakesClicks(bool takes);
    // Looks at the pointer after interval, and goes on while the strip waits.
    void pollAfter(double interval);
    bool pointerIsOnStrip() const;
    // Waits for the pointer to move before polling again; false where the
    // desktop's motion cannot be watched.
    bool pollAfterMotion();
    void stopWatchingMotion();

    EdgeAnchor anchor_;
    platform::Window* window_;
    QPointer<KXEdgeClickManager> manager_;
    bool entered_ = false;
    platform::Timer timer_;     // the hover delay
    platform::Timer pollTimer_; // the pointer while the strip waits
    platform::Point polledPointer_;
    std::unique_ptr<platform::PointerMotionMonitor> motion_; // while the pointer rests on a waiting strip
    std::unique_ptr<platform::Window> edgeWindow_;
    platform::Timer edgeWindowDisplayTimer_;
    double edgeWindowShownAt_ = 0;
    std::unique_ptr<Theme> edgeWindowTheme_;
    QImage headerImage_;
};
