// platform::Window on a real X server: the test program runs itself again
// under xvfb-run with Qt's xcb platform, once bare and once with the picom
// compositor, and reads back what the X server holds (the _NET_WM_DESKTOP
// property, the stacking order of the root's children, the shapes, the pixels
// on the screen) and where real pointer clicks (xdotool) land.
#include "X11Test.h"

#include "platform/PointerMotionMonitor.h"
#include "platform/Scheduler.h"
#include "platform/Window.h"
#include "platform/x11/WindowSystem.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using testing_support::pollUntil;
using testing_support::x11RunHasCompositor;

TEST(WindowX11, UnderXvfb) { testing_support::runUnderXvfb(QStringLiteral("WindowX11Inner.*")); }

#ifdef QUIVER_TEST_XCB

bool withCompositor() { return x11RunHasCompositor(); }

class SolidView : public QWidget {
public:
    explicit SolidView(QWidget* parent = nullptr, QColor color = Qt::red) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }
    QColor color_;
};

class WindowX11Inner : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::isX11InnerRun()) GTEST_SKIP() << "runs only under Xvfb (see WindowX11.UnderXvfb)";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(x_.load()) << "libxcb.so.1 and libxcb-shape.so.0";
        testing_support::startCompositorIfAsked();
        // The compositor, when this run has one, owns its selection before a test starts.
        ASSERT_TRUE(pollUntil([] { return platform::Window::isCompositing() == withCompositor(); }, 10))
            << (withCompositor() ? "picom did not start compositing" : "a compositor runs on a bare Xvfb");
    }

    static xcb_window_t id(QWidget* w) { return xcb_window_t(w->winId()); }
    std::optional<uint32_t> cardinal(QWidget* w, const char* name) { return x_.cardinal(id(w), name); }
    QRegion serverShape(QWidget* w, xcb_shape_kind_t kind) { return x_.shape(id(w), kind); }
    bool isViewable(QWidget* w) { return x_.isViewable(id(w)); }
    QImage screenPixels(const QRect& r) { return x_.screenPixels(r); }

    // Indexes into windows, bottom to top, of those on the X stack.
    std::vector<int> stackOf(const std::vector<platform::Window*>& windows) {
        std::vector<int> out;
        for (xcb_window_t w : x_.clientStack())
            for (size_t i = 0; i < windows.size(); ++i)
                if (id(windows[i]->widget()) == w) out.push_back(int(i));
        return out;
    }

    // The stack as expected; a window manager carries out the requests in
    // its own time, so under one it is waited for.
    bool stackIs(const std::vector<platform::Window*>& windows, const std::vector<int>& expected) {
        if (!testing_support::x11RunHasWindowManager()) return stackOf(windows) == expected;
        return pollUntil([&] { return stackOf(windows) == expected; }, 3);
    }

    static void settle(QWidget* w) {
        // Waits for the X server's answers (expose), never for a time.
        pollUntil([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 10);
        QCoreApplication::processEvents();
    }

    // A clear window (transparent, not opaque) with a solid view in it,
    // ordered front and exposed.
    static std::unique_ptr<platform::Window> clearWindowWithSolidView(const platform::Rect& frame, const QRect& view) {
        auto w = std::make_unique<platform::Window>(frame);
        w->setOpaque(false);
        w->setBackgroundColor(Qt::transparent);
        (new SolidView(w->contentView()))->setGeometry(view);
        w->orderFront();
        settle(w->widget());
        return w;
    }

    static bool xdotool(const QStringList& arguments) { return testing_support::xdotool(arguments); }
    static bool haveXdotool() { return testing_support::haveXdotool(); }
    // Presses the first button at `from`, moves by `via` then by `to` (from
    // `from`) and lets go, in one go (a real pointer).
    static bool drag(QPoint from, QPoint via, QPoint to) {
        auto at = [&](QPoint by) {
            return QStringList{QStringLiteral("mousemove"), QString::number(from.x() + by.x()),
                               QString::number(from.y() + by.y())};
        };
        return xdotool(at({0, 0}) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + at(via) + at(to) +
                       QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    testing_support::X11 x_;
};

TEST_F(WindowX11Inner, AllSpacesSetsTheDesktopProperty) {
    using platform::Rect;
    // Set before the window is mapped, and while it is mapped.
    platform::Window before(Rect(10, 10, 100, 40));
    before.setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces |
                                 platform::kWindowCollectionBehaviorTransient);
    before.orderFront();
    settle(before.widget());
    EXPECT_EQ(cardinal(before.widget(), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);

    platform::Window after(Rect(200, 10, 100, 40));
    after.setCollectionBehavior(platform::kWindowCollectionBehaviorTransient);
    after.orderFront();
    settle(after.widget());
    EXPECT_NE(cardinal(after.widget(), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    after.setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces);
    EXPECT_EQ(cardinal(after.widget(), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    // A window manager answers the request in its own time: under load it
    // may set "every desktop" again after the poll below saw 0.
    if (testing_support::x11RunHasWindowManager()) pollUntil([] { return false; }, 0.5);
    // Leaving "all spaces" puts it on the current desktop (0 without a window
    // manager; a window manager sets it in its own time).
    after.setCollectionBehavior(platform::kWindowCollectionBehaviorStationary);
    if (testing_support::x11RunHasWindowManager())
        pollUntil([&] { return cardinal(after.widget(), "_NET_WM_DESKTOP") == 0u; }, 3);
    EXPECT_EQ(cardinal(after.widget(), "_NET_WM_DESKTOP"), 0u);
}

TEST_F(WindowX11Inner, StackingFollowsLevelsOrderAndChildren) {
    using platform::Rect;
    platform::Window a(Rect(10, 10, 100, 100)), b(Rect(20, 20, 100, 100)), c(Rect(30, 30, 100, 100)),
        d(Rect(40, 40, 100, 100)), e(Rect(50, 50, 100, 100));
    b.setLevel(platform::kFloatingWindowLevel);
    a.orderFront();
    b.orderFront();
    c.orderFront();
    a.addChildWindow(&d, platform::WindowOrderingMode::Above);
    a.addChildWindow(&e, platform::WindowOrderingMode::Below);
    for (platform::Window* w : {&a, &b, &c, &d, &e}) settle(w->widget());
    const std::vector<platform::Window*> all{&a, &b, &c, &d, &e};
    // Bottom to top: a's family (e below a, d above), then c, then the floating b.
    const auto expectStack = [&](const std::vector<int>& expected) {
        EXPECT_TRUE(stackIs(all, expected)) << ::testing::PrintToString(stackOf(all));
    };
    expectStack({4, 0, 3, 2, 1});
    a.orderFront();
    expectStack({2, 4, 0, 3, 1});
    b.setLevel(platform::kNormalWindowLevel);
    expectStack({1, 2, 4, 0, 3});
    c.setLevel(platform::kStatusWindowLevel);
    expectStack({1, 4, 0, 3, 2});
}

// The levels of tabs at rest (18), under the pointer (26), brought to the
// front (27), of the edge chooser (29) and of a popover (101) keep that order
// however they were ordered front, with or without a window manager: windows
// it manages, and windows on every desktop that it does not (above an
// ordinary window of ours that it manages, however that one is raised). A
// popover is never handed to it.
TEST_F(WindowX11Inner, TheTabLevelsStackInTheirOrder) {
    using platform::Rect;
    const long levels[] = {platform::kDockWindowLevel - 2, platform::kMainMenuWindowLevel + 2,
                           platform::kMainMenuWindowLevel + 3, platform::kMainMenuWindowLevel + 5,
                           platform::kPopUpMenuWindowLevel};
    for (const bool everyDesktop : {false, true}) {
        SCOPED_TRACE(everyDesktop ? "on every desktop" : "managed");
        std::vector<std::unique_ptr<platform::Window>> windows;
        std::vector<platform::Window*> all;
        for (int i = 0; i < 5; ++i) {
            windows.push_back(std::make_unique<platform::Window>(Rect(20 + 30 * i, 20, 100, 60)));
            windows.back()->setLevel(levels[i]);
            if (everyDesktop && i < 4)
                windows.back()->setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces);
            all.push_back(windows.back().get());
        }
        platform::Window ordinary(Rect(10, 10, 300, 100));
        for (const int i : {4, 3, 1, 0, 2}) windows[size_t(i)]->orderFront();
        for (platform::Window* w : all) settle(w->widget());
        for (int i = 0; i < 5; ++i) EXPECT_EQ(all[size_t(i)]->isUnmanaged(), everyDesktop || i == 4) << i;
        EXPECT_TRUE(stackIs(all, {0, 1, 2, 3, 4})) << ::testing::PrintToString(stackOf(all));
        // Raised again, and a tab brought to the front (level 27, ordered front).
        windows[0]->orderFront();
        windows[1]->orderFront();
        EXPECT_TRUE(stackIs(all, {0, 1, 2, 3, 4})) << ::testing::PrintToString(stackOf(all));
        windows[0]->setLevel(platform::kMainMenuWindowLevel + 3);
        windows[0]->orderFront();
        EXPECT_TRUE(stackIs(all, {1, 2, 0, 3, 4})) << ::testing::PrintToString(stackOf(all));
        // An ordinary window shown and raised afterwards stays below them all.
        ordinary.orderFront();
        settle(ordinary.widget());
        EXPECT_FALSE(ordinary.isUnmanaged());
        // A window manager raises it within its layer.
        if (testing_support::x11RunHasWindowManager()) ordinary.widget()->raise();
        all.insert(all.begin(), &ordinary);
        EXPECT_TRUE(stackIs(all, {0, 2, 3, 1, 4, 5})) << ::testing::PrintToString(stackOf(all));
    }
}

// A shown tab whose level or desktops change (the user's preferences) is
// handed to the window manager, or taken from it, at once: it is shown again.
TEST_F(WindowX11Inner, AShownWindowFollowsAChangeOfLevelOrDesktopsAtOnce) {
    platform::Window tab(platform::Rect(20, 20, 100, 60));
    tab.setLevel(platform::kMainMenuWindowLevel + 3);
    tab.setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces);
    tab.orderFront();
    settle(tab.widget());
    ASSERT_TRUE(tab.isUnmanaged());
    tab.setLevel(platform::kNormalWindowLevel);
    settle(tab.widget());
    EXPECT_FALSE(tab.isUnmanaged());
    EXPECT_TRUE(tab.widget()->isVisible());
    EXPECT_FALSE(tab.widget()->windowFlags() & Qt::X11BypassWindowManagerHint);
    tab.setLevel(platform::kMainMenuWindowLevel + 3);
    settle(tab.widget());
    EXPECT_TRUE(tab.isUnmanaged());
    EXPECT_TRUE(tab.widget()->isVisible());
}

// A window that can become key and that no window manager takes on gets the
// keyboard focus directly: from takeFocus, and from a click after the focus
// went to an ordinary window; an ordinary window gets it back the usual way.
TEST_F(WindowX11Inner, AWindowNoManagerTakesOnTakesTheKeyboard) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    class KeyWindow : public platform::Window {
    public:
        using platform::Window::Window;
        bool canBecomeKeyWindow() const override { return true; }
    };
    const QRect area(400, 300, 200, 100); // Qt's pixels equal points here
    KeyWindow open(platform::Screens::instance().fromQt(QRectF(area)));
    open.setLevel(platform::kDockWindowLevel - 2);
    open.setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces);
    KeyWindow ordinary(platform::Rect(10, 10, 200, 100));
    ordinary.orderFront();
    open.orderFront();
    settle(ordinary.widget());
    settle(open.widget());
    ASSERT_TRUE(open.isUnmanaged());
    ASSERT_FALSE(ordinary.isUnmanaged());
    const auto focusIs = [&](platform::Window& w) {
        return pollUntil([&] { return x_.inputFocus() == id(w.widget()); }, 5);
    };
    ordinary.takeFocus();
    EXPECT_TRUE(focusIs(ordinary));
    open.takeFocus();
    EXPECT_TRUE(focusIs(open));
    EXPECT_TRUE(open.isKeyWindow());
    ordinary.takeFocus();
    EXPECT_TRUE(focusIs(ordinary));
    const QPoint p = area.center();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(focusIs(open));
    // A popover made key takes the keyboard and, closed, gives it back.
    KeyWindow popover(platform::Rect(700, 300, 150, 80));
    popover.setLevel(platform::kPopUpMenuWindowLevel);
    popover.makeKeyAndOrderFront();
    settle(popover.widget());
    ASSERT_TRUE(popover.isUnmanaged());
    EXPECT_TRUE(focusIs(popover));
    popover.orderOut();
    EXPECT_TRUE(focusIs(open));
    EXPECT_TRUE(open.isKeyWindow());
}

// Stacking costs requests only for windows out of order: set-up of many
// overlapping windows at once, and bringing one to the front, grow linearly.
TEST_F(WindowX11Inner, TheWindowSystemReadsTheStackAsTheServerHoldsIt) {
    platform::x11::WindowSystem& ws = platform::x11::WindowSystem::current();
    ASSERT_TRUE(ws.isNative());
    EXPECT_TRUE(ws.supportsShapes());
    EXPECT_EQ(ws.isCompositing(), std::optional<bool>(withCompositor()));
    platform::Window a(platform::Rect(10, 10, 100, 100)), b(platform::Rect(20, 20, 100, 100));
    a.orderFront();
    b.orderFront();
    settle(b.widget());
    const std::optional<std::vector<quintptr>> order = ws.topLevelOrder();
    ASSERT_TRUE(order.has_value());
    const std::vector<xcb_window_t> server = x_.stack();
    EXPECT_EQ(*order, std::vector<quintptr>(server.begin(), server.end()));
    EXPECT_EQ(stackOf({&a, &b}), (std::vector<int>{0, 1}));
}

TEST_F(WindowX11Inner, StackingRequestsGrowLinearlyWithTheWindows) {
    // Requests are counted against the stack the X server holds; a window
    // manager stacks its frames in its own time.
    if (testing_support::x11RunHasWindowManager()) return;
    for (const int count : {20, 120}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<platform::Window>> windows;
        const std::uint64_t start = platform::Window::stackingRequestCount();
        {
            platform::ScopedScreenUpdatesDisabled suspended;
            for (int i = 0; i < count; ++i) {
                windows.push_back(std::make_unique<platform::Window>(platform::Rect(10 + i, 10 + i, 200, 40)));
                windows.back()->setLevel(i % 3 == 0 ? platform::kFloatingWindowLevel : platform::kNormalWindowLevel);
                windows.back()->orderFront();
            }
        }
        EXPECT_LE(platform::Window::stackingRequestCount() - start, std::uint64_t(count));
        std::vector<platform::Window*> all;
        for (auto& w : windows) all.push_back(w.get());
        const std::vector<platform::Window*> expected = [&] {
            QVector<platform::Window*> order = platform::Window::orderedWindows();
            std::vector<platform::Window*> out(order.rbegin(), order.rend());
            out.erase(std::remove_if(out.begin(), out.end(),
                                     [&](platform::Window* w) {
                                         return std::find(all.begin(), all.end(), w) == all.end();
                                     }),
                      out.end());
            return out;
        }();
        std::vector<int> expectedIndexes;
        for (platform::Window* w : expected)
            expectedIndexes.push_back(int(std::find(all.begin(), all.end(), w) - all.begin()));
        EXPECT_TRUE(stackIs(all, expectedIndexes)) << ::testing::PrintToString(stackOf(all));

        // The bottom normal window to the front of its level: one request;
        // once more, already in front: none.
        const std::uint64_t before = platform::Window::stackingRequestCount();
        windows[1]->orderFront();
        EXPECT_EQ(platform::Window::stackingRequestCount() - before, 1u);
        windows[1]->orderFront();
        windows[1]->setLevel(platform::kNormalWindowLevel);
        EXPECT_EQ(platform::Window::stackingRequestCount() - before, 1u);
    }
}

// A device's motion of the pointer (XTest's relative motion, as a mouse
// makes) is reported wherever it goes, over a window that lets the pointer
// through too; nothing comes while it rests.
TEST_F(WindowX11Inner, PointerMotionIsReportedOverAWindowThatLetsThePointerThrough) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    platform::Window through(platform::Rect(0, 0, 300, 300));
    through.setIgnoresMouseEvents(true);
    through.orderFront();
    settle(through.widget());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("800")}));
    platform::PointerMotionMonitor monitor;
    ASSERT_TRUE(monitor.isAvailable());
    int moves = 0;
    QObject::connect(&monitor, &platform::PointerMotionMonitor::moved, [&moves] { ++moves; });
    pollUntil([] { return false; }, 0.2);
    EXPECT_EQ(moves, 0) << "the pointer rests";
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("20"), QStringLiteral("20")}));
    EXPECT_TRUE(pollUntil([&] { return moves > 0; }, 3));
}

