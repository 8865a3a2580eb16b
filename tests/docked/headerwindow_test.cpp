// The tab window and tab view: the tab's place on each edge, the closed tab's
// collection behaviour, hiding and unhiding on the manual clock, the
// character's animation frames and the screen clip of a closed tab.
#include "DockedTestSupport.h"

#include "docked/HeaderWindow.h"
#include "platform/GraphicsContext.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace docked_test;

namespace {

// Runs a tab window on the manual clock, so a test can move time by whole frames and read the
// picture's offset and the window's alpha in between. The window receives the model as a raw
// pointer, so a test creates the model first and lets it outlive the window.
class HeaderWindowTest : public DockedTest {
protected:
    void SetUp() override {
        DockedTest::SetUp();
        // Twelve frames of 1/60 second.
        settings::store().setFloat(0.2, QLatin1String(Settings::KXHideAnimationSpeed));
    }
    platform::ManualScheduler& clock() { return clock_.get(); }
    // The time of n animation frames, and a little more so that the n-th runs.
    static double frames(int n) { return n / 60.0 + 1e-6; }

    // A tab window on an edge of the primary screen, framed as given.
    std::unique_ptr<HeaderWindow> tabWindow(DataModel* model, const Rect& frame) {
        // The frame is that of the window, not of the tab picture. The window places the picture
        // inside it, so a frame may be larger or smaller than the tab.
        auto w = std::make_unique<HeaderWindow>(frame, model, nullptr, false, nullptr);
        w->orderFront();
        return w;
    }
};

// ---------------------------------------------------------------- layout

TEST_F(HeaderWindowTest, TheTabIsCentredAlongItsEdgeAndPressedAgainstTheContentSide) {
    // Along the edge the origin is half the spare length: (300 - 100) / 2 = 100 for the first row
    // and (400 - 100) / 2 = 150 for the left one. A picture longer than the bounds is cut to them
    // and starts at 0. Across the edge the size is kept, so a top tab starts at 50 - 30 = 20, or
    // at 50 - 60 = -10 when it is too tall, and a right tab at 40 - 26 = 14.
    struct Case {
        EdgeAnchor anchor;
        Size picture, bounds;
        Rect expected;
    } const cases[] = {
        {EdgeAnchorBottom, {100, 28}, {300, 28}, {100, 0, 100, 28}},
        {EdgeAnchorBottom, {400, 28}, {300, 28}, {0, 0, 300, 28}}, // clamped along the edge
        {EdgeAnchorTop, {100, 30}, {300, 50}, {100, 20, 100, 30}},
        {EdgeAnchorTop, {100, 60}, {300, 50}, {100, -10, 100, 60}}, // full size across the edge
        {EdgeAnchorLeft, {26, 100}, {26, 400}, {0, 150, 26, 100}},
        {EdgeAnchorLeft, {26, 500}, {26, 400}, {0, 0, 26, 400}},
        {EdgeAnchorRight, {26, 100}, {40, 400}, {14, 150, 26, 100}},
        {EdgeAnchorRight, {26, 500}, {40, 300}, {14, 0, 26, 300}},
        {EdgeAnchorSample, {26, 100}, {40, 300}, {3, 4, 26, 100}}, // no edge: where it was
    };
    // The last argument is the place the view had before. Only the row without an edge gives it
    // back; the other rows must not depend on it.
    for (const Case& c : cases) {
        const Rect r = headerViewFrame(c.anchor, c.picture, c.bounds, {3, 4});
        EXPECT_EQ(r, c.expected) << int(c.anchor) << " " << text(r);
    }
}

TEST_F(HeaderWindowTest, TheWindowPlacesItsViewByTheModelsTheme) {
    // The same arithmetic through a window, with the anchor coming from the model's location. The
    // top row gives y = 50 - 28 = 22, and the left row shows a side tab cut to the window's 60
    // points of height.
    struct Case {
        Point location;
        Rect frame;
        Rect expected;
    } const cases[] = {
        {{0.5, 0}, {500, 0, 300, 28}, {100, 0, 100, 28}},
        {{0.5, 1}, {500, 850, 300, 50}, {100, 22, 100, 28}},
        {{0, 0.5}, {0, 300, 26, 60}, {0, 0, 26, 60}},
        {{1, 0.5}, {1400, 300, 40, 400}, {14, 150, 26, 100}},
    };
    for (const Case& c : cases) {
        auto model = modelAt(c.location);
        auto w = tabWindow(model.get(), c.frame);
        EXPECT_EQ(w->movableView()->frame(), c.expected) << text(c.location);
        EXPECT_EQ(w->movableView()->movingWindow(), w.get());
    }
}

// ---------------------------------------------------------------- collection behaviour

TEST_F(HeaderWindowTest, ANewTabWindowTakesTheClosedCollectionBehaviour) {
    // The two settings act independently: Mission Control selects 16 in place of 8, and joining
    // all spaces adds 1 to either, which gives 9 and 17.
    struct Case {
        bool missionControl, allSpaces;
        unsigned long expected;
    } const cases[] = {{false, false, 8}, {false, true, 9}, {true, false, 16}, {true, true, 17}};
    for (const Case& c : cases) {
        // Both settings are written before the window is built, because the value checked is the
        // one a new window starts with.
        settings::store().setBool(c.missionControl, QLatin1String(Settings::KXShowInMissionControl));
        settings::store().setBool(c.allSpaces, QLatin1String(Settings::KXCanJoinAllSpaces));
        auto model = modelAt({0.5, 0});
        auto w = tabWindow(model.get(), {500, 0, 300, 28});
        EXPECT_EQ(w->collectionBehavior(), c.expected) << c.missionControl << c.allSpaces;
        EXPECT_FALSE(w->hasShadow());
        EXPECT_TRUE(w->canBecomeKeyWindow());
    }
}

// ---------------------------------------------------------------- hide and unhide

TEST_F(HeaderWindowTest, HidingSlidesThePictureOffItsEdgeThenHidesTheWindow) {
    // The distance of the slide is the window's size across its edge, not the picture's. Halfway
    // in time the progress is 0.5 squared, so a window 40 high has moved 40 * 0.25 = 10 and one 50
    // high 12.5. The sign points off the screen: down or left is negative, up or right is
    // positive.
    struct Case {
        Point location;
        Rect frame;
        Point halfway; // the offset at half the time (shaped progress 0.25)
    } const cases[] = {
        {{0.5, 0}, {500, 0, 300, 40}, {0, -10}},
        {{0.5, 1}, {500, 850, 300, 50}, {0, 12.5}},
        {{0, 0.5}, {0, 300, 26, 60}, {-6.5, 0}},
        {{1, 0.5}, {1400, 300, 40, 400}, {10, 0}},
    };
    for (const Case& c : cases) {
        auto model = modelAt(c.location);
        auto w = tabWindow(model.get(), c.frame);
        w->hideWithAnimation();
        clock().advance(frames(6));
        const Point at = w->movableView()->layerTransform();
        EXPECT_NEAR(at.x, c.halfway.x, 1e-3) << text(c.location);
        EXPECT_NEAR(at.y, c.halfway.y, 1e-3) << text(c.location);
        // The alpha does not fade with the slide. It stays 1 until the picture has gone and then
        // drops to 0 in one step.
        EXPECT_EQ(w->alphaValue(), 1.0);
        EXPECT_EQ(w->frame(), c.frame); // the window itself does not move
        // Thirteen frames in all, one past the twelve of the animation, so that its end has surely
        // been handled.
        clock().advance(frames(7));
        EXPECT_EQ(w->alphaValue(), 0.0) << text(c.location);
        // The offset goes back to zero once the window is invisible, so a hidden tab is marked by
        // its alpha alone and not by a picture left off its edge.
        EXPECT_EQ(w->movableView()->layerTransform(), (Point{0, 0}));
        EXPECT_EQ(w->hideAnimation(), nullptr);
    }
}

TEST_F(HeaderWindowTest, UnhidingActsOnlyOnAHiddenTabAndShowsItAbove0Point1) {
    auto model = modelAt({0.5, 0});
    auto w = tabWindow(model.get(), {500, 0, 300, 40});
    // A window whose alpha is still 1 counts as shown, so the call must not create an animation
    // that would make the tab slide in again.
    w->unhideWithAnimation(); // never hidden
    EXPECT_EQ(w->hideAnimation(), nullptr);

    w->hideWithAnimation();
    clock().advance(frames(13));
    ASSERT_EQ(w->alphaValue(), 0.0);

    w->unhideWithAnimation();
    ASSERT_NE(w->hideAnimation(), nullptr);
    // Frame 3 of 12: p² = 0.0625, still hidden; frame 4: p² = 0.111, shown.
    clock().advance(frames(3));
    EXPECT_EQ(w->alphaValue(), 0.0);
    // The unhide runs the slide backwards from the full 40 points: at frame 3 the picture is still
    // at -40 * 0.9375 = -37.5.
    EXPECT_NEAR(w->movableView()->layerTransform().y, -40 * (1 - 0.0625), 1e-3);
    clock().advance(frames(1));
    EXPECT_EQ(w->alphaValue(), 1.0);
    // With the four frames already run this makes thirteen, again one past the end.
    clock().advance(frames(9));
    EXPECT_EQ(w->alphaValue(), 1.0);
    EXPECT_EQ(w->movableView()->layerTransform(), (Point{0, 0}));
    EXPECT_EQ(w->hideAnimation(), nullptr);
}

// With no duration there are no frames, yet the result still arrives through the scheduler and not
// inside the call. A caller that reads the alpha right after hiding therefore still sees 1.
TEST_F(HeaderWindowTest, ASpeedOfZeroHidesAndUnhidesFromTheEventLoop) {
    settings::store().setFloat(0, QLatin1String(Settings::KXHideAnimationSpeed));
    auto model = modelAt({1, 0.5});
    auto w = tabWindow(model.get(), {1400, 300, 40, 400});
    w->hideWithAnimation();
    EXPECT_EQ(w->alphaValue(), 1.0);
    clock().runPending();
    EXPECT_EQ(w->alphaValue(), 0.0);
    EXPECT_EQ(w->movableView()->layerTransform(), (Point{0, 0}));
    w->unhideWithAnimation();
    clock().runPending();
    EXPECT_EQ(w->alphaValue(), 1.0);
    EXPECT_EQ(w->movableView()->layerTransform(), (Point{0, 0}));
}

// The unhide replaces the running hide. It starts from the offset reached so far, and the replaced
// hide must not set the alpha to 0 afterwards.
TEST_F(HeaderWindowTest, AnUnhideDuringAHideTurnsBackFromWhereThePictureIs) {
    auto model = modelAt({0.5, 0});
    auto w = tabWindow(model.get(), {500, 0, 300, 40});
    w->hideWithAnimation();
    clock().advance(frames(6)); // 10 points down
    w->unhideWithAnimation();
    ASSERT_NE(w->hideAnimation(), nullptr);
    EXPECT_FALSE(w->hideAnimation()->isCollapse());
    clock().advance(frames(1));
    // One frame later the picture is already on its way back up from -10, without a jump to the
    // full distance first.
    EXPECT_GT(w->movableView()->layerTransform().y, -10.0);
    // The tab was visible when it turned round, so it stays visible; the hidden start of an unhide
    // applies to a tab whose alpha is 0.
    EXPECT_EQ(w->alphaValue(), 1.0);
    // A whole second is far beyond either animation, so a late end of the dropped hide would show
    // here.
    clock().advance(1.0);
    EXPECT_EQ(w->alphaValue(), 1.0);
    EXPECT_EQ(w->movableView()->layerTransform(), (Point{0, 0}));
    EXPECT_EQ(w->hideAnimation(), nullptr);
}

TEST_F(HeaderWindowTest, ASecondHideStartsOverAndTheFirstStaysSilent) {
    auto model = modelAt({0.5, 0});
    auto w = tabWindow(model.get(), {500, 0, 300, 40});
    w->hideWithAnimation();
    // Nine of twelve frames: the picture is at -40 * 0.5625 = -22.5 when the second hide begins.
    clock().advance(frames(9));
    w->hideWithAnimation();
    clock().advance(frames(3)); // the first would end about now
    EXPECT_EQ(w->alphaValue(), 1.0);
    // Three frames into the second hide the offset is -2.5, so it began from rest and not from
    // -22.5.
    EXPECT_NEAR(w->movableView()->layerTransform().y, -40 * 0.0625, 1e-3);
    clock().advance(frames(10));
    EXPECT_EQ(w->alphaValue(), 0.0);
}

// ---------------------------------------------------------------- animation frames

class TabFramesTest : public HeaderWindowTest {
protected:
    // A collection holding the character ANIM with three bottom frames of the
    // given durations, coloured A red, B green, C blue.
    void installAnimatedCharacter(const std::vector<double>& durations) {
        const QString folder = QDir(builtInFolder()).filePath(QStringLiteral("Burrowkin.bundle"));
        QDir().mkpath(folder);
        const QRgb colours[] = {0xffff0000, 0xff00ff00, 0xff0000ff};
        const char* names[] = {"fa", "fb", "fc"};
        QVariantList frames;
        // Each frame is saved under its plain and its @2x name with the same colour, so the test
        // does not depend on which of the two is loaded.
        for (int i = 0; i < 3; ++i) {
            for (const QString& suffix : {QStringLiteral(".tiff"), QStringLiteral("@2x.tiff")})
                solidPicture(40, 20, colours[i]).save(QDir(folder).filePath(QLatin1String(names[i]) + suffix));
            frames.append(QVariantMap{{QStringLiteral("filename"), QString::fromLatin1(names[i])},
                                      {QStringLiteral("time"), durations[size_t(i)]}});
        }
        // The static picture is grey, a colour that belongs to no frame, so it cannot be mistaken
        // for one.
        for (const QString& suffix : {QStringLiteral(".tiff"), QStringLiteral("@2x.tiff")})
            solidPicture(40, 20, 0xff808080).save(QDir(folder).filePath(QStringLiteral("still") + suffix));
        QVariantMap character{{QStringLiteral("ID"), QStringLiteral("ANIM")},
                              {QStringLiteral("imageBottom"), QStringLiteral("still")},
                              {QStringLiteral("animationBottom"), frames}};
        // The pictures and this list must be on disk before the registry loads the folder below.
        testing_support::writeFile(QDir(folder).filePath(QStringLiteral("burrowkin.plist")),
                                   platform::writeXmlPropertyList(QVariantList{character}));
        themes_.load(builtInFolder(), customFolder());
        model_ = modelAt({0.5, 0});
        model_->theme()->setIdentifier(QStringLiteral("ANIM"));
        // An identifier the registry does not know leaves the theme unchanged, so this check
        // proves that the character was really loaded.
        ASSERT_EQ(model_->theme()->identifier(), QStringLiteral("ANIM"));
        window_ = tabWindow(model_.get(), {500, 0, 300, 28});
    }

