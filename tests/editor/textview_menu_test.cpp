// The text view's own menu (spelling and substitutions), links, a press and
// a drag on a picture, the screen positions of the text, and the alerts shown
// in the popover.
#include "EditorTestSupport.h"
#include "RecordingFileManager.h"

#include "docked/Popover.h"
#include "docked/PopoverAlert.h"
#include "notes/KXTextViewWindowController.h"

#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace editor_test;

namespace {

// Searches depth first and returns the first exact match, or null. An item's own title is tested
// before its submenu is entered, so a submenu can be found by its title as well as through its
// items.
QAction* findItem(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions()) {
        if (a->text() == title) return a;
        if (QMenu* sub = a->menu())
            if (QAction* found = findItem(sub, title)) return found;
    }
    return nullptr;
}

class TextViewMenuTest : public EditorTest {
protected:
    // The popover is shared by the whole process, so an alert left open would reach into the next
    // test. It is closed first, while the view it may be showing for still exists.
    void TearDown() override {
        Popover::shared().close();
        EditorTest::TearDown();
    }
    // A view holding a link to the address.
    void makeViewWithLink(const QString& href) {
        // The text becomes "see this page now", with the link on positions 4 to 12. The tests pick
        // their characters by these numbers: 6 lies inside the link and 1 outside.
        QTextDocument text;
        QTextCursor c(&text);
        c.insertText(QStringLiteral("see "));
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(href);
        c.insertText(QStringLiteral("this page"), link);
        // The empty format is passed on purpose. Without it the cursor would carry on with the
        // link's format and " now" would belong to the link.
        c.insertText(QStringLiteral(" now"), QTextCharFormat());
        makeView(QSize(300, 200), &text);
    }
    // The point is in viewport coordinates, which is what the mouse events and the menu call
    // expect.
    QPoint pointOfChar(int index) { return view->rectForCharRange(index, 1).center().toPoint(); }
};

} // namespace

TEST_F(TextViewMenuTest, TheSwitchesAreCheckableItemsThatWriteTheirKeys) {
    makeViewSelecting(QStringLiteral("plain words"), 0, 0);
    struct Case {
        const char* title;
        // The position of the switch both in the list of settings keys and in the list of switch
        // fields. The two lists have to keep the same order for this test to hold.
        int index;
    } cases[] = {{"Smart Quotes", 4}, {"Smart Dashes", 5}, {"Smart Links", 3}};
    for (const Case& c : cases) {
        const QString key = ZoomTextView::textCheckingKeys().at(c.index);
        std::unique_ptr<QMenu> menu(view->menuForEvent(QPoint(5, 5)));
        QAction* item = findItem(menu.get(), QLatin1String(c.title));
        ASSERT_TRUE(item) << c.title;
        ASSERT_TRUE(item->isCheckable());
        EXPECT_FALSE(item->isChecked());
        item->trigger();
        EXPECT_TRUE(settings::store().boolForKey(key)) << c.title;
        // switchFields gives pointers into the object passed to it. The temporary copy lives until
        // the end of the whole expression, just long enough for the pointer to be followed here.
        EXPECT_TRUE(*ZoomTextView::switchFields(
            *std::make_unique<TextCheckingSwitches>(view->textCheckingSwitches()))[c.index]);
        // Shown again: checked, and once only.
        menu.reset(view->menuForEvent(QPoint(5, 5)));
        EXPECT_TRUE(findItem(menu.get(), QLatin1String(c.title))->isChecked());
        // Counts the submenu at the top level only. Building the menu a second time must not add
        // another.
        int count = 0;
        for (QAction* a : menu->actions()) count += a->text() == QStringLiteral("Substitutions");
        EXPECT_EQ(count, 1);
    }
    // Smart quotes on: typing a quote gives a curly one.
    QTest::keyClicks(view, QStringLiteral("\""));
    // The cursor stands at the very start of the text, so the quote typed there is an opening one,
    // U+201C. The switch is still on from the loop above.
    EXPECT_TRUE(view->toPlainText().startsWith(QChar(0x201C)));
}

TEST_F(TextViewMenuTest, AMisspeltWordUnderThePointerOffersGuesses) {
    if (!platform::SpellChecker::shared().isAvailable()) GTEST_SKIP() << "no dictionary installed";
    makeViewSelecting(QStringLiteral("the hous is red"), 0, 0);
    // The word "hous" covers positions 4 to 7, so 5 is inside it. The guess depends on the place
    // clicked, not on the text cursor, which stays at 0.
    std::unique_ptr<QMenu> menu(view->menuForEvent(pointOfChar(5)));
    QAction* guess = findItem(menu.get(), QStringLiteral("house"));
    ASSERT_TRUE(guess);
    guess->trigger();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("the house is red"));
    // Putting in the guess has to ask the delegate like typing does; otherwise the note would
    // change without its owner knowing.
    EXPECT_GT(delegate.consents, 0) << "the note is told";
    // A correct word offers none.
    menu.reset(view->menuForEvent(pointOfChar(1)));
    EXPECT_EQ(findItem(menu.get(), QStringLiteral("house")), nullptr);
}