// A window ordered front again comes in front of the program's other
// windows, those it does not stack itself too (a dialog, the theme manager
// window): mapped again, an X window would keep its old place below them.
TEST_F(WindowX11Inner, AWindowOrderedFrontAgainComesAboveAPlainWindow) {
    if (testing_support::x11RunHasWindowManager()) return;
    platform::Window ours(platform::Rect(40, 40, 200, 60));
    ours.setOpaque(true);
    ours.orderFront();
    settle(ours.widget());
    ours.orderOut();
    SolidView plain(nullptr, Qt::blue);
    plain.setGeometry(20, 20, 300, 300);
    plain.show();
    settle(&plain);
    plain.raise();
    ours.orderFront();
    settle(ours.widget());
    auto above = [&] {
        const std::vector<xcb_window_t> stack = x_.clientStack();
        const auto a = std::find(stack.begin(), stack.end(), id(ours.widget()));
        const auto b = std::find(stack.begin(), stack.end(), id(&plain));
        return a != stack.end() && b != stack.end() && a > b;
    };
    EXPECT_TRUE(pollUntil(above, 3));
}

// Without a window manager a press moves no window: it schedules no look
// at the stack (a program in use wakes no more than it must).
TEST_F(WindowX11Inner, APressSchedulesNoRestackWithoutAWindowManager) {
    if (testing_support::x11RunHasWindowManager()) return;
    platform::Window window(platform::Rect(40, 40, 200, 60));
    window.orderFront();
    settle(window.widget());
    platform::ScopedManualScheduler clock;
    const std::size_t before = clock->pendingCount();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(45, 45), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window.widget(), &press);
    EXPECT_EQ(clock->pendingCount(), before);
}

