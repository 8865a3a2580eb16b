// The edge strips: which strips the masks give, where they lie, what a
// pointer resting on one, a click and a drop do; and the edge chooser
// overlay that sets the masks.
#include "NotesTestSupport.h"

#include "notes/KXEdgeClickManager.h"
#include "notes/KXEdgeClickSettingViewController.h"
#include "notes/KXEdgeClickView.h"
#include "platform/FakeScreens.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "settings/Settings.h"
#include "themes/Theme.h"
#include "themes/ThemeManager.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QUrl>

using namespace notes_test;
using platform::Rect;
using platform::ScreenInfo;
using ScopedFakeScreens = platform::ScopedFake<platform::ScreenSource, platform::FakeScreens>;

namespace {

// The second rect is 23 units shorter than the first. The strips are expected along the first one:
// the top strip lies at 899, not at 876.
const ScreenInfo kPrimary{"primary", Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 877), 1.0};
// Adjoins the primary on the right with its top at the same height (-124 + 1024 = 900), while its
// bottom lies below zero. Strip sums that forget to add a screen's origin therefore show up on
// this screen.
const ScreenInfo kSecond{"second", Rect(1440, -124, 1280, 1024), Rect(1440, -124, 1280, 1024), 1.0};

// What the strips hand on.
struct Click {
    long anchor;
    // Invalid for a plain click, otherwise a string, a list of folder paths or a pointer to a rich
    // text document. The tests compare the pointer with null and do not follow it after the call.
    QVariant contents;
    QString text; // of rich text, read during the call
    bool pictures = false;
    QString theme;
};

// Keeps one entry per call in call order, so a test can count the notes asked for as well as look
// at them.
class RecordingDelegate : public KXEdgeClickManagerDelegate {
public:
    void edgeClickedOn(long anchor, const QVariant& contents, const Theme* theme) override {
        Click click{anchor, contents, {}, false, theme ? theme->identifier() : QString()};
        // The cast yields null for a variant of another type, so strings and folder lists skip
        // this branch and leave text empty and pictures false.
        if (auto* rich = contents.value<QTextDocument*>()) {
            click.text = rich->toPlainText();
            click.pictures = platform::rtf::documentHasAttachments(*rich);
        }
        clicks.push_back(click);
    }
    std::vector<Click> clicks;
};

class EdgeStripTest : public NotesTest {
protected:
    // Writes the mask only. The tests call it before they build a manager, or before setScreens
    // makes a standing one build its strips again.
    void setMask(long screen, long mask) { settings::setInteger(Settings::edgeClickWindowKey(screen), mask); }

    // The frames and anchors of the strips, in the order they were made.
    static std::vector<std::pair<EdgeAnchor, Rect>> strips(const KXEdgeClickManager& manager) {
        std::vector<std::pair<EdgeAnchor, Rect>> out;
        for (const auto& window : manager.windows())
            out.push_back({manager.viewOfWindow(window.get())->anchor(), window->frame()});
        return out;
    }

    // Null when the masks gave no strip, so callers assert on it first. The view belongs to the
    // manager's present windows; fetch it again after a change of the screens.
    KXEdgeClickView* firstStrip(const KXEdgeClickManager& m) {
        return m.windows().empty() ? nullptr : m.viewOfWindow(m.windows().front().get());
    }

    // The strips of the masks set so far, handing on to the delegate.
    KXEdgeClickView* makeStrips() {
        // Replaces any earlier manager, and with it the strips handed out before. The masks must
        // already be set at this point.
        manager.emplace();
        manager->setDelegate(&delegate);
        return firstStrip(*manager);
    }

    // The pointer entering the primary screen's bottom strip.
    KXEdgeClickView* pointerOnBottomStrip() {
        setMask(0, 4);
        KXEdgeClickView* strip = makeStrips();
        // The point lies inside the strip Rect(5, 0, 1430, 2). It is set before mouseEntered
        // because the strip asks the screen source where the pointer is, not just the event.
        screens->setMouseLocation({700, 1});
        if (strip) strip->mouseEntered();
        return strip;
    }

    // The strips go while the base fixture is still up, so none of them outlives what the base
    // takes down.
    void TearDown() override {
        manager.reset();
        NotesTest::TearDown();
    }

    // Declared before the manager, so the fake screens are in place when the manager is built and
    // are destroyed after it.
    ScopedFakeScreens screens{QVector<ScreenInfo>{kPrimary, kSecond}};
    RecordingDelegate delegate;
    std::optional<KXEdgeClickManager> manager;
};

