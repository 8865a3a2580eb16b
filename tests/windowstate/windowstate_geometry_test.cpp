// Edge geometry: the edge of a location, the docking frame of each screen with
// the hidden-dock and top-panel corrections, every tab origin of every edge on
// both screens, the placement of a point on an edge, and the screen queries.
//
// Screens (bottom-left points): primary (0, 0, 1440, 900), visible
// (0, 70, 1440, 808); second (-1280, 176, 1280, 1024), visible
// (-1280, 176, 1280, 1000). The model's window is 310 x 410 (content
// 300 x 400); the tab is 28 thick on the bottom and top and 26 on the sides,
// with descenders 4 (bottom), 6 (top), 8 (left) and 10 (right).
#include "fixtures/windowstate/WindowStateFixtures.h"

#include "settings/Settings.h"
#include "windowstate/RimletExtension.h"
#include "platform/UserDefaults.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace windowstate_fixtures;
using platform::EdgeInsets;

namespace {

std::string text(Point p) { return platform::stringFromPoint(p).toStdString(); }
std::string text(const Rect& r) { return platform::stringFromRect(r).toStdString(); }

class WindowStateGeometry : public WindowStateTest {
protected:
    // This is the pair of settings for which the docking frame is the whole screen frame, (0, 0,
    // 1440, 900) on the primary screen, instead of the visible one.
    void floatOverMenuBar() {
        settings::store().setBool(true, Settings::KXFloatOnTop);
        settings::store().setBool(false, Settings::KXEdgeBelowMenuBar);
    }
};

// ---------------------------------------------------------------- edge of a location

TEST_F(WindowStateGeometry, TheLocationNamesTheEdge) {
    // At a corner x decides before y, so {0, 1} is left and {1, 1} is right. The match is exact,
    // as {0.001, 0.999} lies on no edge, and -0.0 counts as 0 because the two compare equal.
    struct Case {
        Point location;
        EdgeAnchor anchor;
    } const cases[] = {
        {{0, 0}, EdgeAnchorLeft},         {{1, 0}, EdgeAnchorRight},
        {{0.5, 0}, EdgeAnchorBottom},     {{0.5, 1}, EdgeAnchorTop},
        {{0, 1}, EdgeAnchorLeft},         {{1, 1}, EdgeAnchorRight},
        {{0.5, 0.5}, EdgeAnchorNotFound}, {{0.001, 0.999}, EdgeAnchorNotFound},
        {{-0.0, 0.3}, EdgeAnchorLeft},
    };
    for (const Case& c : cases) {
        DataModel m;
        m.setLocation(c.location);
        EXPECT_EQ(m.anchor(), c.anchor) << text(c.location);
    }
}

TEST_F(WindowStateGeometry, TheScreenIndexFallsBackToTheFirstScreen) {
    // With two screens, 2 is the first index past the end. The largest quint64 would turn into -1
    // if it were narrowed to a signed index.
    struct Case {
        quint64 index;
        const char* name;
    } const cases[] = {{0, "primary"},
                       {1, "second"},
                       {2, "primary"},
                       {3, "primary"},
                       {std::numeric_limits<quint64>::max(), "primary"}};
    for (const Case& c : cases) {
        DataModel m;
        m.setScreenIndex(c.index);
        ASSERT_TRUE(m.screen().has_value());
        EXPECT_EQ(m.screen()->name, c.name) << c.index;
    }
    // An empty list has no first screen to fall back to, so the answer is empty and callers must
    // test it.
    useScreens({});
    EXPECT_FALSE(DataModel().screen().has_value());
}

// ---------------------------------------------------------------- docking frame

TEST_F(WindowStateGeometry, DockingFrameFollowsTheFloatingSettings) {
    // The whole frame needs the first setting on and the second off. An unset second setting
    // counts as off, and numbers count by being zero or not: qint64(2) is on, qint64(0) is off.
    struct Case {
        QVariant floatOnTop; // invalid: not set
        QVariant belowMenuBar;
        Rect primary, second;
    } const cases[] = {
        {QVariant(), QVariant(), Rect(0, 70, 1440, 808), Rect(-1280, 176, 1280, 1000)},
        {false, false, Rect(0, 70, 1440, 808), Rect(-1280, 176, 1280, 1000)},
        {false, true, Rect(0, 70, 1440, 808), Rect(-1280, 176, 1280, 1000)},
        {qint64(0), true, Rect(0, 70, 1440, 808), Rect(-1280, 176, 1280, 1000)},
        {true, false, Rect(0, 0, 1440, 900), Rect(-1280, 176, 1280, 1024)},
        {true, QVariant(), Rect(0, 0, 1440, 900), Rect(-1280, 176, 1280, 1024)},
        {qint64(2), false, Rect(0, 0, 1440, 900), Rect(-1280, 176, 1280, 1024)},
        {true, true, Rect(0, 70, 1440, 808), Rect(-1280, 176, 1280, 1000)},
    };
    for (const Case& c : cases) {
        // Both settings are written on each pass, the invalid value included, so nothing is
        // carried over from the row before.
        settings::store().setObject(c.floatOnTop, Settings::KXFloatOnTop);
        settings::store().setObject(c.belowMenuBar, Settings::KXEdgeBelowMenuBar);
        EXPECT_EQ(RimletExtension::edgyFrame(primaryScreen()), c.primary)
            << c.floatOnTop.toString().toStdString() << "/" << c.belowMenuBar.toString().toStdString();
        EXPECT_EQ(RimletExtension::edgyFrame(secondScreen()), c.second)
            << c.floatOnTop.toString().toStdString() << "/" << c.belowMenuBar.toString().toStdString();
    }
}

TEST_F(WindowStateGeometry, DockingFrameGivesBackTheStripOfAHiddenDock) {
    // A gap of exactly 4 points is given back. From (0, 4, 1440, 874) the bottom moves to 0 and
    // the height grows to 874 + 4 = 878, so the top stays at 878. On the second screen the gap is
    // 180 - 176 = 4, measured from the frame's bottom and not from 0.
    struct Case {
        ScreenInfo screen;
        Rect expected;
    } const cases[] = {
        // Hidden at the bottom, left or right of the primary screen.
        {primaryScreen(Rect(0, 4, 1440, 874)), Rect(0, 0, 1440, 878)},
        {primaryScreen(Rect(4, 0, 1436, 878)), Rect(0, 0, 1440, 878)},
        {primaryScreen(Rect(0, 0, 1436, 878)), Rect(0, 0, 1440, 878)},
        // A dock that is shown, or a strip of another width, stays.
        {primaryScreen(Rect(0, 70, 1440, 808)), Rect(0, 70, 1440, 808)},
        {primaryScreen(Rect(0, 5, 1440, 873)), Rect(0, 5, 1440, 873)},
        {primaryScreen(Rect(60, 0, 1380, 878)), Rect(60, 0, 1380, 878)},
        // Screens away from the origin are measured against their own frame.
        {secondScreen(Rect(-1280, 180, 1280, 996)), Rect(-1280, 176, 1280, 1000)},
        {secondScreen(Rect(-1276, 176, 1276, 1000)), Rect(-1280, 176, 1280, 1000)},
        {secondScreen(Rect(-1280, 176, 1276, 1000)), Rect(-1280, 176, 1280, 1000)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RimletExtension::edgyFrame(c.screen), c.expected) << text(c.screen.visibleFrame);
}

TEST_F(WindowStateGeometry, DockIsHiddenWhenTheFirstScreenIsUsableToItsBottomAndSides) {
    // Gaps of up to 4 points at the bottom, left and right count as hidden; 5 at the bottom or 60
    // at a side means the dock is shown. The top gap plays no part: heights ending at 878 and at
    // 900 both give true.
    struct Case {
        Rect visible;
        bool hidden;
    } const cases[] = {
        {Rect(0, 70, 1440, 808), false}, {Rect(0, 4, 1440, 874), true}, {Rect(0, 0, 1440, 878), true},
        {Rect(4, 0, 1436, 878), true},   {Rect(0, 0, 1436, 878), true}, {Rect(60, 0, 1380, 878), false},
        {Rect(0, 0, 1380, 878), false},  {Rect(0, 0, 1440, 900), true}, {Rect(0, 5, 1440, 873), false},
    };
    for (const Case& c : cases) {
        // Only the first screen counts.
        useScreens({primaryScreen(c.visible), secondScreen(Rect(-1200, 176, 1200, 1000))});
        EXPECT_EQ(RimletExtension::dockIsHidden(), c.hidden) << text(c.visible);
    }
    useScreens({});
    EXPECT_FALSE(RimletExtension::dockIsHidden());
}

TEST_F(WindowStateGeometry, MainScreenIsTheFirstOfTheList) {
    EXPECT_TRUE(RimletExtension::isMainScreen(primaryScreen()));
    EXPECT_FALSE(RimletExtension::isMainScreen(secondScreen()));
    // With the order reversed the second screen becomes the main one, so the place in the list
    // decides and not the origin (0, 0).
    useScreens({secondScreen(), primaryScreen()});
    EXPECT_TRUE(RimletExtension::isMainScreen(secondScreen()));
}

TEST_F(WindowStateGeometry, MouseScreenAcceptsOnePointAroundEachFrame) {
    // The second frame spans x from -1280 to 0 and y from 176 to 1200. A mouse at x = -1281 or y =
    // 175 is one point outside and still belongs to it; x = -1282 and y = 1202 do not. Since the
    // first screen is also the fallback, the rows naming "second" are the ones that prove the
    // tolerance.
    struct Case {
        Point mouse;
        const char* name;
    } const cases[] = {
        {{720, 450}, "primary"},   {{-600, 700}, "second"},   {{-1280, 500}, "second"}, {{-1281, 500}, "second"},
        {{-600, 1200}, "second"},  {{-600, 175}, "second"},   {{1440, 450}, "primary"}, {{-1282, 500}, "primary"},
        {{-600, 1202}, "primary"}, {{5000, 5000}, "primary"},
    };
    for (const Case& c : cases) {
        setMouse(c.mouse);
        const std::optional<ScreenInfo> s = RimletExtension::mouseScreen();
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->name, c.name) << text(c.mouse);
    }
    useScreens({});
    EXPECT_FALSE(RimletExtension::mouseScreen().has_value());
}

TEST_F(WindowStateGeometry, MaximumScaleFactorIsAtLeastOne) {
    EXPECT_EQ(RimletExtension::maximumScaleFactor(), 2.0);
    ScreenInfo small = primaryScreen();
    small.scaleFactor = 0.5;
    // A factor of 0.5 is raised to 1.0, the same answer an empty list gives, so callers can divide
    // by the result.
    useScreens({small});
    EXPECT_EQ(RimletExtension::maximumScaleFactor(), 1.0);
    useScreens({});
    EXPECT_EQ(RimletExtension::maximumScaleFactor(), 1.0);
}

// ---------------------------------------------------------------- tab origins

struct OriginCase {
    Point location;
    quint64 screen;
    Point collapsed;
    Point expanded;
    bool adjusted;
};

TEST_F(WindowStateGeometry, TabOriginsOfEveryEdgeOnBothScreens) {
    // At {0.5, 0} the point is x = 720; minus half the content width, 150, that is 570, and y is
    // 70 - 4 = 66 for the descender. Opening adds the content height: 66 + 400 = 466. At the top y
    // is 878 - 28 + 6 = 856 and opening subtracts, giving 456. On the right x is 1440 - 26 + 10 =
    // 1424, and opening subtracts the width 300.
    const OriginCase cases[] = {
        // Primary screen, docking frame (0, 70, 1440, 808).
        {{0.5, 0}, 0, {570, 66}, {570, 466}, false},
        {{0.5, 1}, 0, {570, 856}, {570, 456}, false},
        {{0, 0.5}, 0, {-8, 274}, {292, 274}, false},
        {{1, 0.5}, 0, {1424, 274}, {1124, 274}, false},
        // Near the ends: the content keeps 10 points from them.
        {{0.05, 0}, 0, {-78, 66}, {10, 466}, true},
        {{0.99, 0}, 0, {1276, 66}, {1130, 466}, true},
        {{0.05, 1}, 0, {-78, 856}, {10, 456}, true},
        {{0, 0.99}, 0, {-8, 670}, {292, 468}, true},
        {{1, 0.01}, 0, {1424, -122}, {1124, 80}, true},
        // Second screen, docking frame (-1280, 176, 1280, 1000).
        {{0.25, 0}, 1, {-1110, 172}, {-1110, 572}, false},
        {{0.5, 1}, 1, {-790, 1154}, {-790, 754}, false},
        {{0, 0.5}, 1, {-1288, 476}, {-988, 476}, false},
        {{1, 0.5}, 1, {-16, 476}, {-316, 476}, false},
        {{0.999, 0}, 1, {-151, 172}, {-310, 572}, true},
        // On no edge: the bare point on the screen, and no open place.
        {{0.5, 0.5}, 0, {720, 474}, {0, 0}, false},
    };
    // The limits for open tabs come from the docking frame: {0.99, 0} would start at 1276, but
    // 1440 - 10 - 300 = 1130 is the furthest right. Collapsed tabs are not limited and may reach
    // past the frame, as -78 shows.
    for (const OriginCase& c : cases) {
        auto m = modelAt(c.location, {310, 410}, c.screen);
        // The flag starts as the opposite of the expected one, so the check passes only if the
        // origin queries below write it, true as well as false. Keep its check after them.
        m->setExpandedHeaderOriginAdjusted(!c.adjusted);
        EXPECT_EQ(m->headerOriginWhenCollapsed(), c.collapsed) << text(c.location) << " screen " << c.screen;
        // A model that is neither expanded nor detached stands at its collapsed origin.
        EXPECT_EQ(m->headerOrigin(), c.collapsed) << text(c.location);
        EXPECT_EQ(m->expandedHeaderOrigin(), c.expanded) << text(c.location) << " screen " << c.screen;
        EXPECT_EQ(m->expandedHeaderOriginAdjusted(), c.adjusted) << text(c.location) << " screen " << c.screen;
    }
}

TEST_F(WindowStateGeometry, CollapsedOriginsAreRoundedHalvesAwayFromZero) {
    // P.x = 0.2 * 1440 = 288; 288 - 150.5 = 137.5 (content 301 wide).
    auto m = modelAt({0.2, 0}, {311, 410});
    EXPECT_EQ(m->headerOriginWhenCollapsed(), (Point{138, 66}));
    // Second screen: P.x = -1280 + 0.3 * 1280 = -896; -896 - 150.5 = -1046.5.
    m = modelAt({0.3, 0}, {311, 410}, 1);
    // Rounding away from zero takes -1046.5 to -1047; floor(x + 0.5) would give -1046 and shift
    // tabs on screens left of the origin by a point.
    EXPECT_EQ(m->headerOriginWhenCollapsed(), (Point{-1047, 172}));
}

TEST_F(WindowStateGeometry, OpenTabsOnAWholeScreenFrameLeaveTheTopPanelFree) {
    floatOverMenuBar();
    // Primary: top panel 22. A left note near the top opens 32 points below the top.
    auto m = modelAt({0, 0.99});
    // The collapsed tab uses the full frame height: 0.99 * 900 = 891, minus half the content
    // height, 200, is 691. It gives no room to the top panel.
    EXPECT_EQ(m->headerOriginWhenCollapsed(), (Point{-8, 691}));
    Point open = m->expandedHeaderOrigin();
    EXPECT_EQ(open, (Point{292, 468}));
    // The 32 points are the panel's 22 and the usual margin of 10, so the highest open origin is
    // 900 - 32 - 400 = 468.
    EXPECT_EQ(open.y + m->contentSize().height, 900 - 32);
    EXPECT_TRUE(m->expandedHeaderOriginAdjusted());
    // The bottom bound is the frame's own.
    m = modelAt({1, 0.01});
    // Unlimited, y would be 9 - 200 = -191. The frame now starts at 0 instead of 70, so the margin
    // alone gives 10, where the visible frame gave 80.
    EXPECT_EQ(m->expandedHeaderOrigin(), (Point{1124, 10}));
    // Second screen: its own top panel of 24 stays free too.
    m = modelAt({0, 0.99}, {310, 410}, 1);
    open = m->expandedHeaderOrigin();
    // The frame ends at 176 + 1024 = 1200, so the highest origin is 1200 - 24 - 10 - 400 = 766.
    EXPECT_EQ(open, (Point{-988, 766}));
    EXPECT_EQ(open.y + m->contentSize().height, 1200 - 34);
    // A screen without a top panel gives nothing up.
    useScreens({primaryScreen(Rect(0, 0, 1440, 900))});
    m = modelAt({0, 0.99});
    // With the visible frame equal to the whole frame just the margin is left: 900 - 10 - 400 =
    // 490.
    EXPECT_EQ(m->expandedHeaderOrigin(), (Point{292, 490}));
}

struct FloatingCase {
    Point location;
    Point headerPosition;
    Point floating;
    Point shrinking;
};

TEST_F(WindowStateGeometry, FloatingAndShrinkingOriginsOfEveryEdge) {
    // The header position is the middle of the tab. At the bottom x is 500 - 150 = 350 and y is
    // 300 - 14 - 4 = 282, half the thickness and the descender. On the left x is 500 - 13 - 8 =
    // 479 and y is 300 - 200 = 100. The shrinking origin is limited along the edge only: {100,
    // 100} at the bottom gives x = 10 instead of -50, while y stays 82.
    const FloatingCase cases[] = {
        {{0.5, 0}, {500, 300}, {350, 282}, {350, 282}},
        {{0.5, 1}, {500, 300}, {350, 292}, {350, 292}},
        {{0, 0.5}, {500, 300}, {479, 100}, {479, 100}},
        {{1, 0.5}, {500, 300}, {497, 100}, {497, 100}},
        // Rounding of the floating origin; the shrinking one is not rounded.
        {{0.5, 0}, {500.5, 300.25}, {351, 282}, {350.5, 282.25}},
        {{1, 0.5}, {500.5, 300.25}, {498, 100}, {497.5, 100.25}},
        {{0.5, 0}, {-500.5, 300}, {-651, 282}, {10, 282}},
        // Near the ends the shrinking tab keeps the content on the frame.
        {{0.5, 0}, {100, 100}, {-50, 82}, {10, 82}},
        {{0, 0.5}, {100, 100}, {79, -100}, {79, 80}},
        {{0.5, 1}, {1400, 300}, {1250, 292}, {1130, 292}},
        {{1, 0.5}, {100, 850}, {97, 650}, {97, 468}},
    };
    for (const FloatingCase& c : cases) {
        auto m = modelAt(c.location);
        m->setHeaderPosition(c.headerPosition);
        EXPECT_EQ(m->floatingHeaderOriginFromHeaderPosition(), c.floating)
            << text(c.location) << text(c.headerPosition);
        EXPECT_EQ(m->expandedHeaderOriginForShrinking(), c.shrinking) << text(c.location) << text(c.headerPosition);
        // Open or detached, the tab stands at its floating origin.
        m->setExpanded(true);
        EXPECT_EQ(m->headerOrigin(), c.floating);
        // Expanded is switched off before detached is switched on, so each state has to lead to
        // the floating origin by itself.
        m->setExpanded(false);
        m->setDetached(true);
        EXPECT_EQ(m->headerOrigin(), c.floating);
    }
}

TEST_F(WindowStateGeometry, CentreFromOriginUndoesTheFloatingOrigin) {
    for (const Point location : {Point{0.5, 0}, Point{0.5, 1}, Point{0, 0.5}, Point{1, 0.5}}) {
        auto m = modelAt(location);
        // The trip back is exact because these points are whole and so are the offsets, such as
        // half the 300 wide content; a content width of 301 would lose half a point to rounding.
        for (const Point hp : {Point{500, 300}, Point{-640, 1000}, Point{0, 0}}) {
            m->setHeaderPosition(hp);
            EXPECT_EQ(m->headerPositionFromHeaderOrigin(m->floatingHeaderOriginFromHeaderPosition()), hp)
                << text(location) << text(hp);
        }
    }
    // Not rounded.
    auto m = modelAt({0.5, 0});
    // The inverse adds what the floating origin takes off: 0.25 + 150 = 150.25 and 0.5 + 14 + 4 =
    // 18.5.
    EXPECT_EQ(m->headerPositionFromHeaderOrigin({0.25, 0.5}), (Point{150.25, 18.5}));
}

TEST_F(WindowStateGeometry, AnimationWindowMarginsOfEveryEdge) {
    // 33 is the window's inset of 5 plus the tab's 28, and 31 is 5 plus 26. Bottom and top swap
    // the first and third insets, left and right the second and fourth. Off the edges the tab
    // height is 0, so the right-hand row is repeated with 5 in place of 31.
    struct Case {
        Point location;
        EdgeInsets insets;
    } const cases[] = {
        {{0.5, 0}, {33, 25, 75, 25}}, {{0.5, 1}, {75, 25, 33, 25}},  {{0, 0.5}, {25, 75, 25, 31}},
        {{1, 0.5}, {25, 31, 25, 75}}, {{0.5, 0.5}, {25, 5, 25, 75}},
    };
    for (const Case& c : cases) {
        auto m = modelAt(c.location);
        EXPECT_EQ(m->windowContentInsetForAnimationWindow(), c.insets) << text(c.location);
    }
    auto m = modelAt({0.5, 0});
    EXPECT_EQ(m->windowContentInset(), (EdgeInsets{5, 5, 5, 5}));
    EXPECT_EQ(m->contentSize(), (Size{300, 400}));
    EXPECT_EQ(m->headerHeight(), 28);
    EXPECT_EQ(modelAt({1, 0.5})->headerHeight(), 26);
    EXPECT_EQ(modelAt({0.5, 0.5})->headerHeight(), 0);
}

// ---------------------------------------------------------------- placing a point

TEST_F(WindowStateGeometry, APointIsPlacedOnThePreferredEdge) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fraction is taken along the edge inside the docking frame: (272 - 70) / 808 = 0.25 on a
    // side, (-960 + 1280) / 1280 = 0.25 on the second screen. It is kept within 0.001 and 0.999,
    // clear of the corners, where the edge would be read as left or right. NaN gives 0.001, and an
    // anchor outside the four edges means left.
    struct Case {
        Point point;
        int screen; // -1: no screen
        // Kept as a plain number so that rows can carry values such as 4 and -1 that name no edge.
        qint64 anchor;
        Point location;
        quint64 screenIndex;
    } const cases[] = {
        {{360, 300}, 0, 0, {0.25, 0}, 0},  {{360, 300}, 0, 1, {0.25, 1}, 0},
        {{500, 272}, 0, 2, {0, 0.25}, 0},  {{500, 272}, 0, 3, {1, 0.25}, 0},
        {{-50, 300}, 0, 0, {0.001, 0}, 0}, {{700, 2000}, 0, 3, {1, 0.999}, 0},
        {{720, 474}, 0, 4, {0, 0.5}, 0},   {{720, 474}, 0, EdgeAnchorNotFound, {0, 0.5}, 0},
        {{720, 474}, 0, -1, {0, 0.5}, 0},  {{nan, 300}, 0, 0, {0.001, 0}, 0},
        {{300, nan}, 0, 3, {1, 0.001}, 0}, {{-960, 500}, 1, 1, {0.25, 1}, 1},
        {{-960, 426}, 1, 3, {1, 0.25}, 1},
    };
    const QVector<ScreenInfo> screens{primaryScreen(), secondScreen()};
    for (const Case& c : cases) {
        DataModel m;
        // No row expects 7, so the placement has to write the index itself.
        m.setScreenIndex(7);
        m.setNearestLocationTo(c.point, screens[c.screen], static_cast<EdgeAnchor>(c.anchor));
        EXPECT_EQ(m.location(), c.location) << text(c.point) << " anchor " << c.anchor;
        EXPECT_EQ(m.screenIndex(), c.screenIndex) << text(c.point);
    }
}

