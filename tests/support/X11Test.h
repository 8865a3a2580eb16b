#pragma once
// Helpers for tests that need a real X server: a test program runs itself
// again under xvfb-run (once bare, once with the picom compositor and once
// under the openbox window manager), and the
// run under Xvfb reads back what the X server holds through xcb, loaded at run
// time (the platform library links xcb privately).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#if __has_include(<xcb/xcb.h>) && __has_include(<xcb/shape.h>)
#include <xcb/shape.h>
#include <xcb/xcb.h>
#define QUIVER_TEST_XCB 1
#endif

namespace testing_support {

// Set in the run under Xvfb; the compositor variable also when picom runs,
// the window-manager variable when openbox runs.
inline constexpr char kX11InnerVariable[] = "QUIVER_X11_INNER";
inline constexpr char kX11CompositorVariable[] = "QUIVER_X11_COMPOSITOR";
inline constexpr char kX11WindowManagerVariable[] = "QUIVER_X11_WINDOW_MANAGER";

bool isX11InnerRun();
bool x11RunHasCompositor();
bool x11RunHasWindowManager();
// "bare", "picom" or "openbox": for messages and file names.
const char* x11RunName();

// What runs on the X server beside the program: nothing, the picom
// compositor, or the openbox window manager.
enum class X11Desktop { Bare, Picom, Openbox };

// Runs this test program's tests matching `filter` under Xvfb (a screen of
// the given size), once for each desktop (bare, with picom and under openbox unless
// told otherwise; a desktop whose program is not installed is left out;
// openbox is up before the tests start, as on a desktop), and
// checks that they passed. Skips when no X server can be started. Call it
// from the outer test.
void runUnderXvfb(const QString& filter, const QString& screenSize = QStringLiteral("1280x1024"),
                  const std::vector<X11Desktop>& desktops = {X11Desktop::Bare, X11Desktop::Picom, X11Desktop::Openbox});
// The second run beside the bare one: with picom, or under openbox.
enum class X11SecondRun { Compositor, WindowManager };
inline void runUnderXvfb(const QString& filter, const QString& screenSize, X11SecondRun second) {
    runUnderXvfb(filter, screenSize,
                 {X11Desktop::Bare, second == X11SecondRun::WindowManager ? X11Desktop::Openbox : X11Desktop::Picom});
}
// The same, once without a window manager and once under openbox.
void runUnderXvfbBareAndOpenbox(const QString& filter, const QString& screenSize = QStringLiteral("1280x1024"));

// Waits for the condition while the event loop runs, at most `seconds`.
template <class Condition>
bool pollUntil(Condition condition, double seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > qint64(seconds * 1000)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs xdotool with the arguments (a real pointer through the X server).
bool xdotool(const QStringList& arguments);
bool haveXdotool();

#ifdef QUIVER_TEST_XCB
// The xcb calls the checks need, on Qt's own connection.
class X11 {
public:
    // Loads libxcb and libxcb-shape; false when they are missing.
    bool load();
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root();
    xcb_atom_t atom(const char* name);
    std::optional<uint32_t> cardinal(xcb_window_t window, const char* name);
    // The root's children, bottom to top.
    std::vector<xcb_window_t> stack();
    // The same with each window manager's frame replaced by the program
    // window it holds (the root's children themselves without a manager).
    std::vector<xcb_window_t> clientStack();
    // The window that has the keyboard focus (the input focus).
    xcb_window_t inputFocus();
    // The shape of the kind as the X server holds it (the window's extent
    // when none was set).
    QRegion shape(xcb_window_t window, xcb_shape_kind_t kind);
    bool isViewable(xcb_window_t window);
    // The root's viewable children with their frames (root pixels).
    std::vector<std::pair<xcb_window_t, QRect>> viewableWindows();
    // What the screen shows in the rectangle (root pixels), as RGB.
    QImage screenPixels(const QRect& r);

private:
    xcb_connection_t* c_ = nullptr;
};

// Starts picom for the run with a compositor (once per process); does
// nothing in the other runs (the window manager starts with its run).
void startCompositorIfAsked();
// Starts openbox in the run under a window manager (as startCompositorIfAsked)
// and answers whether it manages the screen; true at once in other runs.
bool startWindowManagerIfAsked();
#endif

} // namespace testing_support
