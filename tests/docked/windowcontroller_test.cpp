// The base window controller: hooks that reach a subclass during the base
// set-up, the windows of a closed and of an open item, the content rectangle
// on each edge, the window levels of a closed tab (at rest, under the
// pointer, brought to front), saving, opening and closing by a click, and
// the teardown of the hover preview and the delayed steps.
#include "MotionTestSupport.h"

#include "docked/KXWindowController.h"
#include "notes/KXDocument.h"

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace docked_test;
using Events = std::vector<std::string>;

namespace {

// A controller that records its hooks and whether its own set-up had run
// when each was called.
class RecordingController : public KXWindowController {
public:
    using KXWindowController::KXWindowController;

    // The flag goes up only once the base set-up has returned, so a hook called from inside the
    // base set-up gets the suffix that record() adds. With the two lines swapped the first test
    // could no longer tell the two moments apart.
    void setUp() override {
        KXWindowController::setUp();
        ownSetUpDone = true;
    }
    // The kind of view is chosen when the content is loaded, so typingView has to be set before
    // the item opens. A QLineEdit takes keyboard focus, which a plain QLabel does not do by
    // default; the focus test needs the former.
    void loadNib() override {
        record("loadNib");
        if (typingView) setContentView(new QLineEdit);
        else setContentView(new QLabel(QStringLiteral("content")));
    }
    void checkContentsValidity() override { record("checkContentsValidity"); }
    // The pointer is examined before it is moved from, because after std::move it would be null
    // and each call would be recorded as a removal.
    void setContentWindow(std::unique_ptr<ContentWindow> window) override {
        record(window ? "setContentWindow" : "setContentWindow(null)");
        KXWindowController::setContentWindow(std::move(window));
    }
    // Recorded before the base runs, so a hook the base calls from within its own version is
    // listed after this one.
    void unloadNib() override {
        record("unloadNib");
        KXWindowController::unloadNib();
    }
    // Closes the controller while the tab view is still delivering the press to it, which is the
    // situation the right-press test needs.
    void windowDraggingRightMouseDown(MovableView*) override {
        if (closeOnRightPress) close(nullptr);
    }
    // A null result means there is nothing to preview, and the popover is then expected not to
    // appear at all.
    std::unique_ptr<QWidget> viewControllerInPopover() override {
        return preview ? std::make_unique<QLabel>(QStringLiteral("preview")) : nullptr;
    }

    // The suffix marks calls made while ownSetUpDone is still false. Tests compare the whole list,
    // so an extra hook, a missing one or a changed order makes them fail.
    void record(const char* name) { calls.push_back(std::string(name) + (ownSetUpDone ? "" : " (before own set-up)")); }