TEST(EdgeStripGeometry, TheStripsOfAScreenLieAlongItsEdgesLeavingTheCorners) {
    // With y growing upwards, each strip is 2 thick and stops 5 short of both corners: 1440 - 10 =
    // 1430 long, or 900 - 10 = 890. The right one starts at 1440 - 2 = 1438. The top one starts at
    // 900 - 1 = 899, so half of its thickness reaches past the screen.
    const Rect screen(0, 0, 1440, 900);
    struct Case {
        EdgeAnchor anchor;
        Rect strip;
    } const cases[] = {
        {EdgeAnchorBottom, Rect(5, 0, 1430, 2)},
        {EdgeAnchorTop, Rect(5, 899, 1430, 2)},
        {EdgeAnchorLeft, Rect(0, 5, 2, 890)},
        {EdgeAnchorRight, Rect(1438, 5, 2, 890)},
    };
    for (const Case& c : cases) EXPECT_EQ(KXEdgeClickManager::stripFrame(c.anchor, screen), c.strip) << c.anchor;
}

TEST(EdgeStripGeometry, AMaskGivesItsEdgesBottomTopLeftRight) {
    using Anchors = std::vector<EdgeAnchor>;
    // The bits are 1 for left, 2 for right, 4 for bottom and 8 for top. An empty mask gives an
    // empty list.
    EXPECT_EQ(KXEdgeClickManager::anchorsForMask(0), Anchors{});
    EXPECT_EQ(KXEdgeClickManager::anchorsForMask(15),
              (Anchors{EdgeAnchorBottom, EdgeAnchorTop, EdgeAnchorLeft, EdgeAnchorRight}));
    // 5 is 4 | 1. Left has the lower bit, yet bottom comes first: the order is fixed and does not
    // follow the bit values.
    EXPECT_EQ(KXEdgeClickManager::anchorsForMask(5), (Anchors{EdgeAnchorBottom, EdgeAnchorLeft}));
    // Other bits are ignored.
    EXPECT_EQ(KXEdgeClickManager::anchorsForMask(16 | 2), Anchors{EdgeAnchorRight});
}

TEST_F(EdgeStripTest, EveryScreenGetsTheStripsOfItsOwnMask) {
    setMask(0, 8);
    setMask(1, 4 | 2);
    KXEdgeClickManager built;
    using Strips = std::vector<std::pair<EdgeAnchor, Rect>>;
    // The first screen's strips come before the second's. On the second, the bottom strip starts
    // at 1440 + 5 = 1445, and the right one at 1440 + 1280 - 2 = 2718 and -124 + 5 = -119.
    EXPECT_EQ(strips(built), (Strips{{EdgeAnchorTop, Rect(5, 899, 1430, 2)},
                                     {EdgeAnchorBottom, Rect(1445, -124, 1270, 2)},
                                     {EdgeAnchorRight, Rect(2718, -119, 2, 1014)}}));
    for (const auto& window : built.windows()) {
        EXPECT_EQ(window->level(), platform::kDraggingWindowLevel);
        EXPECT_EQ(window->collectionBehavior(), 17u);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isOpaque());
    }
    // A screen without a mask has none; a change of the screens builds them again.
    setMask(1, 0);
    // The list is the same as before, so this also shows that the strips are built again without
    // comparing old and new screens. The new mask is read on that occasion.
    screens->setScreens({kPrimary, kSecond});
    EXPECT_EQ(strips(built), (Strips{{EdgeAnchorTop, Rect(5, 899, 1430, 2)}}));
}

TEST_F(EdgeStripTest, TheMasksStayWithTheirScreensWhenTheScreensAreListedInAnotherOrder) {
    const ScreenInfo third{"third", Rect(-1280, 0, 1280, 800), Rect(-1280, 0, 1280, 800), 1.0};
    setMask(1, 4); // left of the primary: the third screen in any listing
    // Number 2 is the screen to the right of the primary. In both listings below the numbers
    // follow the screens' positions from left to right after the primary, not their index in the
    // list.
    setMask(2, 8);
    for (const QVector<ScreenInfo>& listed :
         {QVector<ScreenInfo>{kPrimary, third, kSecond}, QVector<ScreenInfo>{kPrimary, kSecond, third}}) {
        screens->setScreens(listed);
        KXEdgeClickManager built;
        using Strips = std::vector<std::pair<EdgeAnchor, Rect>>;
        // Mask 1 lands at -1280 + 5 = -1275 and mask 2 at 1440 + 5 = 1445, its top edge at 900 - 1
        // = 899. Numbering by index would swap the two in one of the listings.
        EXPECT_EQ(strips(built),
                  (Strips{{EdgeAnchorBottom, Rect(-1275, 0, 1270, 2)}, {EdgeAnchorTop, Rect(1445, 899, 1270, 2)}}));
    }
}