TEST_F(TextViewMenuTest, LinksOpenOnlyForWebAndMail) {
    struct Case {
        const char* href;
        bool opens;
    } cases[] = {
        {"https://example.org/a?b=c", true},  {"http://example.org", true},
        {"mailto:someone@example.org", true}, {"HTTPS://EXAMPLE.ORG", true},
        {"file:///etc/passwd", false},        {"file:///usr/share/applications/xterm.desktop", false},
        {"javascript:alert(1)", false},       {"ftp://example.org/file", false},
        {"smb://server/share", false},        {"/usr/bin/xterm", false},
        {"http:///no-host", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        // Made anew for each case, so the count of opened addresses starts at zero and nothing is
        // really launched.
        testing_support::ScopedRecordingFileManager opener;
        makeViewWithLink(QLatin1String(c.href));
        const QPoint on = pointOfChar(6);
        // The link is looked up before the click, so a failure tells a wrong position from a
        // refused address.
        EXPECT_EQ(view->linkAt(on), QLatin1String(c.href));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, on);
        if (c.opens) {
            EXPECT_EQ(opener->opened.size(), 1);
            EXPECT_EQ(PopoverAlert::currentAlert(), nullptr);
        } else {
            EXPECT_TRUE(opener->opened.isEmpty());
            ASSERT_TRUE(PopoverAlert::currentAlert()) << "refused with a message";
            EXPECT_TRUE(PopoverAlert::currentAlert()->informativeText().contains(QLatin1String(c.href)));
            // Dismisses the alert. Left open, it would still be the current one in the next case
            // and break the check that an opened link shows none.
            PopoverAlert::currentAlert()->buttons().first()->click();
        }
    }
}

TEST_F(TextViewMenuTest, ALinkShowsAsALinkWithAHandAndStaysEditable) {
    testing_support::ScopedRecordingFileManager opener;
    makeViewWithLink(QStringLiteral("https://example.org"));
    // Shown in the link colour, underlined; the stored text is unchanged.
    const QTextBlock block = view->document()->firstBlock();
    bool linkFormatted = false;
    // Looks for a range that covers position 5, inside the link, and has both the underline and
    // the link colour. These are formats of the layout, laid over the text for display only, which
    // is why the character format checked further down has no underline.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        linkFormatted = linkFormatted ||
                        (range.start <= 5 && range.start + range.length > 5 && range.format.fontUnderline() &&
                         range.format.foreground().color() == view->palette().color(QPalette::Link));
    EXPECT_TRUE(linkFormatted);
    QTextCursor c(view->document());
    c.setPosition(6);
    EXPECT_FALSE(c.charFormat().fontUnderline()) << "nothing of it is in the text";
    // Moves onto the link and then off it, so the second check also shows that the hand is taken
    // back.
    QTest::mouseMove(view->viewport(), pointOfChar(6));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(view->viewport(), pointOfChar(1));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::IBeamCursor);
    // Typing inside the link edits its text.
    c.setPosition(6);
    view->setTextCursor(c);
    QTest::keyClicks(view, QStringLiteral("XX"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("see thXXis page now"));
    // A cursor reports the format of the character before it, so position 7 gives that of the
    // first X typed at 6.
    c.setPosition(7);
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("https://example.org")) << "still the link";
    EXPECT_TRUE(opener->opened.isEmpty());
}

TEST_F(TextViewMenuTest, APressOnAPictureSelectsItAndADragCleansItsFile) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("a "));
    appendPicture(&text, solidImage(40, 30), QStringLiteral("p"));
    makeView(QSize(300, 200), &text);
    const int picture = 2;
    ASSERT_TRUE(view->pictureCells()->cellAt(picture));
    const QPoint on = view->rectForCharRange(picture, 1).center().toPoint();
    // Only the press is sent at first: the picture has to be selected by then, because a drag
    // starts before the button is let go.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, on);
    EXPECT_EQ(view->textCursor().selectionStart(), picture);
    EXPECT_EQ(view->textCursor().selectionEnd(), picture + 1);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, on);
    EXPECT_TRUE(view->textCursor().hasSelection()) << "a click leaves it selected";

    // A drag that is cancelled leaves no file behind.
    QTimer::singleShot(50, [] {
        // Starting the drag does not return until it ends, so the Escape that cancels it has to be
        // scheduled beforehand. It goes to the widget with the focus or, if there is none, to the
        // application.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        if (QWidget* w = QApplication::focusWidget()) QApplication::sendEvent(w, &escape);
        else QApplication::sendEvent(qApp, &escape);
    });
    view->graphicAttachmentCellDragged(picture);
    // A recorded folder shows that the drag did get as far as making one. Without this, the check
    // that it is gone would also pass if nothing had been written.
    ASSERT_FALSE(view->lastDragFolder().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(view->lastDragFolder()));
    EXPECT_EQ(view->toPlainText().size(), 3) << "the picture stays";

    // What earlier runs left is emptied at start-up.
    const QString left = QDir(GraphicResizableTextView::dragFolder()).filePath(QStringLiteral("drag-old"));
    // Sets up a folder with a file in it, as an interrupted run could leave it, so the clean-up
    // has to remove folders along with their contents.
    QDir().mkpath(left);
    testing_support::writeFile(left + "/Picture.tiff", QByteArray(1000, 'x'));
    GraphicResizableTextView::emptyDragFolder();
    EXPECT_TRUE(QDir(GraphicResizableTextView::dragFolder()).isEmpty());
}