    // 'A', 'B', 'C' for the frame on show, '-' for the static picture.
    char shown() const {
        const QImage image = window_->movableView()->currentAnimationImage();
        if (!window_->movableView()->isPlayingAnimation() || image.isNull()) return '-';
        // One pixel in the middle is enough because each frame has a single colour. The mask drops
        // the alpha byte, and any unexpected colour shows up as '?' in the sequence.
        switch (image.pixel(image.width() / 2, image.height() / 2) & 0xffffff) {
        case 0xff0000: return 'A';
        case 0x00ff00: return 'B';
        case 0x0000ff: return 'C';
        default: return '?';
        }
    }

    // Records the picture before the first step as well, so the string has one character more than
    // there are steps.
    std::string play(double step, int steps) {
        std::string seen(1, shown());
        for (int i = 0; i < steps; ++i) {
            clock().advance(step);
            seen += shown();
        }
        return seen;
    }

    // Declared before the window so that it is destroyed after it; the window was given a raw
    // pointer to this model.
    std::unique_ptr<DataModel> model_;
    std::unique_ptr<HeaderWindow> window_;
};

TEST_F(TabFramesTest, ATextChangeWithThePointerAwayShowsABCAB) {
    installAnimatedCharacter({0.25, 0.25, 0.25});
    window_->startAnimation();
    // One full round, then A and B once more, then the static picture. The seven characters are
    // the start and six steps.
    EXPECT_EQ(play(0.25, 6), "ABCAB--");
}

TEST_F(TabFramesTest, FramesLoopWhileThePointerStaysAndStopWhenItLeaves) {
    installAnimatedCharacter({0.25, 0.25, 0.25});
    // The window spans x = 500 to 800 and the tab is centred in it, so x = 650 lies in the middle
    // of the tab whatever its width.
    setMouse({650, 10}); // on the tab
    window_->movableView()->mouseEntered(nullptr);
    EXPECT_EQ(play(0.25, 8), "ABCABCABC");
    window_->movableView()->mouseExited(nullptr);
    // Leaving stops the frames at once, with no step of the clock in between.
    EXPECT_EQ(shown(), '-');
    EXPECT_EQ(play(0.25, 4), "-----");
}

TEST_F(TabFramesTest, AnotherStartDuringALoopRunsItsLastFrameOnceMore) {
    installAnimatedCharacter({0.25, 0.25, 0.25});
    window_->startAnimation();
    std::string seen = play(0.25, 3); // A B C A
    window_->startAnimation();
    // play() begins with the picture on show, which already ended the first string, so that
    // character is cut off. Without the second start the sequence would have been ABCAB; the
    // restart adds one more round without jumping back to A.
    seen += play(0.25, 6).substr(1);
    EXPECT_EQ(seen, "ABCABCAB--");
}

TEST_F(TabFramesTest, AThemeChangeEndsTheFramesAtTheNextStep) {
    installAnimatedCharacter({0.25, 0.25, 0.25});
    setMouse({650, 10});
    window_->startAnimation();
    clock().advance(0.25);
    model_->theme()->setIdentifier(QStringLiteral("PIN1")); // not known: unchanged
    EXPECT_EQ(shown(), 'B');
    registryWithPins(); // PIN1 is known now
    model_->theme()->setIdentifier(QStringLiteral("PIN1"));
    // Without the change this step would bring up C.
    clock().advance(0.25);
    EXPECT_EQ(shown(), '-');
}

TEST_F(TabFramesTest, AFrameOfNoDurationStaysUpASixtiethOfASecond) {
    installAnimatedCharacter({0, -1, 0.25});
    window_->startAnimation();
    // No time is added here: a duration of zero taken literally would already have moved on from
    // A.
    clock().runPending();
    EXPECT_EQ(shown(), 'A');
    // B appears after one sixtieth and C after two, so zero and a negative duration are both
    // raised to the same minimum.
    EXPECT_EQ(play(1.0 / 60, 2), "ABC");
}

// ---------------------------------------------------------------- drawing

TEST_F(HeaderWindowTest, AClosedTabDrawsOnlyOnItsOwnScreen) {
    // A left tab of the primary screen whose window reaches 10 points onto
    // the second screen, left of x = 0.
    auto model = modelAt({0, 0.5});
    auto w = tabWindow(model.get(), {-10, 300, 26, 100});
    HeaderImageView* view = w->movableView();
    // The clip is the screen in the view's own coordinates. The view's corner is at (-10, 300) on
    // the screen, so the screen's corner is at (10, -300) seen from the view.
    EXPECT_EQ(view->drawingClipRect(), Rect(10, -300, 1440, 900));
    // An expanded tab is no longer held to one screen, and the clip becomes the view's own 26 by
    // 100 bounds.
    model->setExpanded(true);
    EXPECT_EQ(view->drawingClipRect(), Rect(0, 0, 26, 100));
}

// A tab that fills its whole rectangle with red.
class SolidTheme : public FixedTheme {
public:
    // Returns the derived type, so that a copy of this theme still draws in red.
    std::unique_ptr<Theme> copy() const override {
        auto t = std::make_unique<SolidTheme>();
        copyInto(*t);
        return t;
    }
    void drawForAnchor(EdgeAnchor, const Rect& rect) const override {
        platform::GraphicsContext* context = platform::GraphicsContext::current();
        context->setFillColor(Qt::red);
        context->fillRect(rect);
    }
};

TEST_F(HeaderWindowTest, TheDrawnTabIsClippedToItsScreenAndFollowsTheSlide) {
    auto model = modelAt({0.5, 0});
    SolidTheme solid;
    model->setTheme(&solid);
    // The tab view spans x = -50 ... 50: its left half lies off every screen.
    auto w = tabWindow(model.get(), {-150, 0, 300, 28});
    HeaderImageView* view = w->movableView();
    auto red = [](const QImage& image, int x, int y) { return image.pixelColor(x, y) == QColor(Qt::red); };

    // At scale 1 an image column is a view point: column 25 is screen x = -25, off the screen, and
    // column 75 is x = 25, on it.
    QImage closed = view->renderTab(1.0);
    EXPECT_FALSE(red(closed, 25, 14));
    EXPECT_TRUE(red(closed, 75, 14));

    model->setExpanded(true);
    QImage open = view->renderTab(1.0);
    EXPECT_TRUE(red(open, 25, 14));

    // Half way down its edge: the upper half of the view is empty.
    view->setLayerTransform({0, -14});
    // At scale 2 the image is 56 rows high and the offset of 14 points is 28 rows. Image rows
    // count from the top, so row 10 is empty and row 40 is filled. The model is still expanded, so
    // the screen clip plays no part.
    QImage sliding = view->renderTab(2.0);
    EXPECT_FALSE(red(sliding, 50, 10));
    EXPECT_TRUE(red(sliding, 50, 40));
}

} // namespace
