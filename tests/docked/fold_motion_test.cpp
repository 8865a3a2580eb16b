// The fold in motion: opening and closing on the manual clock (the animation
// window in front, the frame rule, the end step 0.15 seconds later, the
// generation guard against late end steps), closing a dirty note (the close
// waits for the save; a failed save keeps the note open), the hover watch,
// and the pointer: click or move, flick or not, pull-open, the sticky limit,
// the edge change and resizing.
#include "docked/MotionTestSupport.h"

#include "docked/AnimationWindow.h"
#include "docked/KXWindowController.h"
#include "notes/KXDocument.h"
#include "notes/KXDocumentController.h"
#include "platform/Layer.h"

#include <QDir>
#include <QLabel>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace docked_test;

namespace {

class FoldMotionTest : public MotionTest {};

// ---------------------------------------------------------------- opening and closing

TEST_F(FoldMotionTest, OpeningUnfoldsFrameByFrameAndShowsTheRealWindowsAfterTheEndStep) {
    settings::store().setFloat(0.5, QLatin1String(Settings::KXFoldAnimationSpeed));
    NoteController* c = make({0.5, 0});
    const Point closed = model()->headerOriginWhenCollapsed();
    const Point open = model()->expandedHeaderOrigin();
    c->expand(nullptr);

    // The first frame: only the animation window shows, folded flat.
    ASSERT_NE(c->animationWindow(), nullptr);
    ASSERT_NE(c->contentWindow(), nullptr);
    EXPECT_TRUE(c->isAnimating());
    EXPECT_TRUE(model()->isExpanded());
    EXPECT_EQ(c->animationWindow()->alphaValue(), 1.0);
    // The tab window stays on the screen, unseen, holding the keys typed
    // while the note unfolds.
    EXPECT_EQ(c->headerWindow()->alphaValue(), 0.01);
    EXPECT_TRUE(c->headerWindow()->holdsKeys());
    EXPECT_EQ(c->contentWindow()->alphaValue(), 0.0);
    EXPECT_DOUBLE_EQ(c->excessHeight(), open.y - closed.y);
    EXPECT_EQ(c->headerWindow()->frame().origin, open); // across the edge, the windows stand open
    EXPECT_EQ(c->animationWindow()->origamiLayer()->currentHeight(), c->extent() - (open.y - closed.y));

    // Frames: the tab moves p² of the way; the fold shows what lies above the edge.
    clock().runPending();
    struct Step {
        double advance;
    } const steps[] = {{0.125}, {0.125}, {0.125}};
    for (const Step& s : steps) {
        clock().advance(s.advance);
        const float p = c->currentAnimation()->currentProgress();
        const float v = p * p;
        const double proposedY = (1 - v) * closed.y + v * open.y;
        EXPECT_NEAR(c->excessHeight(), open.y - proposedY, 1e-3) << p;
        // The fold layer rounds its height up to whole points.
        EXPECT_EQ(c->animationWindow()->origamiLayer()->currentHeight(), std::ceil(float(c->visibleExtent()))) << p;
        EXPECT_TRUE(c->isAnimating());
    }
    clock().advance(0.125); // the end of the half second
    EXPECT_EQ(c->excessHeight(), 0.0);
    EXPECT_TRUE(c->isAnimating()); // the end step is 0.15 seconds away
    EXPECT_FALSE(c->contentWindow()->isKeyWindow());
    clock().advance(0.14);
    EXPECT_TRUE(c->isAnimating());
    clock().advance(0.02);
    EXPECT_FALSE(c->isAnimating());
    EXPECT_EQ(c->currentAnimation(), nullptr);
    EXPECT_EQ(c->headerWindow()->alphaValue(), 1.0);
    EXPECT_EQ(c->contentWindow()->alphaValue(), 1.0);
    EXPECT_TRUE(c->contentWindow()->isKeyWindow());
    EXPECT_FALSE(c->headerWindow()->holdsKeys()); // the note took the hold over
    ASSERT_NE(c->animationWindow(), nullptr);     // kept, hidden, for the next drag or close
    EXPECT_EQ(c->animationWindow()->alphaValue(), 0.0);
    EXPECT_FALSE(c->animationWindow()->isVisible());

    // Closing: the windows go only at the end step.
    c->collapse(nullptr);
    EXPECT_TRUE(c->isAnimating());
    clock().advance(0.5);
    EXPECT_NE(c->contentWindow(), nullptr);
    clock().advance(0.16);
    EXPECT_EQ(c->contentWindow(), nullptr);
    EXPECT_EQ(c->animationWindow(), nullptr);
    EXPECT_FALSE(model()->isExpanded());
    EXPECT_FALSE(c->isAnimating());
    EXPECT_EQ(c->headerWindow()->frame().origin, closed);
    EXPECT_EQ(c->headerWindow()->alphaValue(), 1.0);
}

// One fold for every whole 150 points of the extent away from the edge (the
// window's height on the bottom and top edges, its width on the sides), and
// never fewer than 2. Extents a model can hold are also checked through an
// animation window made for it.
// Keys typed while a note closes are not its own: a close during the
// opening ends the hold, and a hover opening takes none.
TEST_F(FoldMotionTest, OnlyAnOpeningThatEndsWithTheKeyboardHoldsTheKeys) {
    NoteController* c = make({0.5, 0});
    c->expand(nullptr);
    ASSERT_TRUE(c->headerWindow()->holdsKeys());
    c->collapse(nullptr);
    EXPECT_FALSE(c->headerWindow()->holdsKeys());
    clock().advance(1.0);
    EXPECT_FALSE(model()->isExpanded());

    c->expandWithoutMakingKeyWindow(true);
    EXPECT_FALSE(c->headerWindow()->holdsKeys());
    EXPECT_EQ(c->headerWindow()->alphaValue(), 0.0);
}

TEST_F(FoldMotionTest, TheFoldCountFollowsTheExtent) {
    struct Case {
        double extent;
        unsigned folds;
    } const cases[] = {
        {0, 2},   {300, 2}, {301, 2},   {449, 2},   {449.9, 2}, {450, 3},
        {600, 4}, {899, 5}, {1500, 10}, {2000, 13}, {2010, 13},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.extent);
        EXPECT_EQ(AnimationView::numberOfFoldsForExtent(k.extent), k.folds);
        if (k.extent < 170 || k.extent > 2000 || k.extent != std::floor(k.extent)) continue;
        // Across the edge the other side is some other size.
        for (const auto& [location, window] :
             {std::pair{Point{0.5, 0}, Size{310, k.extent}}, std::pair{Point{0.5, 1}, Size{1200, k.extent}},
              std::pair{Point{0, 0.5}, Size{k.extent, 310}}, std::pair{Point{1, 0.5}, Size{k.extent, 600}}}) {
            auto m = modelAt(location, window);
            EXPECT_EQ(AnimationWindow::numberOfFoldsForModel(m.get()), k.folds) << text(location);
            AnimationWindow animation(m->screen(), m.get(), UIImage(), false);
            EXPECT_EQ(animation.origamiLayer()->numberOfFolds(), k.folds) << text(location);
        }
    }
}

