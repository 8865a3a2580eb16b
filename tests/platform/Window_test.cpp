// platform::Window on the offscreen platform (two screens, the second at
// scale 2): frames through Qt geometry, order by level, child windows, alpha,
// key status, content views, snapshots and suspended screen updates.
#include "platform/Window.h"
#include "platform/FakeScreens.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/x11/WindowSystem.h"

#include <QApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::Point;
using platform::Rect;
using platform::Screens;
using platform::Window;
using platform::WindowOrderingMode;

// The second screen of tests/screens.json in the system's coordinates: Qt's
// (-1280, 300, 1280 × 1024) under a primary 900 points high.
const Rect kSecondScreen(-1280, 900 - 300 - 1024, 1280, 1024);

// Opts in to key status. A plain Window is refused it, as OnlyWindowsThatMayBecomeKeyDo checks, so
// the key tests need this override.
class KeyableWindow : public Window {
public:
    using Window::Window;
    bool canBecomeKeyWindow() const override { return true; }
};

// A window that notes the parent settings it receives.
class ParentNotingWindow : public Window {
public:
    using Window::Window;
    // Notes the call, then hands it on; without the base call parentWindow() would not follow.
    // Detaching arrives here too, with a null parent, so the last entry tells whether the window
    // is attached.
    void setParentWindow(Window* parent) override {
        parents.push_back(parent);
        Window::setParentWindow(parent);
    }
    std::vector<Window*> parents;
};

// A view that fills itself with one colour.
class SolidView : public QWidget {
public:
    // Without a parent the caller owns the view until setParent() hands it to a widget, which then
    // deletes it.
    explicit SolidView(QColor c, QWidget* parent = nullptr) : QWidget(parent), color(c) {}
    QColor color;

protected:
    // The painter is a temporary, so it ends with this statement, before paintEvent returns, as Qt
    // requires.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color); }
};

// Notes every position a widget is moved to.
class MoveWatcher : public QObject {
public:
    std::vector<QPoint> moves;
    // The type check makes the cast valid. Returning false lets the event go on to the widget, so
    // watching does not change what it does.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Move) moves.push_back(static_cast<QMoveEvent*>(e)->pos());
        return false;
    }
};

class WindowTest : public ::testing::Test {
protected:
    // The expected numbers below hold for this screen layout alone, and a fake screen source left
    // installed would change it. A fatal failure here keeps the test body from running, and the
    // size check guards the index after it.
    void SetUp() override {
        ASSERT_EQ(platform::ScreenSource::installedInstance(), nullptr);
        ASSERT_EQ(Screens::instance().screens().size(), 2) << "tests/screens.json gives two screens";
        ASSERT_EQ(Screens::instance().screens()[1].frame, kSecondScreen);
    }
    // Suspension is shared by the whole process: a test that left it on would hold back widget
    // changes in the tests after it.
    void TearDown() override { ASSERT_FALSE(platform::ScreenUpdates::areDisabled()); }
};

// Without a native window system (Qt offscreen) the no-op one answers:
// nothing is read from or sent to a server, a compositor is assumed, and a
// window's shape falls back to the widget's mask.
TEST_F(WindowTest, OffscreenUsesTheNoOpWindowSystem) {
    platform::x11::WindowSystem& ws = platform::x11::WindowSystem::current();
    EXPECT_FALSE(ws.isNative());
    // An empty optional means "cannot tell", which is different from "no". Window::isCompositing()
    // below turns the unknown into true.
    EXPECT_FALSE(ws.isCompositing().has_value());
    EXPECT_FALSE(ws.supportsShapes());
    EXPECT_FALSE(ws.topLevelOrder().has_value());
    EXPECT_TRUE(Window::isCompositing());

    // No expectation follows these calls: they must simply run through without a server to talk
    // to.
    Window w(Rect(10, 10, 100, 40));
    w.setCollectionBehavior(platform::kWindowCollectionBehaviorCanJoinAllSpaces);
    w.orderFront();
    w.orderOut();
}