TEST_F(WindowStateGeometry, APlacementOnAScreenOutsideTheListOrOnNoneTakesIndexZero) {
    DataModel m;
    m.setScreenIndex(1);
    ScreenInfo stranger = secondScreen();
    // The name is all that differs from a listed screen. The fraction still comes from the frame
    // passed in, (-960 + 1280) / 1280 = 0.25, while the index falls back to 0.
    stranger.name = "gone";
    m.setNearestLocationTo({-960, 500}, stranger, EdgeAnchorBottom);
    EXPECT_EQ(m.location(), (Point{0.25, 0}));
    EXPECT_EQ(m.screenIndex(), 0u);

    m.setScreenIndex(1);
    m.setNearestLocationTo({100, 100}, std::nullopt, EdgeAnchorLeft);
    EXPECT_EQ(m.location().x, 0);
    // Without a screen there is no frame to measure against, so the test asks just for the chosen
    // edge and a fraction within the usual limits.
    EXPECT_GE(m.location().y, 0.001);
    EXPECT_LE(m.location().y, 0.999);
    EXPECT_EQ(m.screenIndex(), 0u);
}

// A tab that must not cover others (a note arriving without a place of its
// own, or on the very place of a shown tab) moves along its edge to the
// nearest free place, and to the next screen when its edge is full. The tab
// pictures are 100 points long on every edge; tabs may touch.
TEST_F(WindowStateGeometry, ATabMovesAlongItsEdgeToTheNearestPlaceNoOtherTabCovers) {
    struct Other {
        Point location;
        quint64 screen = 0;
        bool detached = false;
    };
    std::vector<Other> full;
    // The centres run from 50 to 1450 in steps of 100, so the tabs touch and cover 0 to 1500, more
    // than the edge's 1440. No gap is left for another tab.
    for (int k = 0; k < 15; ++k) full.push_back({{(50 + 100.0 * k) / 1440, 0}});
    // Two tabs are clear of each other when their centres are 100 points apart. From 720 the free
    // centres beside a tab at 720 are 620 and 820, equally far, and the lower one wins. With 620
    // taken as well, 520 would be 200 away, so 820 is nearer. On the side edge 474 - 100 = 374
    // becomes (374 - 70) / 808.
    struct Case {
        const char* name;
        Point location;
        std::vector<Other> others;
        bool moved;
        Point placed;
        quint64 screen;
    } const cases[] = {
        {"on another tab: the nearer side, the left one on a tie", {0.5, 0}, {{{0.5, 0}}}, true, {620.0 / 1440, 0}, 0},
        {"both sides near it taken", {0.5, 0}, {{{0.5, 0}}, {{620.0 / 1440, 0}}}, true, {820.0 / 1440, 0}, 0},
        {"half covered", {0.5, 0}, {{{760.0 / 1440, 0}}}, true, {660.0 / 1440, 0}, 0},
        {"free already", {0.5, 0}, {{{0.1, 0}}, {{(720.0 + 100) / 1440, 0}}}, false, {0.5, 0}, 0},
        {"others on another edge, screen, or detached",
         {0.5, 0},
         {{{0.5, 1}}, {{0.5, 0}, 1}, {{0.5, 0}, 0, true}},
         false,
         {0.5, 0},
         0},
        {"a side edge", {0, 0.5}, {{{0, 0.5}}}, true, {0, 304.0 / 808}, 0},
        {"a full edge: the next screen, the same fraction", {0.5, 0}, full, true, {0.5, 0}, 1},
    };
    for (const Case& c : cases) {
        // The list holds bare pointers, so this vector must outlive the call. The models are on
        // the heap and stay where they are when the vector grows.
        std::vector<std::unique_ptr<DataModel>> owned;
        QList<const DataModel*> shown;
        for (const Other& o : c.others) {
            owned.push_back(modelAt(o.location, {310, 410}, o.screen));
            owned.back()->setDetached(o.detached);
            shown.append(owned.back().get());
        }
        auto m = modelAt(c.location);
        shown.append(m.get()); // itself among the shown tabs does not count
        EXPECT_EQ(m->moveToFreePlace(shown), c.moved) << c.name;
        // Fractions such as 620 / 1440 have no exact binary form, so a few units in the last place
        // are allowed.
        EXPECT_DOUBLE_EQ(m->location().x, c.placed.x) << c.name;
        EXPECT_DOUBLE_EQ(m->location().y, c.placed.y) << c.name;
        EXPECT_EQ(m->screenIndex(), c.screen) << c.name;
    }
}

} // namespace