// A sliding fold shows only inside the usable frame of the screen its window
// is on (it slides out of the edge, not out of the dock or a panel), and a
// frame set twice builds its mask once. A folding one is not masked.
TEST_F(FoldMotionTest, ASlidingWindowIsMaskedToItsScreensUsableFrame) {
    struct Case {
        const char* name;
        bool sliding;
        Rect frame;
        QRectF visible; // window coordinates, y up
        QRect painted;  // pixels at scale 1, y down
    } const cases[] = {
        {"folding, over the dock", false, Rect(100, 40, 300, 400), QRectF(), QRect(0, 0, 300, 400)},
        {"over the dock of the primary screen", true, Rect(100, 40, 300, 400), QRectF(-100, 30, 1440, 808),
         QRect(0, 0, 300, 370)},
        {"inside the primary screen's usable frame", true, Rect(100, 200, 300, 400), QRectF(-100, -130, 1440, 808),
         QRect(0, 0, 300, 400)},
        {"under the top panel of the second screen", true, Rect(-600, 1000, 300, 400), QRectF(-680, -824, 1280, 1000),
         QRect(0, 224, 300, 176)},
        {"on no screen", true, Rect(5000, 5000, 300, 400), QRectF(), QRect()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto m = modelAt({0.5, 0});
        AnimationWindow window(m->screen(), m.get(), UIImage(), true);
        window.origamiLayer()->setSlidingAnimation(k.sliding);
        window.setFrame(k.frame);
        // A picture over the whole window shows where the mask lets it.
        auto picture = platform::Layer::layer();
        picture->setAnchorPoint(QPointF(0, 0));
        picture->setFrame(QRectF(0, 0, k.frame.width(), k.frame.height()));
        picture->setBackgroundColor(Qt::red);
        window.animationView()->contentLayer()->addSublayer(picture);
        const QImage image = window.renderFrame(1.0);
        QRect painted;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y))) painted |= QRect(x, y, 1, 1);
        EXPECT_EQ(painted, k.painted);

        ScreenMaskLayer* mask = window.animationView()->screenMaskLayer();
        if (!k.sliding) {
            EXPECT_EQ(mask, nullptr);
            continue;
        }
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(window.animationView()->contentLayer()->mask(), mask);
        EXPECT_EQ(mask->visibleRect(), k.visible);
        window.setFrame(k.frame);
        EXPECT_EQ(window.animationView()->screenMaskLayer(), mask);
    }
}