// ---------------------------------------------------------------- frames

TEST_F(WindowTest, FramesRoundTripThroughQtOnBothScreens) {
    // Frames have their origin at the bottom left with y upwards, Qt at the top left with y
    // downwards: Qt's y is 900 - y - height. So (100, 860, 300, 40) lands at Qt y 0, and (1240,
    // 300, 200, 500) at 100. Of the two that straddle x = 0, the first has 300 of its 400 points
    // on the primary, the other 300 on the second.
    const struct {
        Rect frame;
        const char* screen;
        double scale;
    } cases[] = {
        {Rect(0, 0, 200, 40), "primary", 1},          {Rect(100, 860, 300, 40), "primary", 1}, // against the top edge
        {Rect(1240, 300, 200, 500), "primary", 1},    {Rect(-1000, -300, 400, 300), "second", 2},
        {Rect(-1280, -424, 1280, 1024), "second", 2}, // the whole second screen
        {Rect(-100, 100, 400, 50), "primary", 1},     // mostly on the primary
        {Rect(-300, 100, 400, 50), "second", 2},      // mostly on the second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::stringFromRect(c.frame).toStdString());
        Window w(c.frame);
        w.orderFront();
        EXPECT_EQ(w.frame(), c.frame);
        EXPECT_EQ(w.widget()->geometry(), Screens::instance().toQtRounded(c.frame));
        // The way back is exact because these frames lie on whole points; the fractional move
        // below checks just the way to Qt.
        EXPECT_EQ(Screens::instance().fromQt(QRectF(w.widget()->geometry())), c.frame);
        // Fatal, since the next line dereferences the optional.
        ASSERT_TRUE(w.screen().has_value());
        EXPECT_EQ(w.screen()->name, QString::fromLatin1(c.screen));
        EXPECT_EQ(w.backingScaleFactor(), c.scale);

        // Moving keeps the size; the object answers exactly what was set.
        const Rect moved = c.frame.offsetBy(10.5, -20.25);
        // A widget's geometry holds integers, so the fractions must live in the window object. (0,
        // 0) becomes (10.5, -20.25): frame() answers just that, while the widget gets the rounded
        // rectangle.
        w.setFrameOrigin(moved.origin);
        EXPECT_EQ(w.frame(), moved);
        EXPECT_EQ(w.widget()->geometry(), Screens::instance().toQtRounded(moved));
    }
}

TEST_F(WindowTest, WindowsOffEveryScreenBelongToTheNearestOne) {
    // Nearest counts both axes. The frame at (-1400, 1500) is closer in height to the primary,
    // whose top is 900 against 600, but lies about 1400 points left of it and only some 110 left
    // of the second screen. The last frame is empty and must still find a screen: it is 500 below
    // the primary and 1200 right of the second.
    const struct {
        Rect frame;
        const char* screen;
    } cases[] = {
        {Rect(3000, 100, 10, 10), "primary"},
        {Rect(-3000, 0, 10, 10), "second"},
        {Rect(-1400, 1500, 10, 10), "second"},
        {Rect(1200, -500, 0, 0), "primary"},
    };
    for (const auto& c : cases) {
        Window w(c.frame);
        ASSERT_TRUE(w.screen().has_value());
        EXPECT_EQ(w.screen()->name, QString::fromLatin1(c.screen)) << platform::stringFromRect(c.frame).toStdString();
    }
}