// The picture's pixels are what the window shows (no compositor) or what
// takes clicks (compositor); an opaque window has no shape.
TEST_F(WindowX11Inner, AClearWindowIsShapedToItsPicture) {
    const std::unique_ptr<platform::Window> window = clearWindowWithSolidView(platform::Rect(100, 100, 100, 100),
                                                                              QRect(10, 10, 20, 30));
    platform::Window& w = *window;
    w.display();
    w.flushWindow();
    const QRegion picture(10, 10, 20, 30);
    if (withCompositor()) {
        EXPECT_EQ(serverShape(w.widget(), XCB_SHAPE_SK_BOUNDING), QRegion(w.widget()->rect()));
        EXPECT_EQ(serverShape(w.widget(), XCB_SHAPE_SK_INPUT), picture);
        EXPECT_EQ(w.inputShape(), std::optional<QRegion>(picture));
    } else {
        EXPECT_EQ(serverShape(w.widget(), XCB_SHAPE_SK_BOUNDING), picture);
        EXPECT_EQ(w.shape(), picture);
    }
    w.setOpaque(true);
    w.display();
    w.flushWindow();
    EXPECT_EQ(serverShape(w.widget(), XCB_SHAPE_SK_BOUNDING), QRegion(w.widget()->rect()));
    EXPECT_EQ(serverShape(w.widget(), XCB_SHAPE_SK_INPUT), QRegion(w.widget()->rect()));
}

