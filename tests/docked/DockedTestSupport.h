#pragma once
// Shared set-up of the docked-window tests: the window-state fixtures (two
// fake screens, a tab theme of fixed size), a manual clock, settings that
// every test states, a recording MovableView delegate and mouse helpers.
#include "fixtures/windowstate/WindowStateFixtures.h"

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "docked/MovableView.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace docked_test {

using namespace windowstate_fixtures;

inline std::string text(Point p) { return platform::stringFromPoint(p).toStdString(); }
inline std::string text(const Rect& r) { return platform::stringFromRect(r).toStdString(); }

class DockedTest : public WindowStateTest {
protected:
    void SetUp() override {
        WindowStateTest::SetUp();
        // The shipped defaults go in first; every test then states
        // the settings it depends on.
        settings::installDefaults();
        settings::store().setInteger(0, QLatin1String(Settings::KXFloatOnTop));
        settings::store().setBool(false, QLatin1String(Settings::KXEdgeBelowMenuBar));
        settings::store().setBool(false, QLatin1String(Settings::KXShowInMissionControl));
        settings::store().setBool(false, QLatin1String(Settings::KXCanJoinAllSpaces));
        settings::store().setBool(false, QLatin1String(Settings::KXAutoHide));
        settings::store().setBool(false, QLatin1String(Settings::KXExpandWithMouseOver));
        settings::store().setBool(false, QLatin1String(Settings::KXBubblePreview));
        settings::store().setFloat(0.25, QLatin1String(Settings::KXHideAnimationSpeed));
        settings::store().setFloat(0, QLatin1String(Settings::KXFoldAnimationSpeed));
        setMouse({5000, 5000});
    }
    void TearDown() override {
        // Windows free their widgets later again.
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowStateTest::TearDown();
    }
    platform::ScopedManualScheduler clock_;
};

// Records every report of a MovableView, with the view's speed at release.
class RecordingDelegate : public MovableViewDelegate {
public:
    std::vector<std::string> events;
    std::optional<Point> speedAtRelease;
    std::vector<Point> dragPressPoints;

    void windowDraggingMouseDown(MovableView*) override { events.push_back("down"); }
    void windowDraggingRightMouseDown(MovableView*) override { events.push_back("right-down"); }
    void windowDraggingMouseWillDrag(MovableView*, Point p) override {
        events.push_back("will-drag");
        dragPressPoints.push_back(p);
    }
    void windowDraggingMouseDragged(MovableView*, Point) override { events.push_back("dragged"); }
    void windowDraggingMouseUp(MovableView* view) override {
        events.push_back("up");
        speedAtRelease = view->mouseSpeed();
    }
    void windowCursorDidEnter(MovableView*) override { events.push_back("enter"); }
    void windowCursorDidStop(MovableView*) override { events.push_back("stop"); }
    void windowCursorDidExit(MovableView*) override { events.push_back("exit"); }
    void windowDraggingMouseEntered(MovableView*) override { events.push_back("drag-enter"); }
    void windowDraggingMouseExited(MovableView*) override { events.push_back("drag-exit"); }
};

// Mouse events sent straight to a widget; the pointer position that the
// views read is the fake mouse location.
inline void press(QWidget* w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), button, button, mods);
    QCoreApplication::sendEvent(w, &e);
}
inline void drag(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &e);
}
inline void hover(QWidget* w) {
    QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void release(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), button, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace docked_test