TEST_F(WindowTest, WindowCoordinatesHaveTheirOriginAtTheFramesBottomLeft) {
    Window w(Rect(100, 200, 300, 40));
    // Conversion is a plain shift by the frame's origin (100, 200), sizes untouched: 150 - 100 =
    // 50 and 230 - 200 = 30. The screen point (100, 240) is the window's top left corner, hence y
    // = 40, its height.
    EXPECT_EQ(w.convertRectToScreen(Rect(0, 0, 10, 10)), Rect(100, 200, 10, 10));
    EXPECT_EQ(w.convertRectFromScreen(Rect(150, 230, 1, 1)), Rect(50, 30, 1, 1));
    EXPECT_EQ(w.convertPointFromScreen({100, 240}), (Point{0, 40}));
    EXPECT_EQ(w.convertPointToScreen({300, 0}), (Point{400, 200}));
    // The fake stands in until the end of the scope, so SetUp of the next test finds none
    // installed. It is put in after the window exists, so the window has to ask for the pointer at
    // the time of the call.
    platform::ScopedFake<platform::ScreenSource, platform::FakeScreens> pointer;
    pointer->setMouseLocation({120, 205});
    EXPECT_EQ(w.mouseLocationOutsideOfEventStream(), (Point{20, 5}));
}

// ---------------------------------------------------------------- order

TEST_F(WindowTest, OrderFollowsLevelsThenOrderingFront) {
    // Windows a..d with levels; the sequence of orderFront calls; the expected
    // order of those windows, front to back.
    const struct {
        std::vector<long> levels;
        std::vector<int> orderFront;
        std::vector<int> frontToBack;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 2}, {2, 1, 0}},
        {{0, 0, 0}, {0, 1, 2, 0}, {0, 2, 1}},
        {{3, 0, 0}, {0, 1, 2}, {0, 2, 1}}, // a floating window stays above newer normal ones
        {{0, 26, 18, 500}, {3, 2, 1, 0}, {3, 1, 2, 0}},
        {{18, 18, 26}, {2, 0, 1, 0}, {2, 0, 1}},
    };
    for (const auto& c : cases) {
        // Held by pointer so that the addresses compared with orderedWindows() stay the same while
        // the vector grows. The windows go at the end of the case and do not leak into the next
        // one.
        std::vector<std::unique_ptr<Window>> windows;
        for (long level : c.levels) {
            windows.push_back(std::make_unique<Window>(Rect(10, 10, 50, 50)));
            windows.back()->setLevel(level);
        }
        // In the last case window 2 is ordered front first but stays on top by its level 26; 0 and
        // 1 share level 18, and the second call for 0 puts it back over 1, giving 2, 0, 1.
        for (int i : c.orderFront) windows[size_t(i)]->orderFront();
        // Collects the case's own windows as indexes, front to back.
        std::vector<int> got;
        for (Window* w : Window::orderedWindows())
            for (size_t i = 0; i < windows.size(); ++i)
                if (windows[i].get() == w) got.push_back(int(i));
        EXPECT_EQ(got, c.frontToBack);
        for (size_t i = 0; i < windows.size(); ++i) {
            EXPECT_EQ(windows[i]->level(), c.levels[i]);
            // Levels above normal stay above other programs' windows.
            EXPECT_EQ(windows[i]->widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.levels[i] > 0);
        }
    }
}

TEST_F(WindowTest, LevelChangeRestacksAndOrderedOutWindowsComeLast) {
    Window a(Rect(0, 0, 10, 10)), b(Rect(0, 0, 10, 10)), hidden(Rect(0, 0, 10, 10));
    a.orderFront();
    b.orderFront();
    // Index 0 is the frontmost window, and the order is fetched afresh at each call. A window
    // missing from the list would give -1 and fail the checks that expect it behind, so
    // ordered-out windows must stay listed.
    auto pos = [](Window* w) {
        const QVector<Window*> order = Window::orderedWindows();
        return order.indexOf(w);
    };
    EXPECT_LT(pos(&b), pos(&a));
    a.setLevel(platform::kFloatingWindowLevel);
    EXPECT_LT(pos(&a), pos(&b));
    // Going back to the normal level does not count as ordering front, so b, ordered front later,
    // is above a again.
    a.setLevel(platform::kNormalWindowLevel);
    EXPECT_LT(pos(&b), pos(&a)) << "back at its level, in its earlier place";
    EXPECT_GT(pos(&hidden), pos(&a));
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_FALSE(hidden.widget()->isVisible());
    b.orderOut();
    EXPECT_FALSE(b.isVisible());
    EXPECT_FALSE(b.widget()->isVisible());
    EXPECT_LT(pos(&a), pos(&b));
}