// A solid bar on the left, as high as asked; the rest draws nothing.
class BarView : public QWidget {
public:
    int barHeight = 100;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(0, height() - barHeight, width() / 2, barHeight, QColor(40, 160, 90));
    }
};

// A picture that grows by 100 points (a note pulled 100 points further out
// of its edge) shows its new part at once: no pixel inside the window's
// shape stays black, unpainted.
TEST_F(WindowX11Inner, APicturePulled100PointsShowsNoBlackInsideTheShape) {
    using platform::Rect;
    platform::Window w(Rect(300, 300, 200, 200));
    w.setOpaque(false);
    w.setBackgroundColor(Qt::transparent);
    auto* bar = new BarView;
    w.setContentView(bar);
    w.orderFront();
    settle(w.widget());
    const QRegion grown(0, 0, 100, 200);
    // The shape (or, with a compositor, the input) follows the picture.
    auto shaped = [&] { return (withCompositor() ? w.inputShape().value_or(QRegion()) : w.shape()) == grown; };
    auto blackInside = [&] {
        const QImage screen = screenPixels(w.widget()->geometry());
        if (screen.isNull()) return -1;
        int black = 0;
        for (const QRect& r : grown)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if ((screen.pixel(x, y) & 0xFFFFFF) == 0) ++black;
        return black;
    };
    bar->barHeight = 200;
    bar->update();
    ASSERT_TRUE(pollUntil(shaped, 3));
    // Once the shape has grown, its pixels are there within a moment (the
    // unpainted area stayed black for good).
    EXPECT_TRUE(pollUntil([&] { return blackInside() == 0; }, 0.5))
        << blackInside() << " black pixels inside the shape";
}