TEST_F(EdgeStripTest, RestingOnAStripMakesItClickableAfterTheDelayAndAClickMakesANote) {
    settings::setFloat(QLatin1String(Settings::KXClickDelay), 0.3);
    KXEdgeClickView* strip = pointerOnBottomStrip();
    ASSERT_NE(strip, nullptr);
    // Waiting: clicks go through to what lies beneath, and nothing is shown.
    EXPECT_FALSE(strip->takesClicks());
    // 0.2 of the 0.3 seconds have passed, so the strip must still be waiting.
    clock->advance(0.2);
    EXPECT_FALSE(strip->takesClicks());
    EXPECT_EQ(strip->edgeWindow(), nullptr);
    // Brings the total to 0.35, past the delay with some room for the step at which the strip
    // polls.
    clock->advance(0.15);
    EXPECT_TRUE(strip->takesClicks());
    ASSERT_NE(strip->edgeWindow(), nullptr);
    EXPECT_DOUBLE_EQ(strip->edgeWindow()->alphaValue(), 0.7);
    EXPECT_EQ(strip->edgeWindow()->level(), platform::kMainMenuWindowLevel + 3);
    // The preview sits at the pointer, above the strip. If it took mouse events, it would get the
    // click meant for the strip.
    EXPECT_TRUE(strip->edgeWindow()->ignoresMouseEvents());
    // Closes the preview and calls the delegate before it returns, so the results can be read
    // without moving the clock.
    strip->mouseUp();
    EXPECT_EQ(strip->edgeWindow(), nullptr);
    ASSERT_EQ(delegate.clicks.size(), 1u);
    EXPECT_EQ(delegate.clicks[0].anchor, long(EdgeAnchorBottom));
    // An invalid variant stands for a click without contents, which is how the delegate tells it
    // from a drop.
    EXPECT_FALSE(delegate.clicks[0].contents.isValid());
    EXPECT_EQ(delegate.clicks[0].theme, ThemeManager::sharedManager()->defaultCharacterTheme()->identifier());
}

TEST_F(EdgeStripTest, APointerThatLeavesWithinTheDelayLeavesNothingAndTheStripTakesClicksAgain) {
    settings::setFloat(QLatin1String(Settings::KXClickDelay), 0.3);
    KXEdgeClickView* strip = pointerOnBottomStrip();
    ASSERT_NE(strip, nullptr);
    clock->advance(0.1);
    // The strip hears no leaving while clicks pass through: the pointer is polled.
    screens->setMouseLocation({700, 40});
    // Now at 0.2 seconds, still within the delay: the poll must have noticed the leaving before
    // the delay ran out.
    clock->advance(0.1);
    EXPECT_TRUE(strip->takesClicks());
    // Runs well past the 0.3 seconds, to show that the abandoned wait does not bring up a preview
    // late.
    clock->advance(1.0);
    EXPECT_EQ(strip->edgeWindow(), nullptr);
}

TEST_F(EdgeStripTest, WithNotesDisabledRestingNeverEnablesTheStrip) {
    settings::store().setBool(true, Settings::KXDisableNotes);
    KXEdgeClickView* strip = pointerOnBottomStrip();
    ASSERT_NE(strip, nullptr);
    // Far longer than the delay: the strip goes on letting clicks through for as long as the
    // pointer rests there.
    clock->advance(5.0);
    EXPECT_EQ(strip->edgeWindow(), nullptr);
    EXPECT_FALSE(strip->takesClicks());
    // The pointer at rest is polled less often, and its leaving still seen.
    screens->setMouseLocation({700, 40});
    // One full interval contains a poll, wherever in its cycle the strip was when the pointer
    // moved.
    clock->advance(KXEdgeClickView::kRestingPollInterval);
    EXPECT_TRUE(strip->takesClicks());
}