// The fold's pictures are cut from a snapshot of the content at the scale of
// the screen the note shows on: a note stored open on the second screen
// (scale 2) folds with every slice filled, when it is made and when it is
// opened again (as aligning all notes does).
TEST_F(FoldMotionTest, ANoteStoredOpenOnTheSecondScreenFoldsWithNoEmptySlices) {
    const auto checkSlices = [](NoteController* c, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_NE(c->animationWindow(), nullptr);
        const auto& panels = c->animationWindow()->origamiLayer()->transformLayers();
        ASSERT_FALSE(panels.empty());
        for (size_t i = 0; i < panels.size(); ++i) {
            const platform::Layer* slice = panels[i]->imageLayer().get();
            ASSERT_NE(slice, nullptr);
            EXPECT_EQ(slice->contentsScale(), 2.0) << i;
            const QImage pixels = slice->contents();
            ASSERT_FALSE(pixels.isNull()) << i;
            int empty = 0;
            for (int y = 0; y < pixels.height(); ++y)
                for (int x = 0; x < pixels.width(); ++x)
                    if (qAlpha(pixels.pixel(x, y)) == 0) ++empty;
            EXPECT_EQ(empty, 0) << "slice " << i << " of " << pixels.width() << "x" << pixels.height();
        }
    };
    for (const Point location : {Point{0.5, 0}, Point{0, 0.5}}) {
        SCOPED_TRACE(text(location));
        NoteController* c = make(location, true, {310, 410}, 1);
        ASSERT_EQ(model()->screen()->scaleFactor, 2.0);
        checkSlices(c, "made open");
        c->expand(nullptr);
        checkSlices(c, "opened again");
        finishAnimation();
        EXPECT_TRUE(model()->isExpanded());
    }
}

TEST_F(FoldMotionTest, DurationsThatAreNotFiniteOrNegativeCountAsZero) {
    struct Case {
        double speed;
        double duration;
    } const cases[] = {{0.3, 0.3},
                       {0, 0},
                       {-1, 0},
                       {std::numeric_limits<double>::quiet_NaN(), 0},
                       {std::numeric_limits<double>::infinity(), 0}};
    for (const Case& k : cases) {
        settings::store().setFloat(k.speed, QLatin1String(Settings::KXFoldAnimationSpeed));
        NoteController* c = make({0.5, 0});
        c->expand(nullptr);
        ASSERT_NE(c->currentAnimation(), nullptr);
        EXPECT_FLOAT_EQ(float(c->currentAnimation()->duration()), float(k.duration)) << k.speed;
    }
}