TEST_F(TextViewMenuTest, ScreenPositionsOfTheText) {
    makeViewSelecting(QStringLiteral("one two\nthree"), 0, 0);
    EXPECT_EQ(view->glyphIndexForCharIndex(4), 4);
    // An index past the end is held at the length of the text, here 13: seven characters, the line
    // break and five more.
    EXPECT_EQ(view->glyphIndexForCharIndex(99), view->fullLength());
    EXPECT_EQ(view->fullRange(), std::make_pair(0, 13));
    EXPECT_EQ(view->rectForGlyphRange(0, 3), view->rectForCharRange(0, 3));
    const platform::Rect first = view->screenRectForCharRange(0, 3);
    // "three" starts at 8, after the line break at 7.
    const platform::Rect second = view->screenRectForCharRange(8, 5);
    EXPECT_GT(first.width(), 0);
    EXPECT_GT(first.minY(), second.minY()) << "the second line lies lower (y up)";
    const platform::Point p = view->screenPointForCharIndex(8);
    // The point for a character is the lower left corner of its rectangle, in coordinates where y
    // grows upwards.
    EXPECT_NEAR(p.x, second.minX(), 0.5);
    EXPECT_NEAR(p.y, second.minY(), 0.5);
    const platform::Rect frame = view->frameInScreen();
    EXPECT_TRUE(frame.contains({first.midX(), first.midY()}));
}

// ---------------------------------------------------------------- alerts in the popover

TEST_F(TextViewMenuTest, StackedAlertsComeBackLastInFirstOut) {
    makeViewSelecting(QStringLiteral("x"), 0, 0);
    QList<qint64> answers;
    QStringList answered;
    // Each new alert takes the place of the one shown, which then waits. After the loop "third" is
    // visible and the other two are pending.
    for (const char* name : {"first", "second", "third"}) {
        auto alert = std::make_unique<PopoverAlert>();
        alert->setMessageText(QLatin1String(name));
        alert->addButtonWithTitle(QStringLiteral("One"));
        alert->addButtonWithTitle(QStringLiteral("Two"));
        alert->addButtonWithTitle(QStringLiteral("Three"));
        const QString n = QLatin1String(name);
        // The alert is handed over and must not be used after this call. The callback runs later,
        // so it keeps its own copy of the name; the two lists are held by reference and have to
        // outlive all the alerts.
        PopoverAlert::runAsPopoverForView(std::move(alert), view, 0, [&answers, &answered, n](qint64 response) {
            answers.append(response);
            answered.append(n);
        });
        EXPECT_TRUE(answers.isEmpty()) << "showing returns before any answer";
    }
    ASSERT_TRUE(PopoverAlert::currentAlert());
    EXPECT_EQ(PopoverAlert::currentAlert()->messageText(), QStringLiteral("third"));
    EXPECT_EQ(PopoverAlert::pendingCount(), 2);
    // The answer is 1000 plus the button's index, so the second button gives 1001. The click also
    // brings back the alert below, and buttons() has to be asked again each time because it then
    // belongs to another alert.
    PopoverAlert::currentAlert()->buttons().at(1)->click();
    ASSERT_TRUE(PopoverAlert::currentAlert());
    EXPECT_EQ(PopoverAlert::currentAlert()->messageText(), QStringLiteral("second"));
    PopoverAlert::currentAlert()->buttons().at(0)->click();
    PopoverAlert::currentAlert()->buttons().at(2)->click();
    EXPECT_EQ(PopoverAlert::currentAlert(), nullptr);
    EXPECT_EQ(answered, (QStringList{"third", "second", "first"}));
    EXPECT_EQ(answers, (QList<qint64>{1001, 1000, 1002}));
    // Every alert opens above its view.
    const platform::Rect popover = Popover::shared().frameFor({100, 50}, {10, 10, 40, 40}, Popover::Side::Above);
    // The view's rectangle starts at y 10 and is 40 high, so its top edge is at 50 and the popover
    // begins one gap above that.
    EXPECT_EQ(popover.minY(), 50 + Popover::kGap);
}