TEST_F(EdgeStripTest, ThePreviewFollowsThePointerAndClosesAfterTenSeconds) {
    KXEdgeClickView* strip = pointerOnBottomStrip();
    ASSERT_NE(strip, nullptr);
    // No delay is set in this test, and the default one is short enough to be over after this
    // step.
    clock->advance(0.01);
    ASSERT_NE(strip->edgeWindow(), nullptr);
    const Rect first = strip->edgeWindow()->frame();
    screens->setMouseLocation({800, 1});
    clock->advance(0.05);
    // The pointer went from 700 to 800, so the middle of the preview moves by the same 100. The
    // middles are compared because the preview is centred on the pointer.
    EXPECT_DOUBLE_EQ(strip->edgeWindow()->frame().midX(), first.midX() + 100);
    clock->advance(10.0);
    EXPECT_EQ(strip->edgeWindow(), nullptr);
    EXPECT_TRUE(strip->takesClicks()); // clickable until the pointer leaves
    // The pointer resting on a clickable strip wakes nothing: the strip hears
    // it leave. Crossings with the pointer still on the strip do not count.
    EXPECT_EQ(clock->pendingCount(), 0u);
    QEvent leave(QEvent::Leave);
    // The pointer is still at (800, 1), inside the strip, so this leaving must be ignored. Were it
    // taken as real, the entry that follows would start the delay again and takesClicks would turn
    // false.
    QCoreApplication::sendEvent(strip, &leave);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(800, 1));
    QCoreApplication::sendEvent(strip, &enter);
    EXPECT_TRUE(strip->takesClicks()) << "still the first entry";
    // The location changes before the event is sent, since the strip checks it to decide whether
    // the pointer has really left.
    screens->setMouseLocation({800, 40});
    QCoreApplication::sendEvent(strip, &leave);
    screens->setMouseLocation({800, 1});
    QCoreApplication::sendEvent(strip, &enter);
    // The clock has not moved since the entry, so even a very short delay is still running.
    EXPECT_FALSE(strip->takesClicks()) << "a new entry waits for the delay again";
}

TEST(EdgeStripPreview, ThePreviewSitsAtThePointerOnItsDescender) {
    const platform::Point m{500, 400};
    const platform::Size size{40, 30};
    // The preview is centred along the edge and shifted across it by the descender, here 4.
    // Bottom: 500 - 40 / 2 = 480 and 400 - 4 = 396. Top: 400 - 30 + 4 = 374. Left: 500 - 4 = 496
    // and 400 - 30 / 2 = 385. Right: 500 - 40 + 4 = 464.
    EXPECT_EQ(KXEdgeClickView::edgeWindowOrigin(EdgeAnchorBottom, m, size, 4), (platform::Point{480, 396}));
    EXPECT_EQ(KXEdgeClickView::edgeWindowOrigin(EdgeAnchorTop, m, size, 4), (platform::Point{480, 374}));
    EXPECT_EQ(KXEdgeClickView::edgeWindowOrigin(EdgeAnchorLeft, m, size, 4), (platform::Point{496, 385}));
    EXPECT_EQ(KXEdgeClickView::edgeWindowOrigin(EdgeAnchorRight, m, size, 4), (platform::Point{464, 385}));
}

// ---------------------------------------------------------------- drops

class EdgeDropTest : public EdgeStripTest {
protected:
    // The base comes first, then the mask, then the strips that read it. A failed assertion here
    // keeps the test body from running, so the tests may use the strip without checking it.
    void SetUp() override {
        EdgeStripTest::SetUp();
        setMask(0, 4);
        strip = makeStrips();
        ASSERT_NE(strip, nullptr);
        folder = QDir::homePath() + "/Projects";
        QDir().mkpath(folder + "/Drafts");
        // A directory on disk whose suffix marks it as a package. It separates a check for
        // packages from a plain check for directories.
        QDir().mkpath(QDir::homePath() + "/Old.rtfd");
        picture = QDir::homePath() + "/picture.png";
        ASSERT_TRUE(testing_support::writeFile(picture, testing_support::encodedImage({6, 4}, Qt::blue, "png")));
        ASSERT_TRUE(testing_support::writeFile(QDir::homePath() + "/plain.txt", "words"));
    }
    static QList<QUrl> urls(const QStringList& paths) {
        QList<QUrl> out;
        for (const QString& p : paths) out.append(QUrl::fromLocalFile(p));
        return out;
    }

    KXEdgeClickView* strip = nullptr;
    QString folder, picture;
};