// A recorder of the presses and drags that reach it.
class PressRecorder : public SolidView {
public:
    using SolidView::SolidView;
    int presses = 0;
    int drags = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) ++drags;
    }
};

// An invisible recorder (draws nothing), as a resize handle is.
class ClearRecorder : public PressRecorder {
public:
    using PressRecorder::PressRecorder;

protected:
    void paintEvent(QPaintEvent*) override {}
};

// A window with a 6-point border on its right that takes the pointer.
class BorderedWindow : public platform::Window {
public:
    using platform::Window::Window;
    QRegion inputAreas() const override { return QRegion(widget()->width() - 6, 0, 6, widget()->height()); }
};

// Clicks on transparent parts of a window reach the window below; a clear
// handle border takes presses and drags. Real clicks through the X server.
TEST_F(WindowX11Inner, ClicksBesideThePictureReachTheWindowBelowAndHandleBordersTakeThem) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    using platform::Rect;
    // Qt's top-left pixels equal points here (one screen at scale 1).
    const QRect area(400, 100, 300, 60);
    platform::Window below(platform::Screens::instance().fromQt(QRectF(area)));
    auto* belowView = new PressRecorder(nullptr, Qt::gray);
    below.setContentView(belowView);
    below.orderFront();

    BorderedWindow tab(platform::Screens::instance().fromQt(QRectF(area)));
    tab.setOpaque(false);
    tab.setBackgroundColor(Qt::transparent);
    auto* picture = new PressRecorder(tab.contentView(), Qt::blue);
    picture->setGeometry(0, 0, 30, 60);
    auto* handle = new ClearRecorder(tab.contentView());
    handle->setGeometry(294, 0, 6, 60);
    tab.orderFront();
    settle(below.widget());
    settle(tab.widget());
    tab.display();
    tab.flushWindow();

    struct Click {
        const char* name;
        QPoint at; // in the window
        PressRecorder* reaches;
    };
    const Click clicks[] = {
        {"on the picture", {15, 30}, picture},
        {"20 points beside the picture", {50, 30}, belowView},
        {"in the handle border", {297, 30}, handle},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.name);
        const int before[3] = {belowView->presses, picture->presses, handle->presses};
        const QPoint p = area.topLeft() + click.at;
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_TRUE(pollUntil(
            [&] {
                return click.reaches->presses > (click.reaches == belowView ? before[0]
                                                 : click.reaches == picture ? before[1]
                                                                            : before[2]);
            },
            3));
        QCoreApplication::processEvents();
        EXPECT_EQ(belowView->presses - before[0] + picture->presses - before[1] + handle->presses - before[2], 1)
            << "one window took the click";
    }
    // A drag that starts in the handle border stays with it.
    const QPoint from = area.topLeft() + QPoint(297, 30);
    ASSERT_TRUE(drag(from, {40, 10}, {80, 20}));
    EXPECT_TRUE(pollUntil([&] { return handle->drags >= 1; }, 3));
}