TEST_F(WindowTest, CollectionBehaviourIsKept) {
    Window w;
    EXPECT_EQ(w.collectionBehavior(), 0u);
    // The value is kept as given. Ending with 0 shows that earlier bits are cleared and not
    // merged.
    for (unsigned long b : {9ul, 17ul, 5ul, 0ul}) {
        w.setCollectionBehavior(b);
        EXPECT_EQ(w.collectionBehavior(), b);
    }
}

// ---------------------------------------------------------------- children

TEST_F(WindowTest, ChildWindowsMoveOrderAndHideWithTheirParent) {
    Window tab(Rect(100, 0, 200, 40));
    ParentNotingWindow content(Rect(94, 34, 212, 312));
    Window animation(Rect(100, 40, 200, 300));
    Window other(Rect(500, 500, 10, 10));
    // The children are given no level of their own, yet must stand next to the tab at 18. The
    // other window shares that level, so only the order of the calls decides between it and the
    // family.
    tab.setLevel(18);
    other.setLevel(18);
    tab.orderFront();
    other.orderFront();
    tab.addChildWindow(&content, WindowOrderingMode::Below);
    tab.addChildWindow(&animation, WindowOrderingMode::Above);
    // Attaching goes through the virtual setParentWindow(), and just once.
    EXPECT_EQ(content.parents, std::vector<Window*>{&tab});
    EXPECT_EQ(content.parentWindow(), &tab);
    EXPECT_EQ(tab.childWindows(), (QVector<Window*>{&content, &animation}));
    EXPECT_TRUE(content.isVisible()) << "attached to a window on screen, a child shows";

    // Order: the family stands together, the children directly around the tab.
    auto family = [&] {
        // Positions of other, animation, tab and content, in that sequence; a smaller number is
        // nearer the front.
        const QVector<Window*> order = Window::orderedWindows();
        return std::vector<int>{int(order.indexOf(&other)), int(order.indexOf(&animation)), int(order.indexOf(&tab)),
                                int(order.indexOf(&content))};
    };
    EXPECT_EQ(family(), (std::vector<int>{0, 1, 2, 3}));
    tab.orderFront();
    // The family now leads, which makes the positions {3, 0, 1, 2}. The checks compare neighbours:
    // animation, tab and content must follow each other without a gap.
    const std::vector<int> f = family();
    EXPECT_EQ(f[1] + 1, f[2]);
    EXPECT_EQ(f[2] + 1, f[3]);
    EXPECT_LT(f[1], f[0]) << "ordering the tab front brings its children along";

    // Moving the tab moves the children by the same offset; resizing does not.
    tab.setFrame(Rect(130, 10, 200, 40));
    EXPECT_EQ(content.frame(), Rect(124, 44, 212, 312));
    EXPECT_EQ(animation.frame(), Rect(130, 50, 200, 300));
    EXPECT_EQ(content.widget()->geometry(), Screens::instance().toQtRounded(content.frame()));
    // Same origin, new size: the offset is zero and the children stay.
    tab.setFrame(Rect(130, 10, 250, 60));
    EXPECT_EQ(content.frame(), Rect(124, 44, 212, 312));

    // Ordering the tab out hides the children; ordering it in shows them again.
    tab.orderOut();
    EXPECT_FALSE(content.isVisible());
    EXPECT_FALSE(animation.widget()->isVisible());
    tab.orderFront();
    EXPECT_TRUE(content.isVisible());
    EXPECT_TRUE(animation.widget()->isVisible());

    // A child's alpha is its own: the tab at 0 leaves the animation window shown.
    tab.setAlphaValue(0);
    EXPECT_TRUE(animation.widget()->isVisible());
    EXPECT_FALSE(tab.widget()->isVisible());
    tab.setAlphaValue(1);

    // Detached children stay where they are and no longer follow.
    tab.removeChildWindow(&content);
    EXPECT_EQ(content.parents.back(), nullptr);
    EXPECT_EQ(content.parentWindow(), nullptr);
    // A shift of (-130, -10): the animation window, still attached, goes from (130, 50) to (0,
    // 40), while content keeps its frame.
    tab.setFrameOrigin({0, 0});
    EXPECT_EQ(content.frame(), Rect(124, 44, 212, 312));
    EXPECT_EQ(animation.frame(), Rect(0, 40, 200, 300));
    EXPECT_EQ(tab.childWindows(), QVector<Window*>{&animation});
}