TEST_F(EdgeDropTest, EachDropMakesItsItemOrIsRefused) {
    const QString home = QDir::homePath();
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
        // One entry for each expected call of the delegate, in order. The content "pictures" is a
        // marker for attachments, not text to compare.
        std::vector<std::pair<QString, QString>> made; // kind ("text", "rich", "folder") and content
    } const cases[] = {
        {"plain text", [](QMimeData& d) { d.setText("buy milk"); }, true, {{"text", "buy milk"}}},
        {"a PNG",
         [](QMimeData& d) {
             d.setData("image/png", testing_support::encodedImage({5, 5}, Qt::red, "png"));
         },
         true,
         {{"rich", "pictures"}}},
        {"rich text",
         [](QMimeData& d) { d.setData("text/rtf", "{\\rtf1\\ansi {\\b bold} words}"); },
         true,
         {{"rich", "bold words"}}},
        {"a picture file", [&](QMimeData& d) { d.setUrls(urls({picture})); }, true, {{"rich", "pictures"}}},
        {"a folder", [&](QMimeData& d) { d.setUrls(urls({folder})); }, true, {{"folder", folder}}},
        {"two folders",
         [&](QMimeData& d) {
             // Each folder makes a note of its own, so two calls are expected, not one call with
             // two paths.
             d.setUrls(urls({folder, folder + "/Drafts"}));
         },
         true,
         {{"folder", folder}, {"folder", folder + "/Drafts"}}},
        {"a folder and a string",
         [&](QMimeData& d) {
             d.setUrls(urls({folder}));
             // Text that differs from the dragged address wins: one text note is made and the
             // folder is left out.
             d.setText("a note");
         },
         true,
         {{"text", "a note"}}},
        // A file manager's drag carries its paths as text too: that is no text of the user's.
        {"a folder with its path as text",
         [&](QMimeData& d) {
             d.setUrls(urls({folder}));
             // The text equals the URL's own string, so it is discarded and the drop counts as a
             // folder alone.
             d.setText(QUrl::fromLocalFile(folder).toString());
         },
         true,
         {{"folder", folder}}},
        {"a file that is no folder", [&](QMimeData& d) { d.setUrls(urls({home + "/plain.txt"})); }, false, {}},
        {"a package", [&](QMimeData& d) { d.setUrls(urls({home + "/Old.rtfd"})); }, false, {}},
        {"nothing", [](QMimeData&) {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.clicks.clear();
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(strip->performDragOperation(&data), c.accepted);
        // Stops the test on a wrong count, because the loop below indexes the clicks by the
        // expected entries. For a refused drop it also proves that the delegate was not called.
        ASSERT_EQ(delegate.clicks.size(), c.made.size());
        for (size_t i = 0; i < c.made.size(); ++i) {
            const Click& click = delegate.clicks[i];
            EXPECT_EQ(click.anchor, long(EdgeAnchorBottom));
            const auto& [kind, content] = c.made[i];
            if (kind == "text") EXPECT_EQ(click.contents.toString(), content);
            if (kind == "folder") {
                // A folder arrives as a list holding a single path, even when several were dropped
                // together.
                EXPECT_EQ(click.contents.toStringList(), QStringList{content});
                EXPECT_EQ(click.theme, ThemeManager::sharedManager()->themeForKey("kxqvr")->identifier());
            }
            if (kind == "rich") {
                EXPECT_TRUE(click.contents.value<QTextDocument*>() != nullptr);
                if (content == "pictures") EXPECT_TRUE(click.pictures);
                else EXPECT_EQ(click.text, content);
            }
        }
    }
}

TEST_F(EdgeDropTest, ADroppedFolderGetsTheMiniFolderTabWhenSet) {
    settings::store().setBool(true, Settings::KXMiniQVR);
    QMimeData data;
    data.setUrls(urls({folder}));
    // Called on the class, without a strip: the theme depends on the dragged data and the
    // settings.
    const Theme* theme = KXEdgeClickView::themeForDraggingPasteboard(&data);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme, ThemeManager::sharedManager()->themeForKey("minikxqvr"));
    QMimeData nothing;
    nothing.setUrls(urls({QDir::homePath() + "/plain.txt"}));
    // Data that makes no item has no theme, so a caller must be ready for null.
    EXPECT_EQ(KXEdgeClickView::themeForDraggingPasteboard(&nothing), nullptr);
}