// Shown while pictures come first, a window's picture is on the screen before
// it has a full window; a press and a drag on it reach its view (real
// pointer), and the picture is gone once the full window shows.
TEST_F(WindowX11Inner, AWindowShownAsAPictureFirstTakesAPressAndADragInItsFullWindow) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    // The full window comes on the pointer or the press, not from the event loop.
    platform::ScopedManualScheduler clock;
    const QRect area(600, 300, 60, 80);
    platform::Window w(platform::Screens::instance().fromQt(QRectF(area)));
    PressRecorder* view = nullptr;
    platform::Window::setShowsPicturesFirst(true);
    {
        // Set up and shown at once, as the program's start shows its tabs.
        platform::ScopedScreenUpdatesDisabled suspended;
        w.setBypassesWindowManager(true);
        w.setMayShowAsPicture(true);
        w.setOpaque(false);
        w.setBackgroundColor(Qt::transparent);
        view = new PressRecorder(w.contentView(), Qt::blue);
        view->setGeometry(0, 0, 30, 80);
        w.orderFront();
    }
    platform::Window::setShowsPicturesFirst(false);
    ASSERT_TRUE(w.showsAsPicture());
    EXPECT_EQ(w.widget()->windowHandle(), nullptr) << "no full window yet";
    const quintptr picture = w.shownNativeId();
    platform::x11::WindowSystem& ws = platform::x11::WindowSystem::current();
    ws.flush();
    // Its pixels, and (without a compositor) nothing beside them.
    const auto pixel = [&](QPoint at) { return screenPixels(QRect(area.topLeft() + at, QSize(1, 1))).pixel(0, 0); };
    EXPECT_TRUE(pollUntil([&] { return (pixel({15, 40}) & 0xFFFFFF) == 0x0000FF; }, 3)) << std::hex << pixel({15, 40});
    EXPECT_NE(pixel({45, 40}) & 0xFFFFFF, 0x0000FFu);

    const QPoint from = area.topLeft() + QPoint(15, 40);
    ASSERT_TRUE(drag(from, {20, 10}, {60, 30}));
    EXPECT_TRUE(pollUntil([&] { return view->presses == 1 && view->drags >= 1; }, 3))
        << view->presses << " presses, " << view->drags << " drags";
    EXPECT_FALSE(w.showsAsPicture());
    EXPECT_TRUE(w.widget()->isVisible());
    EXPECT_TRUE(pollUntil(
        [&] {
            clock->runPending();
            return !ws.isViewable(picture);
        },
        3))
        << "the picture stays after the full window showed";
    // A second click goes to the full window as any other.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(pollUntil([&] { return view->presses == 2; }, 3));
}