TEST_F(FoldMotionTest, ClosingAClosedTabAtRestDoesNothing) {
    NoteController* c = make({0.5, 0});
    model()->setDirty(true);
    c->collapse(nullptr);
    EXPECT_FALSE(c->isAnimating());
    EXPECT_EQ(c->animationWindow(), nullptr);
    EXPECT_EQ(saves_, 0);
    EXPECT_EQ(c->headerWindow()->alphaValue(), 1.0);
}

// An end step that was already on its way when a newer animation started
// must not apply its outcome over the newer one.
TEST_F(FoldMotionTest, ALateEndStepOfAnEarlierAnimationLeavesTheNewerOneAlone) {
    NoteController* c = make({0.5, 0}, true);
    c->collapse(nullptr);
    clock().runPending(); // the closing ends; its end step is 0.15 s away
    clock().advance(0.1);
    c->expand(nullptr); // opens again from where it stands
    const quint64 generation = c->animationGeneration();
    clock().runPending();
    clock().advance(0.05); // the closing's end step lands now
    EXPECT_TRUE(model()->isExpanded());
    EXPECT_NE(c->contentWindow(), nullptr);
    EXPECT_NE(c->animationWindow(), nullptr);
    EXPECT_TRUE(c->isAnimating());
    EXPECT_EQ(c->animationGeneration(), generation);
    clock().advance(0.1); // the opening's own end step
    EXPECT_FALSE(c->isAnimating());
    EXPECT_TRUE(model()->isExpanded());
    ASSERT_NE(c->contentWindow(), nullptr);
    EXPECT_EQ(c->contentWindow()->alphaValue(), 1.0);
    EXPECT_TRUE(c->contentWindow()->isKeyWindow());
}

// ---------------------------------------------------------------- closing a dirty note

TEST_F(FoldMotionTest, ADirtyNoteClosesOnlyOnceItsSaveSucceeded) {
    struct Case {
        const char* name;
        bool succeeds;
        bool openAfter;
    } const cases[] = {{"saved", true, false}, {"save failed", false, true}};
    for (const Case& k : cases) {
        saves_ = 0;
        saveSucceeds_ = k.succeeds;
        NoteController* c = make({0.5, 0}, true);
        model()->setDirty(true);
        c->collapse(nullptr);
        EXPECT_EQ(saves_, 1) << k.name;
        EXPECT_EQ(c->isAnimating(), !k.openAfter) << k.name;
        finishAnimation();
        EXPECT_EQ(model()->isExpanded(), k.openAfter) << k.name;
        EXPECT_EQ(c->contentWindow() != nullptr, k.openAfter) << k.name;
        EXPECT_EQ(model()->isDirty(), !k.succeeds) << k.name;
        EXPECT_FALSE(c->isAnimating()) << k.name;
        EXPECT_EQ(saves_, 1) << k.name; // no retry loop
    }
}

// The document writes from the event loop: the close waits for the outcome.
TEST_F(FoldMotionTest, ACloseWaitsForTheDocumentsOwnWrite) {
    DocumentSaver::setInstance(nullptr); // the program's own: the document writes itself
    struct Case {
        const char* name;
        bool writable;
        bool openAfter;
    } const cases[] = {{"written", true, false}, {"write failed", false, true}};
    for (const Case& k : cases) {
        NoteController* c = make({0.5, 0}, true);
        QTextDocument text(QStringLiteral("unsaved words"));
        model()->setAttributedString(&text);
        const QString folder = k.writable ? scratch(QStringLiteral("notes"))
                                          : scratch(QStringLiteral("missing/deeper"));
        if (k.writable) QDir().mkpath(folder);
        document_->setFileURL(QUrl::fromLocalFile(folder + QStringLiteral("/note.rtf")));
        document_->setFileType(kRTFDocumentType);
        model()->setDirty(true);
        c->collapse(nullptr);
        EXPECT_TRUE(c->isWaitingForSaveToClose()) << k.name;
        EXPECT_TRUE(model()->isExpanded()) << k.name;
        for (int i = 0; i < 5; ++i) clock().runPending();
        finishAnimation();
        EXPECT_EQ(model()->isExpanded(), k.openAfter) << k.name;
        EXPECT_EQ(model()->isDirty(), k.openAfter) << k.name;
        EXPECT_FALSE(c->isWaitingForSaveToClose()) << k.name;
    }
}