// A dropped item goes through the folder access service (an alias is the
// folder it points to).
TEST_F(EdgeDropTest, ADroppedItemIsResolvedThroughTheFolderAccessService) {
    class ToProjects : public FolderAccess {
    public:
        explicit ToProjects(QString target) : target_(std::move(target)) {}
        // Gives the same folder for whatever address is asked, so the outcome shows whether the
        // service was consulted.
        QUrl aliasResolvedTest(const QUrl&, bool) override { return QUrl::fromLocalFile(target_); }

    private:
        QString target_;
    };
    ToProjects access(folder);
    // Stands in for the service until the end of the test. The object it refers to is declared
    // first and so outlives it.
    platform::ScopedInstance<FolderAccess> installed(access);
    QMimeData data;
    // The same file is refused without this service. It is accepted here because the decision is
    // made on the resolved address, and the note carries the folder's path.
    data.setUrls(urls({QDir::homePath() + "/plain.txt"}));
    EXPECT_TRUE(strip->performDragOperation(&data));
    ASSERT_EQ(delegate.clicks.size(), 1u);
    EXPECT_EQ(delegate.clicks[0].contents.toStringList(), QStringList{folder});
}

// ---------------------------------------------------------------- the edge chooser

class RecordingOpener : public KXEdgeClickSettingViewControllerDelegate {
public:
    // Reads the number and the mask during the call, which proves that the mask is already updated
    // when the delegate hears of the end.
    void edgeClickSettingViewControllerDidEnd(KXEdgeClickSettingViewController* c) override {
        ended.push_back({c->screenNumber(), c->edgeMask()});
    }
    std::vector<std::pair<long, int>> ended;
};

TEST_F(EdgeStripTest, TheChooserShowsTheMaskAndDoneReadsTheFourEdgesBack) {
    RecordingOpener opener;
    KXEdgeClickSettingViewController chooser;
    chooser.setDelegate(&opener);
    chooser.setEdgeMask(5 | 64);
    chooser.showInScreen(kPrimary);
    ASSERT_NE(chooser.window(), nullptr);
    // The chooser covers the whole screen, all 900 units of height, not the 877 of the smaller
    // rect.
    EXPECT_EQ(chooser.window()->frame(), kPrimary.frame);
    EXPECT_EQ(chooser.window()->level(), platform::kMainMenuWindowLevel + 5);
    EXPECT_EQ(chooser.window()->collectionBehavior(), 1u);
    EXPECT_EQ(chooser.window()->backgroundColor().alpha(), 217);
    // Left and bottom on, top and right off.
    EXPECT_TRUE(chooser.leftButton()->isChecked());
    EXPECT_TRUE(chooser.bottomButton()->isChecked());
    EXPECT_FALSE(chooser.topButton()->isChecked());
    EXPECT_FALSE(chooser.rightButton()->isChecked());
    // Fades in.
    EXPECT_DOUBLE_EQ(chooser.window()->alphaValue(), 0.0);
    // The fade runs on the test clock: the window starts fully transparent and is opaque once
    // these 0.3 seconds are over.
    clock->advance(0.3);
    EXPECT_DOUBLE_EQ(chooser.window()->alphaValue(), 1.0);
    EXPECT_FALSE(chooser.doneButton()->isHidden());

    chooser.topButton()->setChecked(true);
    chooser.leftButton()->setTristate(true);
    // Qt's isChecked() is true for a partly checked box, so the result depends on the check state
    // being compared with fully checked.
    chooser.leftButton()->setCheckState(Qt::PartiallyChecked); // counts as off
    chooser.doneButton()->click();
    EXPECT_EQ(chooser.window(), nullptr);
    // The bit 64 is gone: only the four edges are read back.
    EXPECT_EQ(opener.ended, (std::vector<std::pair<long, int>>{{0, 4 | 8}}));
}

TEST_F(EdgeStripTest, OnlyTheFirstScreensChooserHasADoneButton) {
    // Not among the fake screens, so it has no number. The chooser must still open on it and
    // report -1.
    const ScreenInfo elsewhere{"elsewhere", Rect(5000, 0, 800, 600), Rect(5000, 0, 800, 600), 1.0};
    struct Case {
        ScreenInfo screen;
        long number;
        bool done;
    } const cases[] = {{kPrimary, 0, true}, {kSecond, 1, false}, {elsewhere, -1, false}};
    for (const Case& c : cases) {
        KXEdgeClickSettingViewController chooser;
        chooser.showInScreen(c.screen);
        EXPECT_EQ(chooser.screenNumber(), c.number) << c.screen.name.toStdString();
        // The button exists on each of these screens and is merely hidden where it does not
        // belong, so it can be asked without a null check.
        EXPECT_EQ(!chooser.doneButton()->isHidden(), c.done) << c.screen.name.toStdString();
        // Ends the chooser directly, since two of the three show no button to click. No delegate
        // is set, so done must manage without one.
        chooser.done(nullptr);
    }
}

} // namespace
