// The pointer-tracking view: presses, control-presses, drags with the pointer
// speed, releases, the rest report, the cursors of the move types and drags
// of files, all with the manual clock and the fake pointer.
#include "DockedTestSupport.h"

#include "platform/Window.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

using namespace docked_test;
using Events = std::vector<std::string>;

namespace {

// Puts the view over the whole of a window at (100, 200) and records the delegate's calls as short
// strings in order. The pointer position and the clock are both set by hand, so a window point is
// the fake pointer less (100, 200).
class MovableViewTest : public DockedTest {
protected:
    void SetUp() override {
        DockedTest::SetUp();
        window_ = std::make_unique<platform::Window>(Rect(100, 200, 120, 40));
        view_ = new MovableView(window_->contentView());
        view_->setFrame(Rect(0, 0, 120, 40), 40);
        view_->setDelegate(&delegate_);
        view_->setMovingWindow(window_.get());
        window_->orderFront();
    }
    void TearDown() override {
        // Members are destroyed only after TearDown, so the window and its view are released here,
        // while what the base class set up is still in place.
        window_.reset();
        DockedTest::TearDown();
    }
    platform::ManualScheduler& clock() { return clock_.get(); }

    // Declared before the window so that it outlives the view that calls it.
    RecordingDelegate delegate_;
    std::unique_ptr<platform::Window> window_;
    // Not owned here: the view was created with the window's content view as its parent and is
    // invalid once the window is gone.
    MovableView* view_ = nullptr;
};

TEST_F(MovableViewTest, AClickReportsPressAndReleaseWithThePressPoints) {
    setMouse({130, 215});
    press(view_);
    release(view_);
    EXPECT_EQ(delegate_.events, (Events{"down", "up"}));
    EXPECT_EQ(view_->mouseDownLocationInScreen(), (Point{130, 215}));
    // Measured from the moving window's bottom-left corner.
    EXPECT_EQ(view_->mouseDownLocation(), (Point{30, 15}));
    // Without a drag there is no step to measure, so the speed is zero.
    EXPECT_EQ(*delegate_.speedAtRelease, (Point{0, 0}));
}

TEST_F(MovableViewTest, AControlClickIsOneRightPressAndSwallowsItsDragAndRelease) {
    setMouse({150, 220});
    press(view_, Qt::LeftButton, Qt::ControlModifier);
    setMouse({170, 230});
    drag(view_, Qt::ControlModifier);
    // This release carries no Control key and is still swallowed. What counts is how the press
    // began, not which keys are down at the end.
    release(view_);
    EXPECT_EQ(delegate_.events, (Events{"right-down"}));
    // The menu opens at the press.
    EXPECT_EQ(view_->mouseDownLocation(), (Point{50, 20}));

    // The next plain press leaves menu mode.
    delegate_.events.clear();
    press(view_);
    release(view_);
    EXPECT_EQ(delegate_.events, (Events{"down", "up"}));
}

TEST_F(MovableViewTest, ARightPressReportsOnlyThePress) {
    setMouse({110, 210});
    press(view_, Qt::RightButton);
    release(view_, Qt::RightButton);
    EXPECT_EQ(delegate_.events, (Events{"right-down"}));
}

// The window point needs a window to be measured from. Without one it falls back to zero, while
// the screen point is still recorded.
TEST_F(MovableViewTest, WithoutAMovingWindowThePressPointInTheWindowIsZero) {
    view_->setMovingWindow(nullptr);
    setMouse({140, 230});
    press(view_);
    EXPECT_EQ(view_->mouseDownLocation(), (Point{0, 0}));
    EXPECT_EQ(view_->mouseDownLocationInScreen(), (Point{140, 230}));
}

// The last step is (10, -5). Released at once it is divided by 0.02 s, giving (500, -250); after a
// pause of 0.02 s by 0.04 s, giving half of that. After 0.6 s the result is exactly zero, not the
// 16 points a second the division would give, so a pointer that came to rest throws nothing.
TEST_F(MovableViewTest, TheSpeedIsTheLastStepOverTheTimeSinceTheSampleBeforeIt) {
    struct Case {
        const char* name;
        double pauseBeforeRelease;
        Point expected;
    } const cases[] = {
        {"released at once", 0.0, {500, -250}},
        {"released after a pause", 0.02, {250, -125}},
        {"released too late", 0.6, {0, 0}},
    };
    for (const Case& c : cases) {
        delegate_.events.clear();
        setMouse({100, 200});
        press(view_);
        clock().advance(0.1);
        // This first step is slower and goes upwards, so a speed averaged over the whole drag
        // would not match the expected values.
        setMouse({120, 210});
        drag(view_);
        clock().advance(0.02);
        setMouse({130, 205}); // the last step: 10 right, 5 down in 0.02 s
        drag(view_);
        clock().advance(c.pauseBeforeRelease);
        release(view_);
        ASSERT_TRUE(delegate_.speedAtRelease.has_value()) << c.name;
        EXPECT_NEAR(delegate_.speedAtRelease->x, c.expected.x, 1e-6) << c.name;
        EXPECT_NEAR(delegate_.speedAtRelease->y, c.expected.y, 1e-6) << c.name;
        EXPECT_EQ(delegate_.events, (Events{"down", "will-drag", "dragged", "will-drag", "dragged", "up"})) << c.name;
        EXPECT_EQ(view_->mouseLocation(), (Point{130, 205})) << c.name;
    }
}

// A delegate that rewrites the press point before each step sees its own
// value in the report after the step.
TEST_F(MovableViewTest, TheDraggedReportCarriesThePressPointRewrittenBeforeIt) {
    // The view must read the press point again between the two calls. The press is at (5, 5); the
    // first step rewrites it to (6, 5), which its second call reports, and the next step starts
    // from there and ends at (7, 5). The pointer itself never moves, so the differences come from
    // the rewriting alone.
    struct Rewriter : RecordingDelegate {
        std::vector<Point> after;
        void windowDraggingMouseWillDrag(MovableView* v, Point p) override {
            RecordingDelegate::windowDraggingMouseWillDrag(v, p);
            v->setMouseDownLocation({p.x + 1, p.y});
        }
        void windowDraggingMouseDragged(MovableView*, Point p) override { after.push_back(p); }
    } rewriter;
    view_->setDelegate(&rewriter);
    setMouse({105, 205});
    press(view_);
    drag(view_);
    drag(view_);
    EXPECT_EQ(rewriter.dragPressPoints, (std::vector<Point>{{5, 5}, {6, 5}}));
    EXPECT_EQ(rewriter.after, (std::vector<Point>{{6, 5}, {7, 5}}));
}

TEST_F(MovableViewTest, TheRestIsReportedOnce0Point2SecondsAfterTheLastMove) {
    view_->mouseEntered(nullptr);
    clock().advance(0.15);
    hover(view_); // restarts the wait
    // This is 0.30 s after entering but only 0.15 s after the last move, so a wait that had not
    // been restarted would have reported already.
    clock().advance(0.15);
    EXPECT_EQ(delegate_.events, (Events{"enter"}));
    // Now 0.21 s after the last move, just past the wait.
    clock().advance(0.06);
    EXPECT_EQ(delegate_.events, (Events{"enter", "stop"}));
    // The report does not repeat while the pointer goes on resting.
    clock().advance(1.0);
    EXPECT_EQ(delegate_.events, (Events{"enter", "stop"}));
}

TEST_F(MovableViewTest, LeavingOrAnyPressWithinTheWaitGivesNoRest) {
    struct Case {
        const char* name;
        std::function<void(MovableView*)> act;
        Events expected;
    } const cases[] = {
        {"leave", [](MovableView* v) { v->mouseExited(nullptr); }, {"enter", "exit"}},
        {"press", [](MovableView* v) { press(v); }, {"enter", "down"}},
        {"drag", [](MovableView* v) { drag(v); }, {"enter", "will-drag", "dragged"}},
        // The menu a right press opens gets no preview over it.
        {"right press", [](MovableView* v) { press(v, Qt::RightButton); }, {"enter", "right-down"}},
    };
    for (const Case& c : cases) {
        delegate_.events.clear();
        view_->mouseEntered(nullptr);
        clock().advance(0.1);
        c.act(view_);
        // Far longer than the 0.2 s wait, so a rest that was only postponed would still be caught.
        clock().advance(1.0);
        EXPECT_EQ(delegate_.events, c.expected) << c.name;
        // Ends the round with the pointer outside; the event this adds is cleared at the start of
        // the next one.
        view_->mouseExited(nullptr);
    }
}

TEST_F(MovableViewTest, ResizeCursorsFollowTheMoveType) {
    // Opposite sides share a picture, and so do 20 and 10, and 18 and 12. The hot spot of the
    // horizontal cursor is that of the vertical one with its coordinates swapped. A plain move and
    // no move have no resize cursor.
    struct Case {
        qint64 moveType;
        const char* image; // nullptr: cursor left as it is
        int hotX, hotY;
    } const cases[] = {
        {MoveTypeMove, nullptr, 0, 0},
        {MoveTypeResizeTop, "ResizeCursorV", 7, 11},
        {MoveTypeResizeBottom, "ResizeCursorV", 7, 11},
        {MoveTypeResizeLeft, "ResizeCursorH", 11, 7},
        {MoveTypeResizeRight, "ResizeCursorH", 11, 7},
        {20, "ResizeCursorDR", 10, 10},
        {10, "ResizeCursorDR", 10, 10},
        {18, "ResizeCursorDL", 10, 10},
        {12, "ResizeCursorDL", 10, 10},
        {MoveTypeNone, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<ResizeCursor> cursor = resizeCursorForMoveType(c.moveType);
        if (!c.image) {
            EXPECT_FALSE(cursor.has_value()) << c.moveType;
            continue;
        }
        ASSERT_TRUE(cursor.has_value()) << c.moveType;
        EXPECT_EQ(cursor->imageName, QLatin1String(c.image)) << c.moveType;
        EXPECT_EQ(cursor->hotSpotX, c.hotX) << c.moveType;
        EXPECT_EQ(cursor->hotSpotY, c.hotY) << c.moveType;
    }
}

TEST_F(MovableViewTest, EnteringTheTabKeepsTheCursorAndLeavingShowsTheArrow) {
    view_->setCursor(Qt::PointingHandCursor);
    view_->mouseEntered(nullptr);
    EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
    view_->mouseExited(nullptr);
    EXPECT_EQ(view_->cursor().shape(), Qt::ArrowCursor);

    // The cursor is the arrow after the exit above, so the next check shows that entering with a
    // resize type really changes it.
    view_->setMoveType(MoveTypeResizeLeft);
    view_->mouseEntered(nullptr);
    EXPECT_NE(view_->cursor().shape(), Qt::ArrowCursor);
    view_->mouseExited(nullptr);
    EXPECT_EQ(view_->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MovableViewTest, DragsOfFilesOrTextAreReportedButNotDropped) {
    // clang-format off
    struct Case {
        const char* name;
        std::function<void(QMimeData*)> fill;
        Events expected;
    } const cases[] = {
        {"files", [](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}); },
         {"drag-enter", "drag-exit"}},
        {"text", [](QMimeData* d) { d->setText(QStringLiteral("hello")); }, {"drag-enter", "drag-exit"}},
        {"other", [](QMimeData* d) { d->setData(QStringLiteral("application/x-other"), "x"); }, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        delegate_.events.clear();
        // The events keep only a pointer to this data, so it must live until the last of them has
        // been sent.
        QMimeData data;
        c.fill(&data);
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_, &enter);
        QDragMoveEvent move(QPoint(3, 3), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_, &move);
        // Refusing the move is what prevents a drop, although the enter before it was accepted to
        // keep the reports coming.
        EXPECT_FALSE(move.isAccepted()) << c.name;
        // Qt sends a leave only to a widget that accepted the enter, so the data of the third row,
        // which is refused, gets none.
        if (enter.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(view_, &leave);
        }
        EXPECT_EQ(delegate_.events, c.expected) << c.name;
    }
}

// Removal cancels the rest that was pending since the enter, silences later presses and clears the
// moving window. The view object itself still exists and can be called.
TEST_F(MovableViewTest, ARemovedViewReportsNothingMore) {
    view_->mouseEntered(nullptr);
    view_->removeFromSuperview();
    clock().advance(1.0);
    press(view_);
    EXPECT_EQ(delegate_.events, (Events{"enter"}));
    EXPECT_EQ(view_->movingWindow(), nullptr);
}

TEST_F(MovableViewTest, ADelegateThatIsGoneIsNotCalled) {
    // The QObject base makes the end of this delegate something the view can notice; afterwards
    // delegate() returns null and input is handled without a call.
    struct QDelegate : QObject, RecordingDelegate {};
    auto gone = std::make_unique<QDelegate>();
    view_->setDelegate(gone.get());
    gone.reset();
    press(view_);
    view_->mouseEntered(nullptr);
    clock().advance(1.0);
    EXPECT_EQ(view_->delegate(), nullptr);
}

} // namespace