// A window that notes every frame it is given, whoever moves it.
class FrameNotingWindow : public Window {
public:
    using Window::Window;
    // Notes the frame before the base class applies it; code that set the frame by another path
    // would leave a gap in the list.
    void setFrame(const Rect& frame, bool display) override {
        frames.push_back(frame);
        Window::setFrame(frame, display);
    }
    std::vector<Rect> frames;
};

TEST_F(WindowTest, EveryFrameChangeGoesThroughSetFrame) {
    Window tab(Rect(0, 0, 100, 20));
    FrameNotingWindow animation(Rect(-10, 20, 120, 300));
    tab.addChildWindow(&animation, WindowOrderingMode::Above);
    tab.setFrameOrigin({5, 0}); // the parent moves it
    animation.setFrameOrigin({0, 30});
    // The parent's shift of 5 turns x = -10 into -5; then setFrameOrigin() keeps the size.
    // Comparing the whole list also rules out repeated calls.
    EXPECT_EQ(animation.frames, (std::vector<Rect>{Rect(-5, 20, 120, 300), Rect(0, 30, 120, 300)}));
    EXPECT_EQ(animation.frame(), Rect(0, 30, 120, 300));
}

TEST_F(WindowTest, ChildWindowsSurviveEitherSideBeingDestroyed) {
    Window tab(Rect(0, 0, 10, 10));
    {
        // Destroyed at the brace while the tab lives on; it must take itself off the tab's list,
        // or a dangling pointer would stay there.
        Window child(Rect(0, 10, 10, 10));
        tab.addChildWindow(&child, WindowOrderingMode::Above);
    }
    EXPECT_TRUE(tab.childWindows().isEmpty());
    Window orphan(Rect(0, 10, 10, 10));
    {
        // The reverse case: the dying parent has to clear the pointer its child holds.
        Window parent(Rect(0, 0, 10, 10));
        parent.addChildWindow(&orphan, WindowOrderingMode::Below);
    }
    EXPECT_EQ(orphan.parentWindow(), nullptr);
    // A window does not become a child of itself or of its own child.
    Window a, b;
    a.addChildWindow(&b, WindowOrderingMode::Above);
    // Refused because b is already a child of a. Moves and ordering pass from parent to child, and
    // a cycle would give them no end.
    b.addChildWindow(&a, WindowOrderingMode::Above);
    a.addChildWindow(&a, WindowOrderingMode::Above);
    EXPECT_EQ(a.parentWindow(), nullptr);
    EXPECT_EQ(a.childWindows(), QVector<Window*>{&b});
    EXPECT_TRUE(b.childWindows().isEmpty());
}

// ---------------------------------------------------------------- alpha

