// The content window: its resize handles on every edge, docked and detached,
// the handles during and after a live resize, the open-state level and
// behaviour it gives the tab window, and its snapshot.
#include "DockedTestSupport.h"

#include "docked/ContentWindow.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace docked_test;
using Handles = std::vector<ContentHandle>;

namespace {

std::string describe(const Handles& handles) {
    std::string out;
    for (const ContentHandle& h : handles)
        out += text(h.frame) + " " + std::to_string(h.autoresizingMask) + " " + std::to_string(h.moveType) + "\n";
    return out;
}

// Corners and whole edges of a 300 x 200 content view.
const ContentHandle BL{{0, 0, 10, 10}, 36, 12}, BR{{290, 0, 10, 10}, 33, 20}, TR{{290, 190, 10, 10}, 9, 18},
    TL{{0, 190, 10, 10}, 12, 10}, Bottom{{10, 0, 280, 6}, 34, 4}, Top{{10, 194, 280, 6}, 10, 2},
    Left{{0, 10, 6, 180}, 20, 8}, Right{{294, 10, 6, 180}, 17, 16};

TEST(ContentHandles, EachEdgeDockedAndDetached) {
    const Size bounds{300, 200};
    // clang-format off
    struct Case {
        const char* name;
        EdgeAnchor anchor;
        bool detached;
        Size tab;
        Handles expected;
    } const cases[] = {
        {"bottom", EdgeAnchorBottom, false, {100, 28},
         {TR, TL, {{10, 194, 90, 6}, 10, 2}, {{200, 194, 90, 6}, 10, 2}, Left, Right}},
        {"bottom detached", EdgeAnchorBottom, true, {100, 28},
         {BL, BR, TR, TL, Bottom, {{10, 194, 90, 6}, 10, 2}, {{200, 194, 90, 6}, 10, 2}, Left, Right}},
        {"top", EdgeAnchorTop, false, {100, 28}, {BL, BR, {{10, 0, 90, 6}, 34, 4}, {{200, 0, 90, 6}, 34, 4}, Left, Right}},
        {"top detached", EdgeAnchorTop, true, {100, 28},
         {BL, BR, TR, TL, {{10, 0, 90, 6}, 34, 4}, {{200, 0, 90, 6}, 34, 4}, Top, Left, Right}},
        {"right", EdgeAnchorRight, false, {26, 60},
         {BL, TL, Bottom, Top, {{0, 10, 6, 60}, 20, 8}, {{0, 130, 6, 60}, 20, 8}}},
        {"right detached", EdgeAnchorRight, true, {26, 100},
         {BL, BR, TR, TL, Bottom, Top, {{0, 10, 6, 40}, 20, 8}, {{0, 150, 6, 40}, 20, 8}, Right}},
        {"left", EdgeAnchorLeft, false, {26, 100},
         {BR, TR, Bottom, Top, {{294, 10, 6, 40}, 17, 16}, {{294, 150, 6, 40}, 17, 16}}},
        {"left detached", EdgeAnchorLeft, true, {26, 100},
         {BL, BR, TR, TL, Bottom, Top, Left, {{294, 10, 6, 40}, 17, 16}, {{294, 150, 6, 40}, 17, 16}}},
        {"bottom, tab of no width", EdgeAnchorBottom, false, {0, 28}, {TR, TL, Top, Left, Right}},
        // A tab longer than the edge: the gap is the edge less its corners,
        // and pieces of no length are left out.
        {"bottom, tab longer than the edge", EdgeAnchorBottom, false, {400, 28}, {TR, TL, Left, Right}},
        {"left, tab longer than the edge", EdgeAnchorLeft, false, {26, 190}, {BR, TR, Bottom, Top}},
        {"top, tab nearly as long", EdgeAnchorTop, false, {270, 28},
         {BL, BR, {{10, 0, 5, 6}, 34, 4}, {{285, 0, 5, 6}, 34, 4}, Left, Right}},
        {"no edge", EdgeAnchorNotFound, false, {100, 28}, {BL, BR, TR, TL, Bottom, Top, Left, Right}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Handles h = contentWindowHandles(c.anchor, c.detached, bounds, c.tab);
        EXPECT_EQ(h, c.expected) << c.name << "\n" << describe(h);
    }
}

class ContentWindowTest : public DockedTest {
protected:
    struct Open {
        std::unique_ptr<DataModel> model;
        std::unique_ptr<platform::Window> tab;
        std::unique_ptr<ContentWindow> content;
    };
    // An open item on the edge, its content window 300 x 200 attached below a
    // stand-in tab window.
    Open open(Point location, QWidget* contentView = nullptr) {
        Open o;
        o.model = modelAt(location);
        o.model->setExpanded(true);
        o.tab = std::make_unique<platform::Window>(Rect(400, 400, 300, 28));
        o.content = std::make_unique<ContentWindow>(o.model->screen(), o.model.get(),
                                                    contentView ? contentView : new QLabel(QStringLiteral("text")),
                                                    o.tab.get());
        o.content->setFrame(Rect(400, 200, 300, 200));
        o.content->setWindowController(&delegate_);
        o.tab->addChildWindow(o.content.get(), platform::WindowOrderingMode::Below);
        o.tab->orderFront();
        return o;
    }
    RecordingDelegate delegate_;
};

TEST_F(ContentWindowTest, HandlesFollowALiveResizeAndAreSplitEvenlyAgainAfterIt) {
    Open o = open({0.5, 1}); // top edge: the bottom edge is split around the tab
    o.content->setFrame(Rect(400, 200, 340, 200));
    const Handles during{{{0, 0, 10, 10}, 36, 12},  {{330, 0, 10, 10}, 33, 20}, {{10, 0, 130, 6}, 34, 4},
                         {{200, 0, 130, 6}, 34, 4}, {{0, 10, 6, 180}, 20, 8},   {{334, 10, 6, 180}, 17, 16}};
    EXPECT_EQ(o.content->handles(), during) << describe(o.content->handles());

    o.content->updateLayout();
    const Handles after{{{0, 0, 10, 10}, 36, 12},  {{330, 0, 10, 10}, 33, 20}, {{10, 0, 110, 6}, 34, 4},
                        {{220, 0, 110, 6}, 34, 4}, {{0, 10, 6, 180}, 20, 8},   {{334, 10, 6, 180}, 17, 16}};
    EXPECT_EQ(o.content->handles(), after) << describe(o.content->handles());
}

TEST_F(ContentWindowTest, ATallerBottomNoteKeepsTheTopPiecesAtTheTop) {
    Open o = open({0.5, 0});
    o.content->setFrame(Rect(400, 200, 300, 260));
    Handles top;
    for (const ContentHandle& h : o.content->handles())
        if (h.moveType == MoveTypeResizeTop) top.push_back(h);
    EXPECT_EQ(top, (Handles{{{10, 254, 90, 6}, 10, 2}, {{200, 254, 90, 6}, 10, 2}})) << describe(top);
}

// The handles take the pointer though they draw nothing: their areas (in
// the window's top-down pixels) are what the window's shape must hold.
TEST_F(ContentWindowTest, TheHandleBordersAreTheWindowsInputAreas) {
    Open o = open({0.5, 0}); // bottom edge: no handles along it
    const QRegion areas = o.content->inputAreas();
    struct Probe {
        const char* name;
        QPoint at; // top-down, in the 300 x 200 window
        bool inside;
    };
    // clang-format off
    const Probe probes[] = {
        {"left border", {2, 100}, true},     {"right border", {297, 100}, true},
        {"top border", {60, 2}, true},       {"top-left corner", {3, 3}, true},
        {"the content", {150, 100}, false},  {"the docked bottom border", {150, 197}, false},
        {"the tab's gap in the top border", {150, 2}, false},
    };
    // clang-format on
    for (const Probe& p : probes) EXPECT_EQ(areas.contains(p.at), p.inside) << p.name;
}

TEST_F(ContentWindowTest, HandlesReportToTheControllerAndMoveTheTabWindow) {
    Open o = open({0.5, 0});
    for (MovableView* view : o.content->movableViews()) {
        EXPECT_EQ(view->delegate(), &delegate_);
        EXPECT_EQ(view->movingWindow(), o.tab.get());
    }
    // Rebuilding forgets the old handles: they report nothing more.
    const std::vector<MovableView*> old = o.content->movableViews();
    o.content->updateLayout();
    for (MovableView* view : old) EXPECT_EQ(view->delegate(), nullptr);
}

TEST_F(ContentWindowTest, AttachingGivesTheTabWindowTheOpenLevelAndBehaviour) {
    struct Case {
        bool floatOnTop, missionControl, allSpaces;
        Point location;
        long level;
        unsigned long behavior;
    } const cases[] = {
        {false, false, false, {0.5, 0}, 0, 8},
        {false, true, true, {0.5, 0}, 0, 5},
        {true, false, true, {0.5, 1}, 26, 9},
        {true, true, false, {0, 0.5}, 26, 4},
    };
    for (const Case& c : cases) {
        settings::store().setBool(c.floatOnTop, QLatin1String(Settings::KXFloatOnTop));
        settings::store().setBool(c.missionControl, QLatin1String(Settings::KXShowInMissionControl));
        settings::store().setBool(c.allSpaces, QLatin1String(Settings::KXCanJoinAllSpaces));
        Open o = open(c.location);
        EXPECT_EQ(o.tab->level(), c.level) << text(c.location);
        EXPECT_EQ(o.tab->collectionBehavior(), c.behavior) << text(c.location);
        // The content window's own values are left alone.
        EXPECT_EQ(o.content->level(), 0);
        EXPECT_EQ(o.content->collectionBehavior(), 0u);
    }
}

TEST_F(ContentWindowTest, TheSnapshotHasTheContentViewsSizeInPoints) {
    Open o = open({0.5, 0});
    o.content->setFrame(Rect(400, 200, 312, 212));
    const QImage image = o.content->imageWithSubviews();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(300, 200));
    o.content->setFrame(Rect(-900, 600, 312, 212)); // onto the second screen, scale 2
    EXPECT_EQ(o.content->imageWithSubviews().deviceIndependentSize(), QSizeF(300, 200));
}

} // namespace