    Events calls;
    bool ownSetUpDone = false;
    bool preview = false;
    bool closeOnRightPress = false;
    bool typingView = false;
};

class WindowControllerTest : public WindowControllerFixture<RecordingController> {
protected:
    // A closed tab whose pointer has rested: its preview shows.
    RecordingController* showingPreview() {
        // The preview content is switched on before the rest of the pointer is reported, because
        // that report asks for it. The rest is reported directly instead of being waited for, and
        // callers find the popover without advancing the clock.
        settings::store().setBool(true, QLatin1String(Settings::KXBubblePreview));
        RecordingController* c = make({0.5, 0});
        c->preview = true;
        c->windowCursorDidStop(c->headerWindow()->movableView());
        return c;
    }
};

// ---------------------------------------------------------------- creation

TEST_F(WindowControllerTest, HooksReachTheSubclassBeforeItsOwnSetUp) {
    RecordingController* c = make({0.5, 0}, true);
    // Being recorded at all shows that the overrides ran, which virtual calls made in the base
    // constructor could not achieve. The suffix shows that the subclass must not count on its own
    // set-up inside these hooks.
    EXPECT_EQ(c->calls, (Events{"checkContentsValidity (before own set-up)", "loadNib (before own set-up)",
                                "setContentWindow (before own set-up)"}));
    EXPECT_TRUE(c->ownSetUpDone);
    ASSERT_NE(c->contentWindow(), nullptr);
    EXPECT_EQ(c->contentWindow()->mainContentView(), c->contentView());
}

TEST_F(WindowControllerTest, AClosedItemHasOnlyItsTabWindow) {
    RecordingController* c = make({0.5, 0});
    // No hook has run, so the content of a closed item is neither checked nor loaded until it is
    // opened.
    EXPECT_EQ(c->calls, Events{});
    EXPECT_EQ(c->contentWindow(), nullptr);
    ASSERT_NE(c->headerWindow(), nullptr);
    const Point origin = model()->headerOriginWhenCollapsed();
    EXPECT_EQ(c->headerWindow()->frame(), Rect(origin, Size{300, 28}));
    EXPECT_TRUE(c->headerWindow()->isVisible());
    EXPECT_TRUE(c->headerWindow()->isKeyWindow());
    EXPECT_EQ(c->headerWindow()->movableView()->delegate(), c);
}

TEST_F(WindowControllerTest, AnItemStoredOpenIsShownOpenBelowItsTab) {
    // The location is a pair of fractions along the screen: y 0 and 1 are the bottom and top
    // edges, x 0 and 1 the left and right ones. The tab lies flat, 300 by 28, on the first two and
    // stands upright, 26 by 400, on the others.
    struct Case {
        Point location;
        Size tab;
    } const cases[] = {{{0.5, 0}, {300, 28}}, {{0.5, 1}, {300, 28}}, {{0, 0.5}, {26, 400}}, {{1, 0.5}, {26, 400}}};
    for (const Case& c : cases) {
        RecordingController* ctl = make(c.location, true);
        ASSERT_NE(ctl->contentWindow(), nullptr) << text(c.location);
        EXPECT_EQ(ctl->headerWindow()->frame(), Rect(model()->headerOrigin(), c.tab)) << text(c.location);
        // The negative inset makes the window 6 points larger on each side than the main
        // rectangle, so it is 12 points wider and 12 points higher.
        EXPECT_EQ(ctl->contentWindow()->frame(), ctl->mainRectInScreen().insetBy(-6, -6)) << text(c.location);
        EXPECT_EQ(ctl->contentWindow()->parentWindow(), ctl->headerWindow());
        EXPECT_TRUE(ctl->contentWindow()->isVisible());
    }
}

TEST_F(WindowControllerTest, ANewTabTakesTheOpenOrClosedBehaviourOfItsStoredState) {
    // Both settings are the same for the two tabs, so the difference between 5 and 17 can come
    // only from the stored open state passed to make().
    settings::store().setBool(true, QLatin1String(Settings::KXShowInMissionControl));
    settings::store().setBool(true, QLatin1String(Settings::KXCanJoinAllSpaces));
    EXPECT_EQ(make({0.5, 0}, true)->headerWindow()->collectionBehavior(), 5u);
    EXPECT_EQ(make({0.5, 0}, false)->headerWindow()->collectionBehavior(), 17u);
}

TEST_F(WindowControllerTest, TheContentLiesBetweenTheTabAndTheEdge) {
    // Content 300 x 400, tab height 30, descenders 4 (bottom), 6 (top), 8 (left), 10 (right).
    const platform::EdgeInsets d{6, 8, 4, 10};
    // Traced from the tab origin {100, 200}: bottom gives y = 200 - 400 + 4 = -196, top gives y =
    // 200 + 30 - 6 = 224, left gives x = 100 - 300 + 8 = -192 and right gives x = 100 + 30 - 10 =
    // 120. The descender of the edge in question is the overlap between content and tab; the other
    // coordinate stays that of the tab. The sample anchor has no edge and yields the empty
    // rectangle.
    struct Case {
        EdgeAnchor anchor;
        Rect expected;
    } const cases[] = {
        {EdgeAnchorBottom, {100, -196, 300, 400}},
        {EdgeAnchorTop, {100, 224, 300, 400}}, // 24 points above the tab origin
        {EdgeAnchorLeft, {-192, 200, 300, 400}},
        {EdgeAnchorRight, {120, 200, 300, 400}},
        {EdgeAnchorSample, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KXWindowController::contentRectForTabOrigin(c.anchor, {100, 200}, {300, 400}, 30, d), c.expected)
            << int(c.anchor);
}

TEST_F(WindowControllerTest, AScreenChangeLaysTheTabOutAgain) {
    // A tab on the top edge is used because its place depends on the height of the screen, which
    // is what the second change alters.
    RecordingController* c = make({0.5, 1});
    const Rect before = c->headerWindow()->frame();
    useScreens({primaryScreen(), secondScreen()}); // unchanged: same place
    EXPECT_EQ(c->headerWindow()->frame(), before);
    useScreens(
        {ScreenInfo{QStringLiteral("primary"), Rect(0, 0, 1440, 800), Rect(0, 70, 1440, 708), 1.0}, secondScreen()});
    EXPECT_EQ(c->headerWindow()->frame().origin, model()->headerOriginWhenCollapsed());
    // The y axis points upwards, so a lower screen top means a smaller maxY. The upper edge of the
    // tab has to come down by exactly 100 points.
    EXPECT_EQ(c->headerWindow()->frame().maxY(), before.maxY() - 100);
}

// ---------------------------------------------------------------- levels

TEST_F(WindowControllerTest, AClosedTabRestsAtItsRuleLevelAndRisesUnderThePointer) {
    // Among these rows a tab that does not float rests at 0. A floating one rests at 18 on the
    // left and right edges with belowMenuBar on, but at 26 on the top edge, or at the bottom with
    // the setting off. For the behaviour, missionControl gives 16 in place of 8, and allSpaces
    // adds 1: both together make 17.
    struct Case {
        int floatOnTop;
        bool belowMenuBar, missionControl, allSpaces;
        Point location;
        long rest;
        unsigned long behavior;
    } const cases[] = {
        {0, false, false, false, {0, 0.5}, 0, 8}, {1, true, false, false, {0, 0.5}, 18, 8},
        {1, true, true, true, {0.5, 1}, 26, 17},  {1, false, true, false, {0.5, 0}, 26, 16},
        {1, true, false, true, {1, 0.5}, 18, 9},
    };
    for (const Case& c : cases) {
        // The settings are written before the controller is made, so each tab is created under the
        // rule of its own row.
        settings::store().setInteger(c.floatOnTop, QLatin1String(Settings::KXFloatOnTop));
        settings::store().setBool(c.belowMenuBar, QLatin1String(Settings::KXEdgeBelowMenuBar));
        settings::store().setBool(c.missionControl, QLatin1String(Settings::KXShowInMissionControl));
        settings::store().setBool(c.allSpaces, QLatin1String(Settings::KXCanJoinAllSpaces));
        RecordingController* ctl = make(c.location);
        HeaderWindow* tab = ctl->headerWindow();
        EXPECT_EQ(tab->level(), c.rest) << text(c.location);
        EXPECT_EQ(tab->collectionBehavior(), c.behavior) << text(c.location);
        // Entering must lead to 26 whatever the resting level was, even where the tab is there
        // already. Leaving must work out the rule level again and not stay at 26.
        ctl->windowCursorDidEnter(tab->movableView());
        EXPECT_EQ(tab->level(), 26) << text(c.location);
        ctl->windowCursorDidExit(tab->movableView());
        EXPECT_EQ(tab->level(), c.rest) << text(c.location);
    }
}

TEST_F(WindowControllerTest, OrderFrontRaisesTo27AndReturnsAfterHalfASecond) {
    settings::store().setInteger(1, QLatin1String(Settings::KXFloatOnTop));
    settings::store().setBool(true, QLatin1String(Settings::KXEdgeBelowMenuBar));
    // The left edge with both settings on gives a resting level of 18, which differs from 27 and
    // from the 26 of a hovered tab, so the return cannot be mistaken for either.
    RecordingController* closed = make({0, 0.5});
    closed->orderFront();
    EXPECT_EQ(closed->headerWindow()->level(), 27);
    // The two steps add up to 0.51 seconds and enclose the half second: at 0.49 the level must not
    // have dropped yet, and after 0.02 more it must have.
    clock().advance(0.49);
    EXPECT_EQ(closed->headerWindow()->level(), 27);
    clock().advance(0.02);
    EXPECT_EQ(closed->headerWindow()->level(), 18);

    // An open item's tab stays at 27: the rule leaves an open tab alone.
    RecordingController* open = make({0, 0.5}, true);
    open->orderFront();
    clock().advance(1.0);
    EXPECT_EQ(open->headerWindow()->level(), 27);
}

TEST_F(WindowControllerTest, TheDelayedLevelStepNeverReachesAFreedController) {
    make({0, 0.5})->orderFront();
    // The controller goes while its half-second step is still waiting. A step that kept a plain
    // pointer to it would fire during the advance, and that would show as a crash or a memory
    // checker's report, not as a failed expectation.
    controller_.reset();
    clock().advance(1.0); // must not touch the freed controller
    SUCCEED();
}

// ---------------------------------------------------------------- saving

TEST_F(WindowControllerTest, SavingHappensOnlyForADirtyModelAndNeverClearsTheFlagItself) {
    // The flag is cleared by the saver, here only when saverClears is set. In the third row one
    // save is attempted and the model stays dirty, so a later save can try again.
    struct Case {
        const char* name;
        bool dirty, saverClears;
        int saves;
        bool dirtyAfter;
    } const cases[] = {
        {"clean", false, true, 0, false},
        {"dirty", true, true, 1, false},
        {"dirty, save failed", true, false, 1, true},
    };
    for (const Case& c : cases) {
        RecordingController* ctl = make({0.5, 0});
        // The counter belongs to the fixture and is shared by the rows, so it is zeroed after the
        // controller is made and before the save under test.
        saves_ = 0;
        saveSucceeds_ = c.saverClears;
        model()->setDirty(c.dirty);
        ctl->save();
        EXPECT_EQ(saves_, c.saves) << c.name;
        EXPECT_EQ(model()->isDirty(), c.dirtyAfter) << c.name;
    }
}

// ---------------------------------------------------------------- opening and closing

TEST_F(WindowControllerTest, AClickOnTheTabOpensAndAnotherClosesAndSaves) {
    RecordingController* c = make({0.5, 0});
    MovableView* tab = c->headerWindow()->movableView();
    const Point click{700, 10};
    // The pointer is placed before the press because the distance between the press and the
    // release decides whether the pair counts as a click.
    setMouse(click);
    press(tab);
    release(tab);
    // Frames and the key window are looked at only after the animation has ended, since the tab
    // and the content are still on their way before that.
    finishAnimation();
    ASSERT_NE(c->contentWindow(), nullptr);
    EXPECT_TRUE(model()->isExpanded());
    EXPECT_EQ(c->headerWindow()->frame().origin, model()->expandedHeaderOrigin());
    EXPECT_EQ(c->contentWindow()->frame(), c->mainRectInScreen().insetBy(-6, -6));
    EXPECT_TRUE(c->contentWindow()->isKeyWindow());

    // The model is marked only after the opening. The count of exactly 1 below covers the whole
    // test, so the opening itself must not have saved.
    model()->setDirty(true);
    press(tab);
    setMouse({702, 11}); // less than 4 points: still a click
    release(tab);
    finishAnimation();
    EXPECT_EQ(c->contentWindow(), nullptr);
    EXPECT_FALSE(model()->isExpanded());
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(c->headerWindow()->frame().origin, model()->headerOriginWhenCollapsed());
    // None of the entries carries the suffix, because set-up had finished long before the first
    // click. The closing unloads the content first and gives up its window afterwards.
    EXPECT_EQ(c->calls,
              (Events{"checkContentsValidity", "loadNib", "setContentWindow", "unloadNib", "setContentWindow(null)"}));
}

TEST_F(WindowControllerTest, APressMovedFourPointsOrMoreIsNoClick) {
    RecordingController* c = make({0.5, 0});
    MovableView* tab = c->headerWindow()->movableView();
    // From {700, 10} to {704, 10} is exactly 4 points, so this pins the limit itself: 4 is already
    // too far, while the move by 2 and 1 in the test above, about 2.2 points, is not.
    setMouse({700, 10});
    press(tab);
    setMouse({704, 10});
    release(tab);
    EXPECT_EQ(c->contentWindow(), nullptr);
    EXPECT_FALSE(model()->isExpanded());
}

TEST_F(WindowControllerTest, HidingActsOnAClosedTabOnlyAndUnhidingBringsItBack) {
    // With a speed of 0 the fade takes no time, so running the pending steps is enough to reach
    // the final alpha value.
    settings::store().setFloat(0, QLatin1String(Settings::KXHideAnimationSpeed));
    RecordingController* open = make({0.5, 0}, true);
    open->hide(nullptr);
    clock().runPending();
    EXPECT_EQ(open->headerWindow()->alphaValue(), 1.0);

    // With floatOnTop at 0, unhide has to bring the tab from 27 down to 0 at once. With 1 the
    // level is 27 straight away and still 27 a tenth of a second later.
    struct Case {
        int floatOnTop;
        long levelAfterUnhide, levelLater;
    } const cases[] = {{0, 0, 0}, {1, 27, 27}};
    for (const Case& c : cases) {
        settings::store().setInteger(c.floatOnTop, QLatin1String(Settings::KXFloatOnTop));
        RecordingController* ctl = make({0.5, 0});
        ctl->hide(nullptr);
        clock().runPending();
        EXPECT_EQ(ctl->headerWindow()->alphaValue(), 0.0);
        ctl->headerWindow()->setLevel(27); // whatever it stood at
        ctl->unhide(nullptr);
        EXPECT_EQ(ctl->headerWindow()->level(), c.levelAfterUnhide) << c.floatOnTop;
        clock().advance(0.1);
        EXPECT_EQ(ctl->headerWindow()->level(), c.levelLater) << c.floatOnTop;
        EXPECT_EQ(ctl->headerWindow()->alphaValue(), 1.0) << c.floatOnTop;
    }
}

TEST_F(WindowControllerTest, ClosingWithAutoHideSlidesTheTabAway) {
    settings::store().setBool(true, QLatin1String(Settings::KXAutoHide));
    settings::store().setFloat(0, QLatin1String(Settings::KXHideAnimationSpeed));
    RecordingController* c = make({0.5, 0}, true);
    // Running the pending steps once has to carry both the closing and the hiding that follows it,
    // which is possible because the hiding takes no time here.
    c->collapse(nullptr);
    clock().runPending();
    EXPECT_EQ(c->headerWindow()->alphaValue(), 0.0);
}

// A menu command run from the tab's own press (closing, deleting) must not
// free the tab view while its event handler is still running.
TEST_F(WindowControllerTest, ClosingFromTheTabsOwnPressFreesTheWindowsLater) {
    RecordingController* c = make({0.5, 0}, true);
    c->closeOnRightPress = true;
    // A QPointer becomes null by itself when its widget is destroyed, so it can tell when the view
    // is really gone; a plain pointer would just dangle.
    QPointer<QWidget> tab = c->headerWindow()->movableView();
    press(tab, Qt::RightButton);
    // The controller lets go of both windows at once, even though the tab view lives on until its
    // deferred deletion is delivered.
    EXPECT_EQ(c->headerWindow(), nullptr);
    EXPECT_EQ(c->contentWindow(), nullptr);
    ASSERT_FALSE(tab.isNull()); // still there until the event loop runs
    // The window, then its widget.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tab.isNull());
}

// ---------------------------------------------------------------- teardown

TEST_F(WindowControllerTest, FreeingTheControllerRemovesThePreviewItsKeyMonitorAndTimers) {
    RecordingController* c = showingPreview();
    ASSERT_NE(c->bubblePopover(), nullptr);
    EXPECT_TRUE(c->hasKeyDownMonitor());
    EXPECT_EQ(c->bubblePopover()->frame().size, (Size{300, 400}));

    controller_.reset();
    // The key is sent to the application object because an application-wide monitor would see it
    // there. One left behind would now call into a freed controller, and the 31 seconds give any
    // leftover timer the chance to do the same.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(qApp, &key);
    clock().advance(31.0);
    SUCCEED();
}

TEST_F(WindowControllerTest, AKeyPressOrLeavingClosesThePreview) {
    RecordingController* c = showingPreview();
    ASSERT_NE(c->bubblePopover(), nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(qApp, &key);
    // The key starts the closing; the popover is gone only after the pending steps have run.
    clock().runPending();
    EXPECT_EQ(c->bubblePopover(), nullptr);
    EXPECT_FALSE(c->hasKeyDownMonitor());

    // Without preview content nothing is shown.
    c->preview = false;
    c->windowCursorDidStop(c->headerWindow()->movableView());
    EXPECT_EQ(c->bubblePopover(), nullptr);
}

// The preview is transient: a click elsewhere takes it off the screen (the
// controller keeps it until the pointer leaves), a click on it does not.
TEST_F(WindowControllerTest, AClickOutsideThePreviewTakesItOffTheScreen) {
    RecordingController* c = showingPreview();
    ASSERT_NE(c->bubblePopover(), nullptr);
    const Rect preview = c->bubblePopover()->frame();
    // Both clicks send the very same event, with the same coordinates. What differs is the pointer
    // position set beforehand, and that is what decides between inside and outside.
    auto click = [] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(qApp, &press);
    };
    setMouse({preview.midX(), preview.midY()});
    click();
    EXPECT_TRUE(c->bubblePopover()->isVisible());
    // 40 points to the right of the preview at the same height, so only the horizontal position
    // puts the click outside.
    setMouse({preview.maxX() + 40, preview.midY()});
    click();
    ASSERT_NE(c->bubblePopover(), nullptr);
    EXPECT_FALSE(c->bubblePopover()->isVisible());
    EXPECT_TRUE(c->hasKeyDownMonitor());
}

// Light or dark as the desktop is (its palette's window colour); the dark
// look for appearance 1 whatever the desktop.
TEST_F(WindowControllerTest, ThePreviewIsLightOrDarkAsTheDesktop) {
    // The palette belongs to the whole application, so the original is kept, each round starts
    // from it with only the window colour changed, and it is put back at the end.
    const QPalette saved = QApplication::palette();
    for (const QColor desktop : {QColor(240, 240, 240), QColor(40, 40, 44)}) {
        QPalette palette = saved;
        palette.setColor(QPalette::Window, desktop);
        QApplication::setPalette(palette);
        RecordingController* c = showingPreview();
        ASSERT_NE(c->bubblePopover(), nullptr);
        const QColor shown = c->bubblePopover()->contentView()->palette().color(QPalette::Window);
        // Only the side of the middle has to agree, not the colour: 240 gives a lightness of about
        // 0.94 and counts as light, (40, 40, 44) gives about 0.16 and counts as dark.
        EXPECT_EQ(shown.lightnessF() < 0.5, desktop.lightnessF() < 0.5) << desktop.name().toStdString();
        c->windowCursorDidExit(nullptr);
    }
    QApplication::setPalette(saved);
}

// At the end of an opening the item's own view has the keyboard focus, so
// keys typed at once reach it.
TEST_F(WindowControllerTest, AnOpenedItemsViewHasTheKeyboardFocus) {
    RecordingController* c = make({0.5, 0});
    // Set before the click, because the opening loads the content and picks the view at that
    // moment.
    c->typingView = true;
    MovableView* tab = c->headerWindow()->movableView();
    setMouse({700, 10});
    press(tab);
    release(tab);
    finishAnimation();
    ASSERT_NE(c->contentWindow(), nullptr);
    EXPECT_TRUE(c->contentWindow()->isKeyWindow());
    // The window paints, then takes the focus (the event loop, a few rounds).
    for (int round = 0; round < 5 && QApplication::focusWidget() != c->contentView(); ++round) {
        QCoreApplication::processEvents();
        clock().runPending();
    }
    EXPECT_EQ(QApplication::focusWidget(), c->contentView());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &key);
    // The cast holds because typingView made loadNib install a QLineEdit.
    EXPECT_EQ(static_cast<QLineEdit*>(c->contentView())->text(), QStringLiteral("a"));
}

TEST_F(WindowControllerTest, AMenuItemRunsTheBlockItCarries) {
    RecordingController* c = make({0.5, 0});
    int runs = 0;
    QAction withBlock;
    // The block counts into a local variable held by reference, so the action must not be run
    // after this test returns.
    withBlock.setData(QVariant::fromValue(KXWindowController::MenuBlock([&runs] { ++runs; })));
    QAction withText;
    withText.setData(QStringLiteral("not a block"));
    QAction empty;
    QAction emptyBlock;
    emptyBlock.setData(QVariant::fromValue(KXWindowController::MenuBlock()));
    // clang-format off
    struct Case {
        const char* name;
        QAction* item;
        int runs;
    } const cases[] = {
        {"a block", &withBlock, 1}, {"text", &withText, 0}, {"nothing", &empty, 0},
        {"an empty block", &emptyBlock, 0}, {"no item", nullptr, 0},
    };
    // clang-format on
    for (const Case& k : cases) {
        // One counter serves all the rows, so it starts again at 0 for each. The rows with text,
        // no data, a block holding no function and no item must all leave it there.
        runs = 0;
        c->performBlock(k.item);
        EXPECT_EQ(runs, k.runs) << k.name;
    }
}

} // namespace