// Through the document controller, as the program saves: a close that fails
// to write keeps the note open and dirty however often it is tried, and the
// user hears of it once.
TEST_F(FoldMotionTest, AFailingWriteKeepsTheNoteOpenWithOneAlert) {
    KXDocumentController documents;
    int alerts = 0;
    platform::ScopedFake<AlertPresenter, note_fakes::AnsweringAlerts> countAlerts([&alerts](const KXAlert&) {
        ++alerts;
        return KXAlertResponse::Default;
    });
    platform::ScopedFake<DocumentSaver, note_fakes::SavingDocuments> saver(
        [&documents](KXDocument* d) { documents.saveThisDocument(d); });
    NoteController* c = make({0.5, 0}, true);
    QTextDocument text(QStringLiteral("unsaved words"));
    model()->setAttributedString(&text);
    document_->setFileURL(QUrl::fromLocalFile(scratch(QStringLiteral("gone/away/note.rtf"))));
    document_->setFileType(kRTFDocumentType);
    for (int attempt = 0; attempt < 3; ++attempt) {
        model()->setDirty(true);
        c->collapse(nullptr);
        for (int i = 0; i < 5; ++i) clock().runPending();
        finishAnimation();
        EXPECT_TRUE(model()->isExpanded()) << attempt;
        EXPECT_TRUE(model()->isDirty()) << attempt;
        EXPECT_NE(c->contentWindow(), nullptr) << attempt;
        EXPECT_FALSE(c->isAnimating()) << attempt;
    }
    EXPECT_EQ(alerts, 1);
}

// ---------------------------------------------------------------- hiding