// A window held almost transparent (a tab held in a drag) stays mapped, so
// its press keeps coming, but shows nothing without a compositor.
TEST_F(WindowX11Inner, AFaintWindowStaysMappedAndShowsNothingWithoutACompositor) {
    const std::unique_ptr<platform::Window> window = clearWindowWithSolidView(platform::Rect(100, 500, 120, 40),
                                                                              QRect(0, 0, 120, 40));
    platform::Window& w = *window;
    w.setAlphaValue(0.01);
    QCoreApplication::processEvents();
    EXPECT_TRUE(isViewable(w.widget()));
    if (withCompositor()) {
        EXPECT_NEAR(w.widget()->windowOpacity(), 0.01, 0.01);
    } else {
        EXPECT_TRUE(serverShape(w.widget(), XCB_SHAPE_SK_BOUNDING).isEmpty());
    }
    w.setAlphaValue(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(serverShape(w.widget(), XCB_SHAPE_SK_BOUNDING), QRegion(0, 0, 120, 40));
}

// Without a compositor, half-opaque pixels show at their own colour (not
// darkened over black); with one, pictures are drawn as they are.
TEST_F(WindowX11Inner, HalfOpaquePixelsShowAtTheirOwnColourWithoutACompositor) {
    if (withCompositor()) {
        QImage any(2, 2, QImage::Format_ARGB32_Premultiplied);
        any.fill(QColor(200, 100, 50, 128));
        EXPECT_EQ(platform::Window::pictureForDisplay(any), any);
        return;
    }
    struct Case {
        QColor in;
        QColor out;
    };
    const Case cases[] = {
        {QColor(200, 100, 50, 255), QColor(200, 100, 50, 255)},
        {QColor(200, 100, 50, 128), QColor(200, 100, 50, 255)},
        {QColor(200, 100, 50, 250), QColor(200, 100, 50, 255)},
        {QColor(200, 100, 50, 127), QColor(0, 0, 0, 0)},
        {QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        QImage in(1, 1, QImage::Format_ARGB32);
        in.setPixelColor(0, 0, c.in);
        const QColor got =
            platform::Window::pictureForDisplay(in).convertToFormat(QImage::Format_ARGB32).pixelColor(0, 0);
        EXPECT_EQ(got.alpha(), c.out.alpha()) << c.in.name(QColor::HexArgb).toStdString();
        if (c.out.alpha() == 255) {
            EXPECT_NEAR(got.red(), c.out.red(), 2);
            EXPECT_NEAR(got.green(), c.out.green(), 2);
            EXPECT_NEAR(got.blue(), c.out.blue(), 2);
        }
    }
}

#endif

} // namespace
