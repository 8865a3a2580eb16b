#pragma once
// The folder popup's stack of folder screens, the root first and the visible
// screen last, shown one at a time inside a QVRBackgroundView (a 70 % black
// backdrop with 4-point shades at its top and bottom edges). A pushed screen
// zooms from the item it was opened from, an uncovered screen toward it; the
// anchor of that zoom is kept for callers that animate.
//
// The controller owns the screens it holds. Main thread only.
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QVRNavigationController;

// What a screen on the stack offers the controller.
class QVRNavigationControllerViewController {
public:
    virtual ~QVRNavigationControllerViewController() = default;
    virtual QWidget* view() = 0;
    virtual QVRNavigationController* navigationController() const = 0;
    virtual void setNavigationController(QVRNavigationController* controller) = 0;
    virtual void didAppearByPush() {}
    virtual void willDisappearFromPop() {}
    // The rectangle (in the controller's view) of the item the popped screen
    // was opened from, when the screen finds it.
    virtual std::optional<QRectF> didAppearFromPop() { return std::nullopt; }
};

class QVRNavigationController : public QObject {
    Q_OBJECT
public:
    using Screen = QVRNavigationControllerViewController;

    QVRNavigationController();
    ~QVRNavigationController() override;

    // The backdrop the screens show in (owned; made on first use).
    QWidget* view();
    // Hands the view to a new owner (the content window); the controller
    // still lays screens into it while it exists.
    QWidget* takeView();

    const std::vector<std::unique_ptr<Screen>>& viewControllers() const { return stack_; }
    Screen* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }

    // Empties the stack and pushes the screen from the centre.
    void setRootViewController(std::unique_ptr<Screen> screen);
    // Pushes the screen, zooming from the rectangle (empty: the centre).
    void pushViewController(std::unique_ptr<Screen> screen, const QRectF& fromRect);
    // Uncovers the screen below the visible one; nothing with fewer than two.
    void popViewController();

    // The zoom's anchor of the last push or pop, in unit coordinates of the
    // view (0.5, 0.5 is the centre; y down).
    QPointF lastAnchorPoint() const { return lastAnchor_; }
    // The scale the last transition started from (0.75 push, 2 pop).
    double lastStartScale() const { return lastStartScale_; }

private:
    QPointF anchorFor(const QRectF& rect) const;
    // Zooms the screen's view in from lastStartScale() about lastAnchorPoint().
    void fadeIn(QWidget* view);

    std::vector<std::unique_ptr<Screen>> stack_;
    std::vector<std::unique_ptr<Screen>> popped_; // freed from the event loop
    QPointer<QWidget> view_;
    std::unique_ptr<QWidget> ownedView_;
    QPointF lastAnchor_{0.5, 0.5};
    double lastStartScale_ = 1.0;
};