// With automatic hiding, a closed note's tab slides off its edge. Opening,
// pulling or dragging the tab before the slide ends takes it over: the slide's
// end leaves the tab alone, so it stays viewable (an open note keeps its tab to
// close it with).
TEST_F(FoldMotionTest, TakingTheTabDuringItsHideSlideKeepsItViewable) {
    settings::store().setBool(true, QLatin1String(Settings::KXAutoHide));
    // A slow slide, so that it would end after the opening has finished.
    settings::store().setFloat(1.0, QLatin1String(Settings::KXHideAnimationSpeed));
    enum class Take { Expand, Click, Pull, DragAlong };
    struct Case {
        const char* name;
        Take take;
        bool openAfter;
    } const cases[] = {
        {"opened by a command", Take::Expand, true},
        {"opened by a click", Take::Click, true},
        {"pulled open", Take::Pull, true},
        {"dragged along its edge", Take::DragAlong, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NoteController* c = make({0.5, 0}, true);
        c->collapse(nullptr);
        finishAnimation();
        ASSERT_FALSE(model()->isExpanded());
        ASSERT_NE(c->headerWindow()->hideAnimation(), nullptr);
        clock().advance(0.2); // the picture is partly off the edge
        HeaderImageView* tab = c->headerWindow()->movableView();
        switch (k.take) {
        case Take::Expand: c->expand(nullptr); break;
        case Take::Click:
            setMouse(tabCentre());
            press(tab);
            release(tab);
            break;
        case Take::Pull: release(pressAndDrag({0, 120})); break;
        case Take::DragAlong: release(pressAndDrag({150, 0})); break;
        }
        // Past every end step, and past the time the slide would have ended.
        for (int i = 0; i < 4; ++i) finishAnimation();
        clock().advance(1.0);
        EXPECT_EQ(model()->isExpanded(), k.openAfter);
        EXPECT_EQ(c->headerWindow()->hideAnimation(), nullptr);
        EXPECT_EQ(c->headerWindow()->alphaValue(), 1.0);
        EXPECT_TRUE(c->headerWindow()->isVisible());
        EXPECT_EQ(tab->layerTransform(), (Point{0, 0}));
    }
}

// ---------------------------------------------------------------- hover watch

// An item opened by the pointer (resting on its tab with "open on hover", or a
// file dragged over it) is watched every half second and closes once the
// pointer is more than 50 points outside its content window.
TEST_F(FoldMotionTest, TheHoverWatchClosesBeyondFiftyPoints) {
    enum class Opened { PointerEntry, FileDrag, Watch };
    struct Case {
        Opened opened;
        Point beside; // from the content window's right (x) or top (y) side, at its middle
        bool openAfter;
    } const cases[] = {
        {Opened::Watch, {49, 0}, true},         {Opened::Watch, {50, 0}, true},
        {Opened::Watch, {51, 0}, false},        {Opened::Watch, {0, 50}, true},
        {Opened::Watch, {0, 51}, false},        {Opened::PointerEntry, {49, 0}, true},
        {Opened::PointerEntry, {51, 0}, false}, {Opened::FileDrag, {51, 0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.opened) << " " << text(k.beside));
        settings::store().setBool(k.opened == Opened::PointerEntry, QLatin1String(Settings::KXExpandWithMouseOver));
        NoteController* c = make({0.5, 0});
        MovableView* tab = c->headerWindow()->movableView();
        switch (k.opened) {
        case Opened::PointerEntry: c->windowCursorDidEnter(tab); break;
        case Opened::FileDrag: c->windowDraggingMouseEntered(tab); break;
        case Opened::Watch: c->expandWithCollapseTimer(); break;
        }
        finishAnimation();
        ASSERT_TRUE(model()->isExpanded());
        ASSERT_TRUE(c->isCollapseTimerActive());
        const Rect content = c->contentWindow()->frame();
        setMouse(k.beside.x > 0 ? Point{content.maxX() + k.beside.x, content.midY()}
                                : Point{content.midX(), content.maxY() + k.beside.y});
        clock().advance(0.5);
        finishAnimation();
        EXPECT_EQ(model()->isExpanded(), k.openAfter);
        EXPECT_EQ(c->isCollapseTimerActive(), k.openAfter);
    }
}

// ---------------------------------------------------------------- release

TEST_F(FoldMotionTest, ReleaseOfAClosedTabClickOrMoveFlickOrNot) {
    struct Case {
        const char* name;
        Point by;
        double seconds;
        bool opens;
    } const cases[] = {
        {"3 points is a click", {3, 3}, 0.25, true},
        {"4 points across is a move", {0, 4}, 0.25, false},
        {"4 points along is a move", {4, 0}, 0.25, false},
        {"200 pt/s away is no flick", {0, 25}, 0.125, false},
        {"201 pt/s away flicks open", {0, 25.125}, 0.125, true},
        {"a flick toward the edge does not open", {0, -25.125}, 0.125, false},
    };
    for (const Case& k : cases) {
        NoteController* c = make({0.5, 0});
        MovableView* tab = pressAndDrag(k.by, k.seconds);
        release(tab);
        finishAnimation();
        EXPECT_EQ(model()->isExpanded(), k.opens) << k.name;
        EXPECT_EQ(c->contentWindow() != nullptr, k.opens) << k.name;
    }
}

TEST_F(FoldMotionTest, ReleaseOfAnOpenNoteFlickTowardTheEdgeCloses) {
    struct Case {
        const char* name;
        Point by;
        double seconds;
        bool closes;
    } const cases[] = {
        {"click (no drag step)", {0, 0}, 0, true},
        {"200 pt/s toward the edge springs back open", {0, -25}, 0.125, false},
        {"201 pt/s toward the edge closes", {0, -25.125}, 0.125, true},
    };
    for (const Case& k : cases) {
        NoteController* c = make({0.5, 0}, true);
        MovableView* tab = c->headerWindow()->movableView();
        if (k.seconds > 0) {
            tab = pressAndDrag(k.by, k.seconds);
        } else {
            setMouse(tabCentre());
            press(tab);
        }
        release(tab);
        finishAnimation();
        EXPECT_EQ(model()->isExpanded(), !k.closes) << k.name;
        EXPECT_EQ(c->excessHeight(), 0.0) << k.name;
    }
}

TEST_F(FoldMotionTest, AClosedTabPulledMoreThanFiftyPointsOpensUnderThePointer) {
    struct Case {
        double pull;
        bool opens;
    } const cases[] = {{50, false}, {51, true}};
    for (const Case& k : cases) {
        NoteController* c = make({0.5, 0});
        const Point closed = c->headerWindow()->frame().origin;
        MovableView* tab = pressAndDrag({0, k.pull});
        EXPECT_EQ(model()->isExpanded(), k.opens) << k.pull;
        if (!k.opens) {
            EXPECT_EQ(c->headerWindow()->frame().origin.y, closed.y);
            release(tab);
            continue;
        }
        EXPECT_EQ(c->animationWindow()->alphaValue(), 1.0);
        // The step that opens it already unfolds it under the pointer (the
        // held tab window shows nothing meanwhile: the fold's tab is the one).
        EXPECT_NEAR(c->visibleExtent(), k.pull + 4, 1.0);
        // The next step unfolds by the pull distance plus the descender.
        clock().advance(0.25);
        setMouse({tabCentre().x, closed.y + 14 + k.pull + 30});
        drag(tab);
        EXPECT_NEAR(c->visibleExtent(), k.pull + 30 + 4, 1.0);
        release(tab);
        finishAnimation();
        EXPECT_TRUE(model()->isExpanded());
        EXPECT_EQ(c->excessHeight(), 0.0);
    }
}

// ---------------------------------------------------------------- sticky, detach, edges

TEST_F(FoldMotionTest, AnOpenNoteStaysDockedUpTo69PointsAndFloatsFreeAt70) {
    struct Case {
        double by;
        bool sticky, detached;
    } const cases[] = {{30, true, false}, {69, true, false}, {70, false, true}};
    for (const Case& k : cases) {
        NoteController* c = make({0.5, 0}, true);
        MovableView* tab = pressAndDrag({0, k.by});
        EXPECT_EQ(c->stickDif(), k.by);
        EXPECT_EQ(c->sticky(), k.sticky) << k.by;
        EXPECT_EQ(model()->isDetached(), k.detached) << k.by;
        const Point released = c->headerWindow()->frame().origin;
        release(tab);
        clock().advance(0.1); // a sticky note snaps back within 0.1 s
        finishAnimation();
        EXPECT_TRUE(model()->isExpanded());
        const Point expected = k.sticky ? model()->expandedHeaderOrigin() : released;
        EXPECT_EQ(c->headerWindow()->frame().origin, expected) << k.by;
    }
}

// The tab window keeps the pointer grab of the drag: it stays on the screen
// while the animation window replaces the content.
TEST_F(FoldMotionTest, WhileAnOpenNoteIsDraggedTheFoldShowsAndTheTabKeepsThePointer) {
    NoteController* c = make({0.5, 0}, true);
    MovableView* tab = pressAndDrag({0, 30});
    EXPECT_TRUE(c->isDragging());
    EXPECT_EQ(c->animationWindow()->alphaValue(), 1.0);
    EXPECT_EQ(c->contentWindow()->alphaValue(), 0.0);
    // On the screen (alpha above 0), unseen where alpha is shown.
    EXPECT_GT(c->headerWindow()->alphaValue(), 0.0);
    EXPECT_LE(c->headerWindow()->alphaValue(), platform::Window::isCompositing() ? 0.01 : 1.0);
    EXPECT_TRUE(c->headerWindow()->isVisible());
    release(tab); // sticky: it snaps back in 0.1 seconds
    EXPECT_FALSE(c->isDragging());
    clock().advance(0.1);
    finishAnimation();
    EXPECT_EQ(c->animationWindow()->alphaValue(), 0.0);
    EXPECT_EQ(c->contentWindow()->alphaValue(), 1.0);
    EXPECT_EQ(c->headerWindow()->alphaValue(), 1.0);
}

TEST_F(FoldMotionTest, AnOpenNoteMovesToAnotherEdgeWithin25Points) {
    struct Case {
        const char* name;
        Point pointer;
        EdgeAnchor anchor;
    } const cases[] = {
        {"24 from the left", {24, 450}, EdgeAnchorLeft},
        {"25 from the left", {25, 450}, EdgeAnchorBottom},
        {"24 from the right", {1416, 450}, EdgeAnchorRight},
        {"24 from the top", {700, 878 - 24}, EdgeAnchorTop},
        // Near two edges at once: the later of bottom, top, left, right wins,
        // and a step changes edge once only.
        {"corner of bottom and left", {10, 80}, EdgeAnchorLeft},
    };
    for (const Case& k : cases) {
        NoteController* c = make({0.5, 0}, true);
        MovableView* tab = c->headerWindow()->movableView();
        setMouse(tabCentre());
        press(tab);
        clock().advance(0.25);
        setMouse(k.pointer);
        // The grab point moves to the centre of the tab, measured with the
        // sizes before the change.
        const Size cs = model()->contentSize();
        const double hh = model()->headerHeight();
        drag(tab);
        EXPECT_EQ(model()->anchor(), k.anchor) << k.name;
        if (k.anchor != EdgeAnchorBottom) {
            const Point grab = IsTopOrBottomAnchor(k.anchor) ? Point{cs.width / 2, hh / 2}
                                                             : Point{hh / 2, cs.height / 2};
            EXPECT_EQ(tab->mouseDownLocation(), grab) << k.name;
        }
        release(tab);
        finishAnimation();
    }
}

TEST_F(FoldMotionTest, AnOpenNoteDraggedOntoTheSecondScreenTakesItsIndex) {
    NoteController* c = make({0.5, 0}, true);
    MovableView* tab = c->headerWindow()->movableView();
    setMouse(tabCentre());
    press(tab);
    setMouse({-640, 700});
    drag(tab);
    EXPECT_EQ(model()->screenIndex(), 1u);
    EXPECT_EQ(model()->anchor(), EdgeAnchorBottom);
    EXPECT_EQ(c->excessHeight(), 0.0);
    release(tab);
    finishAnimation();
}

// ---------------------------------------------------------------- resizing

TEST_F(FoldMotionTest, ResizingStopsAtTheMinimumAndRemembersTheSizePerType) {
    // clang-format off
    struct Case {
        const char* name;
        qint64 handle;
        Point by;
        QString fileType;
        Size windowSize;
        const char* key;
    } const cases[] = {
        {"top handle down past the bottom", MoveTypeResizeTop, {0, -1000}, kRTFDocumentType, {310, 170},
         Settings::DataModelWindowSizeRTFDocumentType},
        {"bottom handle up past the top", MoveTypeResizeBottom, {0, 1000}, kRTFDDocumentType, {310, 170},
         Settings::DataModelWindowSizeRTFDocumentType},
        {"right handle left past the left", MoveTypeResizeRight, {-1000, 0}, kFolderDocumentType, {170, 410},
         Settings::DataModelWindowSize},
        {"top handle up 30", MoveTypeResizeTop, {0, 30}, kFolderDocumentType, {310, 440},
         Settings::DataModelWindowSize},
    };
    // clang-format on
    for (const Case& k : cases) {
        settings::store().removeObject(QLatin1String(k.key));
        NoteController* c = make({0.5, 0}, true);
        document_->setFileType(k.fileType);
        MovableView handle;
        handle.setMoveType(k.handle);
        handle.setDelegate(c);
        const Point start{700, 300};
        setMouse(start);
        press(&handle);
        EXPECT_TRUE(c->isResizing());
        EXPECT_EQ(c->animationWindow(), nullptr) << k.name;
        setMouse({start.x + k.by.x, start.y + k.by.y});
        drag(&handle);
        EXPECT_EQ(model()->windowSize(), k.windowSize) << k.name;
        EXPECT_EQ(settings::store().stringForKey(QLatin1String(k.key)), platform::stringFromSize(k.windowSize))
            << k.name;
        EXPECT_TRUE(model()->isDirty());
        release(&handle);
        EXPECT_FALSE(c->isResizing());
        ASSERT_NE(c->animationWindow(), nullptr) << k.name;
        EXPECT_EQ(c->animationWindow()->alphaValue(), 0.0);
        EXPECT_EQ(c->contentWindow()->frame(), c->mainRectInScreen().insetBy(-6, -6)) << k.name;
        handle.setDelegate(nullptr);
    }
}

} // namespace
