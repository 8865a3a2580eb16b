// More of the fold in motion: the level of a dragged tab, moving a closed tab
// along its edge, opening an item that is already open, closing a partly
// open item, the elastic snap after a sticky drag, a release during an
// animation, drags of files over a tab and resizing from the side of the tab.
#include "docked/MotionTestSupport.h"

#include "docked/AnimationWindow.h"
#include "docked/KXWindowController.h"
#include "notes/KXDocument.h"
#include "fixtures/notes/NoteServiceFakes.h"
#include "platform/ApplicationState.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace docked_test;

namespace {

class DragAndSpringTest : public MotionTest {};

// ---------------------------------------------------------------- dragging

// A drag step brings the tab window to the front of its own level; only an
// edge change lifts it above the menu bar (27). After the release the tab is
// back at the level of its edge: with "float on top" and "below the menu
// bar", 26 on the top edge and 18 on the others.
TEST_F(DragAndSpringTest, ADragStepKeepsTheTabWindowsLevel) {
    settings::store().setInteger(1, QLatin1String(Settings::KXFloatOnTop));
    settings::store().setBool(true, QLatin1String(Settings::KXEdgeBelowMenuBar));
    struct Case {
        const char* name;
        Point location;
        bool open;
        Point by;
        long during, after;
    } const cases[] = {
        {"closed, along the edge", {0.5, 0}, false, {120, 0}, 18, 18},
        {"open, pulled up a little", {0.5, 0}, true, {0, 30}, 18, 18},
        {"open, floated free", {0.5, 0}, true, {0, 120}, 18, 18},
        {"open on the top edge, pulled down a little", {0.5, 1}, true, {0, -30}, 26, 26},
        {"open, moved onto the left edge", {0.5, 0}, true, {-700, 100}, 27, 18},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NoteController* c = make(k.location, k.open);
        MovableView* tab = pressAndDrag(k.by);
        EXPECT_EQ(c->headerWindow()->level(), k.during);
        clock().advance(0.1);
        setMouse({tabCentre().x + 10, tabCentre().y});
        drag(tab);
        EXPECT_EQ(c->headerWindow()->level(), k.during);
        release(tab);
        clock().advance(0.6);
        finishAnimation();
        EXPECT_EQ(c->headerWindow()->level(), k.after);
    }
}

TEST_F(DragAndSpringTest, AClosedTabDraggedSidewaysMovesAlongItsEdgeOnly) {
    struct Case {
        Point by;
    } const cases[] = {{{300, 0}}, {{-300, 40}}, {{300, -30}}};
    for (const Case& k : cases) {
        NoteController* c = make({0.5, 0});
        model()->setDirty(false);
        const Point before = c->headerWindow()->frame().origin;
        MovableView* tab = pressAndDrag(k.by);
        EXPECT_DOUBLE_EQ(c->headerWindow()->frame().origin.x, before.x + k.by.x);
        EXPECT_EQ(c->headerWindow()->frame().origin.y, before.y);
        EXPECT_TRUE(model()->isDirty());
        EXPECT_FALSE(model()->isExpanded());
        release(tab);
        finishAnimation();
        EXPECT_FALSE(model()->isExpanded());
        EXPECT_EQ(c->headerWindow()->frame().origin.y, before.y);
    }
}

// The end of a drag, flick or resize saves the new place at once, whether or
// not the program is active: resigning may come late or never (pressing a
// tab makes the program active on X11), and a kill meanwhile would lose it.
TEST_F(DragAndSpringTest, TheEndOfAMoveOrResizeSavesActiveOrNot) {
    struct Case {
        const char* name;
        bool active;
        qint64 moveType; // MoveTypeMove: drag the tab
        Point by;
        double seconds;
        int saves;
    } const cases[] = {
        {"drag along the edge, inactive", false, MoveTypeMove, {300, 0}, 0.25, 1},
        {"drag along the edge, active", true, MoveTypeMove, {300, 0}, 0.25, 1},
        {"flick open, inactive", false, MoveTypeMove, {0, 25.125}, 0.125, 1},
        {"resize, inactive", false, MoveTypeResizeTop, {0, 40}, 0.25, 1},
        {"resize, active", true, MoveTypeResizeTop, {0, 40}, 0.25, 1},
        {"flick open, active", true, MoveTypeMove, {0, 25.125}, 0.125, 1},
    };
    platform::ScopedFake<platform::ApplicationState, note_fakes::SetApplicationState> application;
    for (const Case& k : cases) {
        application->active = k.active;
        const bool resize = k.moveType != MoveTypeMove;
        NoteController* c = make({0.5, 0}, resize);
        model()->setDirty(false);
        saves_ = 0;
        MovableView handle;
        MovableView* view = &handle;
        if (resize) {
            handle.setMoveType(k.moveType);
            handle.setDelegate(c);
            const Point start{700, 300};
            setMouse(start);
            press(&handle);
            clock().advance(k.seconds);
            setMouse({start.x + k.by.x, start.y + k.by.y});
            drag(&handle);
        } else {
            view = pressAndDrag(k.by, k.seconds);
        }
        release(view);
        EXPECT_EQ(saves_, k.saves) << k.name;
        finishAnimation();
        EXPECT_EQ(saves_, k.saves) << k.name;
        handle.setDelegate(nullptr);
    }
}

// A free note comes back open where it floated at the next start, so closing
// it must reach its record at once, as a move does (a kill before the next
// resigning would otherwise bring it back floating).
TEST_F(DragAndSpringTest, AFreeNoteClosedIsStoredDocked) {
    enum Close { Command, ClickOnTab, FlickIntoEdge };
    // clang-format off
    struct Case {
        const char* name;
        Close close;
        bool active;
    } const cases[] = {
        {"close command, inactive", Command, false},   {"click on the tab, inactive", ClickOnTab, false},
        {"flick into the edge, inactive", FlickIntoEdge, false}, {"close command, active", Command, true},
        {"click on the tab, active", ClickOnTab, true}, {"flick into the edge, active", FlickIntoEdge, true},
    };
    // clang-format on
    bool storedDetached = true;
    platform::ScopedFake<DocumentSaver, note_fakes::SavingDocuments> saver([&](KXDocument* d) {
        ++saves_;
        storedDetached = d->model()->isDetached();
        d->model()->setDirty(false);
    });
    platform::ScopedFake<platform::ApplicationState, note_fakes::SetApplicationState> application(false);
    for (const Case& k : cases) {
        application->active = k.active;
        NoteController* c = make({0.5, 0}, true);
        // Floated free and stored so.
        const Point open = model()->expandedHeaderOrigin();
        c->windowShouldMoveToPoint({open.x, open.y + 300}, model()->screen());
        model()->setHeaderPosition(model()->headerPositionFromHeaderOrigin({open.x, open.y + 300}));
        model()->setDetached(true);
        model()->setDirty(false);
        storedDetached = true;
        switch (k.close) {
        case Command: c->collapse(nullptr); break;
        case ClickOnTab: release(pressAndDrag({0, 0}, 0.25)); break;
        case FlickIntoEdge: release(pressAndDrag({0, -30}, 0.05)); break;
        }
        clock().advance(1.0);
        finishAnimation();
        ASSERT_FALSE(model()->isExpanded()) << k.name;
        ASSERT_FALSE(model()->isDetached()) << k.name;
        EXPECT_FALSE(storedDetached) << k.name;
    }
}

// A tab pulled open and pushed back: released with less than 20 points
// showing it closes, otherwise it springs fully open.
TEST_F(DragAndSpringTest, APulledTabClosesWhenReleasedWithLessThanTwentyPointsShowing) {
    struct Case {
        double above; // the pointer above the closed tab's origin at the release
        bool opens;
    } const cases[] = {{26, false}, {29, false}, {31, true}, {60, true}};
    for (const Case& k : cases) {
        NoteController* c = make({0.5, 0});
        const Point closed = c->headerWindow()->frame().origin;
        MovableView* tab = pressAndDrag({0, 51});
        ASSERT_TRUE(model()->isExpanded());
        clock().advance(0.25);
        setMouse({tabCentre().x, closed.y + k.above});
        drag(tab);
        EXPECT_EQ(c->visibleExtent() >= 20, k.opens) << k.above << " shows " << c->visibleExtent();
        clock().advance(0.25);
        release(tab);
        finishAnimation();
        EXPECT_EQ(model()->isExpanded(), k.opens) << k.above;
        EXPECT_EQ(c->excessHeight(), 0.0) << k.above;
        EXPECT_EQ(c->contentWindow() != nullptr, k.opens) << k.above;
    }
}

// ---------------------------------------------------------------- opening an open item

TEST_F(DragAndSpringTest, OpeningAnOpenNoteSpringsBackInPlaceAndMakesItKey) {
    NoteController* c = make({0.5, 0}, true);
    const Point origin = c->headerWindow()->frame().origin;
    c->expand(nullptr);
    EXPECT_TRUE(c->isAnimating());
    EXPECT_EQ(c->headerWindow()->frame().origin, origin);
    EXPECT_EQ(c->excessHeight(), 0.0);
    finishAnimation();
    EXPECT_FALSE(c->isAnimating());
    EXPECT_EQ(c->headerWindow()->frame().origin, origin);
    EXPECT_TRUE(c->contentWindow()->isKeyWindow());
}

TEST_F(DragAndSpringTest, OpeningAFreeNoteDocksItAgain) {
    settings::store().setFloat(0.5, QLatin1String(Settings::KXFoldAnimationSpeed));
    NoteController* c = make({0.5, 0}, true);
    MovableView* tab = pressAndDrag({200, 150});
    ASSERT_TRUE(model()->isDetached());
    release(tab);
    finishAnimation();
    ASSERT_TRUE(model()->isDetached());
    const Point open = model()->expandedHeaderOrigin();
    c->expand(nullptr);
    // At its docked height from the first frame; along the edge it slides.
    EXPECT_EQ(c->headerWindow()->frame().origin.y, open.y);
    clock().advance(0.5);
    finishAnimation();
    EXPECT_FALSE(model()->isDetached());
    EXPECT_EQ(c->headerWindow()->frame().origin, open);
}

// Across the edge the windows move; along it the fold layer slides from the
// closed tab's place to the open item's place.
TEST_F(DragAndSpringTest, AnOpeningSlidesTheFoldAlongTheEdgeToTheShiftedOpenPlace) {
    struct Case {
        const char* name;
        Point location;
    } const cases[] = {
        {"top, near the right end", {0.99, 1}},
        {"bottom, near the left end", {0.01, 0}},
    };
    for (const Case& k : cases) {
        settings::store().setFloat(0.5, QLatin1String(Settings::KXFoldAnimationSpeed));
        NoteController* c = make(k.location);
        const Point closed = model()->headerOriginWhenCollapsed();
        const Point open = model()->expandedHeaderOrigin();
        ASSERT_NE(closed.x, open.x) << k.name;
        c->expand(nullptr);
        OrigamiLayer* fold = c->animationWindow()->origamiLayer();
        EXPECT_EQ(c->headerWindow()->frame().origin.x, open.x) << k.name;
        EXPECT_NEAR(fold->affineTransform().dx(), closed.x - open.x, 1e-9) << k.name;
        EXPECT_EQ(fold->affineTransform().dy(), 0.0) << k.name;
        clock().runPending();
        clock().advance(0.25);
        const float p = c->currentAnimation()->currentProgress();
        const double v = double(float(p * p));
        EXPECT_NEAR(fold->affineTransform().dx(), (1 - v) * (closed.x - open.x), 1e-3) << k.name;
        EXPECT_EQ(c->headerWindow()->frame().origin.x, open.x) << k.name;
        clock().advance(0.25);
        EXPECT_EQ(fold->affineTransform().dx(), 0.0) << k.name;
        finishAnimation();
        EXPECT_EQ(c->headerWindow()->frame().origin, open) << k.name;
    }
}

// ---------------------------------------------------------------- closing

TEST_F(DragAndSpringTest, APartlyOpenNoteClosesFromWhereItStands) {
    settings::store().setFloat(0.5, QLatin1String(Settings::KXFoldAnimationSpeed));
    NoteController* c = make({0.5, 0}, true);
    const Point open = model()->expandedHeaderOrigin();
    // Pushed 25 points into its edge: 25 points are folded away.
    c->windowShouldMoveToPoint({open.x, open.y - 25}, model()->screen());
    ASSERT_EQ(c->excessHeight(), 25.0);
    c->collapse(nullptr);
    EXPECT_TRUE(c->isAnimating());
    EXPECT_EQ(c->excessHeight(), 25.0);
    EXPECT_EQ(c->animationWindow()->origamiLayer()->currentHeight(), std::ceil(float(c->extent() - 25)));
    clock().advance(0.5);
    finishAnimation();
    EXPECT_FALSE(model()->isExpanded());
    EXPECT_EQ(c->contentWindow(), nullptr);
}

TEST_F(DragAndSpringTest, AReleaseDuringAnAnimationEndsOpen) {
    struct Case {
        const char* name;
        bool startOpen;
    } const cases[] = {{"while opening", false}, {"while closing", true}};
    for (const Case& k : cases) {
        settings::store().setFloat(0.5, QLatin1String(Settings::KXFoldAnimationSpeed));
        NoteController* c = make({0.5, 0}, k.startOpen);
        if (k.startOpen) c->collapse(nullptr);
        else c->expand(nullptr);
        clock().runPending();
        clock().advance(0.25);
        ASSERT_TRUE(c->isAnimating()) << k.name;
        MovableView* tab = c->headerWindow()->movableView();
        setMouse(tabCentre());
        press(tab);
        release(tab);
        clock().advance(1.0);
        finishAnimation();
        EXPECT_TRUE(model()->isExpanded()) << k.name;
        EXPECT_FALSE(c->isAnimating()) << k.name;
        EXPECT_NE(c->contentWindow(), nullptr) << k.name;
        EXPECT_EQ(c->excessHeight(), 0.0) << k.name;
    }
}

// ---------------------------------------------------------------- the elastic snap

TEST_F(DragAndSpringTest, ASnapAfterASixtyPointStickyDragBouncesThenSettles) {
    NoteController* c = make({0.5, 0}, true);
    const Point open = model()->expandedHeaderOrigin();
    MovableView* tab = pressAndDrag({0, 60});
    ASSERT_TRUE(c->sticky());
    ASSERT_EQ(c->stickDif(), 60.0);
    release(tab);
    double mostFolded = 0;
    for (int frame = 0; frame < 8; ++frame) {
        clock().advance(1.0 / 60.0);
        mostFolded = std::max(mostFolded, c->excessHeight());
    }
    clock().advance(0.1);
    finishAnimation();
    // Passes the docked place by up to 0.235 x 60 points, folded away.
    EXPECT_GT(mostFolded, 5.0);
    EXPECT_LE(mostFolded, 0.236 * 60);
    EXPECT_EQ(c->stickDif(), 0.0);
    EXPECT_EQ(c->excessHeight(), 0.0);
    EXPECT_FALSE(c->sticky());
    EXPECT_FALSE(c->isAnimating());
    EXPECT_EQ(c->headerWindow()->frame().origin, open);
}

// ---------------------------------------------------------------- drags of files

TEST_F(DragAndSpringTest, AFileDraggedOverAClosedTabOpensItUntilTheDragGoesAway) {
    NoteController* c = make({0.5, 0});
    c->windowDraggingMouseEntered(c->headerWindow()->movableView());
    finishAnimation();
    ASSERT_TRUE(model()->isExpanded());
    ASSERT_TRUE(c->isCollapseTimerActive());
    const Rect content = c->contentWindow()->frame();
    setMouse({content.midX(), content.maxY() + 40});
    clock().advance(0.5);
    EXPECT_TRUE(model()->isExpanded());
    setMouse({content.midX(), content.maxY() + 60});
    clock().advance(0.5);
    finishAnimation();
    EXPECT_FALSE(model()->isExpanded());
    EXPECT_FALSE(c->isCollapseTimerActive());
}

// ---------------------------------------------------------------- resizing

TEST_F(DragAndSpringTest, TheLeftHandleOfARightNoteWidensItAndMovesTheTab) {
    NoteController* c = make({1, 0.5}, true);
    ASSERT_EQ(model()->anchor(), EdgeAnchorRight);
    const Size before = model()->contentSize();
    const Point tabBefore = c->headerWindow()->frame().origin;
    MovableView handle;
    handle.setMoveType(MoveTypeResizeLeft);
    handle.setDelegate(c);
    setMouse({1000, 400});
    press(&handle);
    setMouse({970, 400});
    drag(&handle);
    EXPECT_EQ(model()->contentSize().width, before.width + 30);
    EXPECT_EQ(model()->contentSize().height, before.height);
    EXPECT_EQ(c->headerWindow()->frame().origin.x, tabBefore.x - 30);
    EXPECT_EQ(c->headerWindow()->frame().origin.y, tabBefore.y);
    release(&handle);
    handle.setDelegate(nullptr);
}

} // namespace