TEST_F(WindowTest, AlphaZeroTakesTheWindowOffTheScreen) {
    const struct {
        double set;
        double kept;
        bool shown;
    } cases[] = {
        {1.0, 1.0, true},   {0.5, 0.5, true}, {0.0, 0.0, false},
        {-0.5, 0.0, false}, {2.0, 1.0, true}, {std::numeric_limits<double>::quiet_NaN(), 0.0, false},
    };
    Window w(Rect(10, 10, 100, 100));
    w.orderFront();
    // One window runs through the cases in turn, so they also test the changes between them: 0.5
    // to 0 hides the widget, and 2.0, kept as 1, brings it back. NaN must be caught explicitly,
    // since it compares false with both limits; it counts as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        w.setAlphaValue(c.set);
        EXPECT_EQ(w.alphaValue(), c.kept);
        EXPECT_TRUE(w.isVisible()) << "still ordered in";
        EXPECT_EQ(w.widget()->isVisible(), c.shown);
        if (c.shown) {
            // Qt keeps a widget's opacity in 255 steps, so 0.5 reads back as about 0.498.
            EXPECT_NEAR(w.widget()->windowOpacity(), c.kept, 1.0 / 255);
        }
    }
    // An ordered-out window stays off the screen whatever its alpha.
    w.orderOut();
    w.setAlphaValue(1);
    EXPECT_FALSE(w.widget()->isVisible());
}

TEST_F(WindowTest, AppearanceReachesTheWidget) {
    Window w(Rect(10, 10, 100, 100));
    w.orderFront();
    EXPECT_TRUE(w.hasShadow());
    EXPECT_TRUE(w.isOpaque());
    // Qt hides a widget when its window flags change, so the window has to show it again. The flag
    // is checked on the widget and on its native window, because input follows the latter.
    w.setIgnoresMouseEvents(true);
    w.setHasShadow(false);
    w.setOpaque(false);
    w.setBackgroundColor(Qt::transparent);
    EXPECT_TRUE(w.ignoresMouseEvents());
    EXPECT_TRUE(w.widget()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(w.widget()->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(w.widget()->windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(w.widget()->isVisible()) << "changing flags keeps the window on the screen";
    w.setIgnoresMouseEvents(false);
    EXPECT_FALSE(w.widget()->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));

    // A clear, non-opaque window shows only what its views draw.
    auto* view = new SolidView(Qt::red);
    w.setContentView(new QWidget);
    view->setParent(w.contentView());
    view->setGeometry(10, 10, 20, 20);
    // A child added to a widget that is already visible stays hidden until it is shown.
    view->show();
    // At scale 1 a pixel is a point: (5, 5) lies outside the view, which covers 10 to 30, and (15,
    // 15) inside. ARGB32 is not premultiplied, so the pixels compare directly with qRgb values.
    const QImage img = Window::snapshotOfView(w.widget(), 1).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(img.pixel(5, 5)), 0);
    EXPECT_EQ(img.pixel(15, 15), qRgb(255, 0, 0));
    w.setOpaque(true);
    w.setBackgroundColor(Qt::blue);
    const QImage opaque = Window::snapshotOfView(w.widget(), 1).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(opaque.pixel(5, 5), qRgb(0, 0, 255));
}

// ---------------------------------------------------------------- key window

TEST_F(WindowTest, OnlyWindowsThatMayBecomeKeyDo) {
    Window plain(Rect(0, 0, 10, 10));
    KeyableWindow a(Rect(0, 0, 10, 10)), b(Rect(20, 0, 10, 10));
    // Ordering front works even though key status is refused.
    plain.makeKeyAndOrderFront();
    EXPECT_TRUE(plain.isVisible());
    EXPECT_FALSE(plain.isKeyWindow());
    a.makeKeyAndOrderFront();
    EXPECT_TRUE(a.isKeyWindow());
    EXPECT_EQ(Window::keyWindow(), &a);
    b.makeKeyAndOrderFront();
    EXPECT_FALSE(a.isKeyWindow());
    EXPECT_TRUE(b.isKeyWindow());
    // Ordering the key window out leaves no key window; the status does not fall back to a, which
    // is still on screen.
    b.orderOut();
    EXPECT_EQ(Window::keyWindow(), nullptr);
    a.makeKeyWindow();
    EXPECT_EQ(Window::keyWindow(), &a);
    {
        // Becomes key without being ordered in. Its destructor must clear the shared key window,
        // or keyWindow() would return a dangling pointer.
        KeyableWindow gone;
        gone.makeKeyWindow();
        EXPECT_EQ(Window::keyWindow(), &gone);
    }
    EXPECT_EQ(Window::keyWindow(), nullptr);
}

// ---------------------------------------------------------------- content

TEST_F(WindowTest, ContentViewFillsTheWindowAndIsReplaced) {
    Window w(Rect(0, 0, 300, 200));
    ASSERT_NE(w.contentView(), nullptr);
    EXPECT_EQ(w.contentView()->size(), QSize(300, 200));
    // A QPointer turns null when its widget is deleted, which makes the destruction of the old
    // root visible.
    QPointer<QWidget> first = w.contentView();
    auto* view = new QWidget;
    w.setContentView(view);
    EXPECT_EQ(w.contentView(), view);
    EXPECT_EQ(view->size(), QSize(300, 200));
    EXPECT_TRUE(first.isNull()) << "the previous root view is destroyed";
    w.setFrame(Rect(0, 0, 320, 240));
    w.orderFront();
    EXPECT_EQ(view->size(), QSize(320, 240));

    // A view taken out of the old root survives the replacement.
    auto* inner = new QWidget(w.contentView());
    auto* keep = new QWidget;
    // Deleting a widget deletes its children, so inner has to leave the root before the root is
    // replaced.
    inner->setParent(keep);
    // Null does not leave the window empty: it gets a fresh view.
    w.setContentView(nullptr);
    ASSERT_NE(w.contentView(), nullptr);
    EXPECT_EQ(inner->parentWidget(), keep);
    // Has no parent, so the test deletes it, and inner goes with it.
    delete keep;
}

TEST_F(WindowTest, SnapshotsAreInPointsAtTheScreensScale) {
    const struct {
        Rect frame;
        double scale;
    } cases[] = {{Rect(100, 100, 312, 212), 1}, {Rect(-1000, -300, 312, 212), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Window w(c.frame);
        // The window's content view owns the view, which is added before orderFront() and so shows
        // with the window. It leaves a margin of 6 points on each side, and the snapshot must
        // cover the view alone: 300 × 200 points, not 312 × 212.
        auto* view = new SolidView(Qt::green, w.contentView());
        view->setGeometry(6, 6, 300, 200);
        auto* corner = new SolidView(Qt::red, view);
        corner->setGeometry(0, 0, 10, 10);
        w.orderFront();
        const QImage img = w.snapshot(view);
        EXPECT_EQ(img.devicePixelRatio(), c.scale);
        EXPECT_EQ(img.size(), QSize(int(300 * c.scale), int(200 * c.scale)));
        EXPECT_EQ(img.deviceIndependentSize(), QSizeF(300, 200));
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        // pixel() counts device pixels, so points are multiplied by the scale: at 2, (5, 5)
        // becomes (10, 10), inside the corner's 20 × 20 pixels.
        EXPECT_EQ(argb.pixel(int(5 * c.scale), int(5 * c.scale)), qRgb(255, 0, 0)) << "subviews are drawn";
        EXPECT_EQ(argb.pixel(int(150 * c.scale), int(100 * c.scale)), qRgb(0, 255, 0));
    }
    EXPECT_TRUE(Window::snapshotOfView(nullptr, 2).isNull());
}

// ---------------------------------------------------------------- suspended updates

TEST_F(WindowTest, SuspendedChangesReachTheWidgetsOnceTogether) {
    Window tab(Rect(100, 0, 200, 40));
    Window content(Rect(100, 40, 200, 300));
    tab.orderFront();
    tab.addChildWindow(&content, WindowOrderingMode::Below);
    content.orderFront();
    MoveWatcher watcher;
    tab.widget()->installEventFilter(&watcher);
    // Taken before the suspension, to show later that the widgets stood still.
    const QRect tabBefore = tab.widget()->geometry();
    const QRect contentBefore = content.widget()->geometry();
    {
        platform::ScopedScreenUpdatesDisabled outer;
        tab.setFrameOrigin({110, 0});
        {
            // Suspensions nest: the end of this inner scope must not apply anything, as the outer
            // one still holds.
            platform::ScopedScreenUpdatesDisabled inner;
            tab.setFrameOrigin({120, 0});
            tab.setAlphaValue(0);
            content.setAlphaValue(0.5);
        }
        EXPECT_TRUE(platform::ScreenUpdates::areDisabled()) << "nested: still suspended";
        tab.setFrameOrigin({130, 0});
        // Cancels the 0 set in the inner scope. Only the last state is applied, so the tab does
        // not flicker.
        tab.setAlphaValue(1);
        // The objects answer at once; the widgets have not moved yet.
        EXPECT_EQ(tab.frame(), Rect(130, 0, 200, 40));
        EXPECT_EQ(content.frame(), Rect(130, 40, 200, 300));
        EXPECT_EQ(tab.widget()->geometry(), tabBefore);
        EXPECT_EQ(content.widget()->geometry(), contentBefore);
        EXPECT_EQ(content.widget()->windowOpacity(), 1.0);
        EXPECT_TRUE(tab.widget()->isVisible()) << "the passing alpha 0 never reached the screen";
    }
    EXPECT_FALSE(platform::ScreenUpdates::areDisabled());
    EXPECT_EQ(tab.widget()->geometry(), Screens::instance().toQtRounded(Rect(130, 0, 200, 40)));
    EXPECT_EQ(content.widget()->geometry(), Screens::instance().toQtRounded(Rect(130, 40, 200, 300)));
    EXPECT_NEAR(content.widget()->windowOpacity(), 0.5, 1.0 / 255);
    EXPECT_TRUE(tab.widget()->isVisible());
    // Three origins were set, but a single move arrives, to Qt's (130, 860), as 900 - 0 - 40 =
    // 860.
    EXPECT_EQ(watcher.moves, std::vector<QPoint>{tab.widget()->pos()}) << "one move, straight to the end";
    tab.widget()->removeEventFilter(&watcher);

    // Unbalanced resumes are ignored.
    platform::ScreenUpdates::enable();
    EXPECT_FALSE(platform::ScreenUpdates::areDisabled());
}

TEST_F(WindowTest, SuspensionUntilFlushEndsFromTheEventLoop) {
    // The test runs the scheduled work itself, so the suspension cannot end before runPending().
    platform::ScopedManualScheduler s;
    Window w(Rect(0, 0, 50, 50));
    w.orderFront();
    // Has no matching enable() here; the scheduled flush ends it and applies the new frame.
    platform::ScreenUpdates::disableUntilFlush();
    w.setFrameOrigin({40, 40});
    EXPECT_EQ(w.widget()->geometry(), Screens::instance().toQtRounded(Rect(0, 0, 50, 50)));
    s->runPending();
    EXPECT_FALSE(platform::ScreenUpdates::areDisabled());
    EXPECT_EQ(w.widget()->geometry(), Screens::instance().toQtRounded(Rect(40, 40, 50, 50)));
}

TEST_F(WindowTest, WindowDestroyedWhileSuspendedIsSkipped) {
    // On the heap so that it can be destroyed inside the suspended scope.
    auto w = std::make_unique<Window>(Rect(0, 0, 50, 50));
    {
        platform::ScopedScreenUpdatesDisabled off;
        // Leaves a change waiting for the end of the suspension; the window is gone by then, and
        // applying the change must not touch it.
        w->orderFront();
        w.reset();
    }
    // Getting here without a crash is the result; there is no window left to ask.
    SUCCEED();
}

} // namespace
