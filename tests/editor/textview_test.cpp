// The note text view: zoom, editing through the scaled scroll view, typing
// formats, checkboxes and the context menu.
#include "EditorTestSupport.h"

#include <QGraphicsView>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

using namespace editor_test;

namespace {

// Searches the scroll view's descendants for a graphics view and returns null when it holds none.
// Callers use the result unchecked or assert it, so the scroll view must have built its scene
// first.
QGraphicsView* graphicsViewOf(KXNoteScrollView* scroll) { return scroll->findChild<QGraphicsView*>(); }

// Clicks the scroll view at a point of the text (the view's own points),
// mapped through the shown scale, as a user's click would land.
void clickTextAt(KXNoteScrollView* scroll, ZoomTextView* view, QPointF textPoint) {
    QGraphicsView* gv = graphicsViewOf(scroll);
    const QPoint viewportOrigin = view->viewport()->mapTo(view, QPoint(0, 0));
    // The viewport's offset is added before the multiplication because the view's frame scales
    // along with its text. With no offset and a zoom of 2, text point (30, 10) is clicked at (60,
    // 20). No scroll position enters the sum, so the point is right only while nothing is
    // scrolled.
    const QPointF scaled = (textPoint + viewportOrigin) * view->appliedZoom();
    QTest::mouseClick(gv->viewport(), Qt::LeftButton, Qt::NoModifier, scaled.toPoint());
    QApplication::processEvents();
}

QList<QAction*> zoomItems(QMenu* menu) {
    QList<QAction*> out;
    // An action counts only when it carries the tag and also has a submenu. All matches are
    // returned, not just the first, so a test can notice a zoom submenu that was added twice.
    for (QAction* a : menu->actions())
        if (a->data().toString() == QLatin1String("KX_ZoomTextView") && a->menu()) out.append(a);
    return out;
}

} // namespace

TEST_F(EditorTest, SetZoomShowsOneHundredPercentOutsideItsRange) {
    makeView();
    struct Case {
        // 0.005 and 300 lie outside the accepted range and 0.5 and 200 inside it. Zero and
        // negative values are treated like any other value out of range.
        float zoom;
        double shown;
    } cases[] = {{0.005f, 1.0}, {0.0f, 1.0}, {-3.0f, 1.0}, {0.5f, 0.5}, {2.0f, 2.0}, {200.0f, 200.0}, {300.0f, 1.0}};
    for (const Case& c : cases) {
        // The factor and the shown scale are set separately. For 300 the text is drawn at 1.0
        // while zoom() still reports 300, so falling back to full size must not overwrite the
        // requested value.
        view->setZoomFactor(c.zoom);
        view->setZoom(c.zoom);
        EXPECT_DOUBLE_EQ(view->appliedZoom(), c.shown) << c.zoom;
        EXPECT_FLOAT_EQ(view->zoom(), c.zoom) << "zoomFactor is the caller's";
    }
}

TEST_F(EditorTest, StoredDefaultZoomStartsNewViews) {
    struct Case {
        QVariant stored;
        double factor;
        // An invalid QVariant stands for "nothing stored". A stored 0.0 must end up the same as
        // that, with a factor of 1.0, whereas 300.0 survives as the factor and is only shown at
        // 1.0.
        double shown;
    } cases[] = {{QVariant(), 1.0, 1.0}, {0.0, 1.0, 1.0}, {1.5, 1.5, 1.5}, {300.0, 300.0, 1.0}};
    for (const Case& c : cases) {
        if (c.stored.isValid())
            settings::store().setFloat(c.stored.toDouble(), QLatin1String(ZoomTextView::kDefaultZoomKey));
        else settings::store().removeObject(QLatin1String(ZoomTextView::kDefaultZoomKey));
        // Built after the store is changed, because the default zoom is expected to be in place as
        // soon as the constructor returns.
        KXNoteTextView fresh;
        EXPECT_DOUBLE_EQ(fresh.zoomFactor(), c.factor);
        EXPECT_DOUBLE_EQ(fresh.appliedZoom(), c.shown);
    }
}

TEST_F(EditorTest, PinchIsClampedAndReloadsOnceAfterTheLastStep) {
    makeView();
    // Both steps overshoot on purpose: the factor stops at 0.25 going down and at 2.0 going up,
    // whatever the size of the step. The second stop also gives the native pinch below a known
    // start, 2.0 - 0.63 = 1.37.
    view->magnify(-5.0);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 0.25);
    EXPECT_DOUBLE_EQ(view->appliedZoom(), 0.25);
    view->magnify(10.0);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 2.0);
    // A native pinch reaches the same path, through the scroll view too.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10),
                              QPointF(10, 10), QPointF(10, 10), -0.63, QPointF(), 0);
    QApplication::sendEvent(scroll.get(), &pinch);
    EXPECT_NEAR(view->zoomFactor(), 1.37, 1e-9);
    EXPECT_TRUE(view->isReloadPending());
    // The two advances add up to 0.76 since the last pinch step. The reload is still pending at
    // 0.74 and done at 0.76, which pins the delay between those two values without real waiting.
    clock_->advance(0.74);
    EXPECT_TRUE(view->isReloadPending());
    clock_->advance(0.02);
    EXPECT_FALSE(view->isReloadPending());
    EXPECT_NEAR(view->appliedZoom(), 1.37, 1e-6);

    // No percentage shows a check mark after a pinch to 137 %; "Set as
    // Default" keeps the pinched zoom.
    std::unique_ptr<QMenu> menu(view->menuForEvent(QPoint(5, 5)));
    for (QAction* item : zoomItems(menu.get()).first()->menu()->actions())
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    // The argument -1 takes the zoom as it is instead of choosing a percentage. Both sides are
    // compared as floats because 1.37 has no exact binary form.
    view->menu_selectedZoomTextView(-1);
    EXPECT_FLOAT_EQ(float(settings::store().floatForKey(QLatin1String(ZoomTextView::kDefaultZoomKey))), 1.37f);
}

TEST_F(EditorTest, CtrlWheelZooms) {
    makeView();
    // An angle delta of 240 is two notches of an ordinary wheel at 120 each, so a zoom of 1.0
    // becomes 1.2, or 0.1 for each notch. Without the Control modifier this would be a plain
    // scroll event.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.2);
}

TEST_F(EditorTest, ZoomMenuAppearsOnceAndChecksTheExactPercentage) {
    makeView();
    view->menu_selectedZoomTextView(150);
    EXPECT_DOUBLE_EQ(view->appliedZoom(), 1.5);
    std::unique_ptr<QMenu> menu(view->menuForEvent(QPoint(5, 5)));
    // Asserted rather than expected, since first() below must not be called on an empty list.
    ASSERT_EQ(zoomItems(menu.get()).size(), 1);
    // Collecting the label of each checked entry catches a missing check mark as well as a second
    // one left on another percentage.
    QStringList checked;
    for (QAction* item : zoomItems(menu.get()).first()->menu()->actions())
        if (item->isChecked()) checked << item->text();
    EXPECT_EQ(checked, QStringList{QStringLiteral("150%")});
    // The menu ends with the checkbox item, once, after the zoom submenu.
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions.last()->data().toString(), QStringLiteral("KX_CheckboxTextView"));
}

TEST_F(EditorTest, ContextMenuOpensAsAWindowOfItsOwnNotInsideTheNote) {
    // A note whose window was never activated has no focus item yet: the
    // first right click into it opens the menu all the same.
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "no focus item");
        // A new, deliberately small view for each pass, so that focus left by the first pass
        // cannot help the second and the menu is sure to be taller than the note.
        makeView(QSize(120, 80));
        QGraphicsView* gv = graphicsViewOf(scroll.get());
        ASSERT_TRUE(gv);
        if (!focused) gv->scene()->setFocusItem(nullptr);
        // The starting values are the failing ones: if the menu never appears, the checks at the
        // end cannot pass by accident.
        bool shown = false, embedded = true, fullSize = false;
        // The timer is queued before the event is sent because the menu runs its own event loop
        // inside sendEvent. The callback runs in that loop, inspects the menu and closes it;
        // without the close, sendEvent would not return.
        QTimer::singleShot(0, [&] {
            QMenu* popup = nullptr;
            // The menu is created out of the test's reach, so it is looked up among all widgets of
            // the application by type and visibility.
            for (QWidget* w : QApplication::allWidgets())
                if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) popup = m;
            if (popup) {
                shown = true;
                // Qt gives a widget a graphics proxy when it is embedded in a scene, so a non-null
                // proxy means the menu was drawn inside the note.
                embedded = popup->graphicsProxyWidget() != nullptr;
                // Taller than the note: a menu drawn into the note would be cut off.
                fullSize = popup->isWindow() && popup->height() > scroll->height();
                popup->close();
            }
        });
        const QPoint at(20, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, gv->viewport()->mapToGlobal(at));
        QApplication::sendEvent(gv->viewport(), &event);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(embedded);
        EXPECT_TRUE(fullSize);
    }
}

TEST_F(EditorTest, ClicksLandOnTheCharacterUnderThePointerAtEveryZoom) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("abcdefghij\nklmnopqrst"));
    for (double zoom : {0.25, 1.0, 2.0}) {
        // Each zoom starts with a new view over the same source text. Exactly one "X" is expected
        // in every pass, so typing in the view must leave the source document alone.
        makeView(QSize(400, 300), &text);
        view->setZoomFactor(zoom);
        view->setZoom(float(zoom));
        QApplication::processEvents();
        // The caret goes where the click lands: right before "m" (index 13).
        const QRectF n = view->rectForCharRange(13, 1);
        // One unit inside the left edge keeps the click nearer to the front of "m" than to its
        // back. Counting "abcdefghij" as 0 to 9 and the line break as 10, "k" is 11, "l" is 12 and
        // "m" is 13.
        clickTextAt(scroll.get(), view, QPointF(n.left() + 1, n.center().y()));
        EXPECT_EQ(view->textCursor().position(), 13) << zoom;
        QTest::keyClicks(view, QStringLiteral("X"));
        EXPECT_EQ(view->document()->findBlockByNumber(1).text(), QStringLiteral("klXmnopqrst")) << zoom;
        EXPECT_TRUE(delegate.dirty);
        // The text wraps at the view's own width: frame width / zoom.
        EXPECT_NEAR(view->width(), 400 / zoom, 1.0) << zoom;
        // Clears the dirty flag, which would otherwise carry over and satisfy the check in the
        // next pass.
        delegate = RecordingDelegate();
    }
}

TEST_F(EditorTest, TypingRepaintsTheNote) {
    makeView(QSize(300, 200));
    QGraphicsView* gv = graphicsViewOf(scroll.get());
    // Taken through the outer graphics view, so the comparison covers what the scaled scene shows
    // and not just the inner text view.
    const QImage before = gv->grab().toImage();
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("Hello"));
    QApplication::processEvents();
    const QImage after = gv->grab().toImage();
    EXPECT_NE(before, after);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Hello"));
}

TEST_F(EditorTest, FormatKeysToggleBoldItalicAndUnderline) {
    makeViewSelecting(QStringLiteral("one two"), 4, 7);
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_U, Qt::ControlModifier);
    // A cursor without a selection reports the format of the character before it. Position 6
    // therefore reads the "w" of "two", inside the selection 4 to 7, and position 2 reads the "n"
    // of "one", outside it.
    auto formatAt = [this](int position) {
        QTextCursor at(view->document());
        at.setPosition(position);
        return at.charFormat();
    };
    EXPECT_EQ(formatAt(6).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(6).fontItalic());
    EXPECT_TRUE(formatAt(6).fontUnderline());
    EXPECT_NE(formatAt(2).fontWeight(), QFont::Bold);
    EXPECT_TRUE(delegate.dirty) << "a format change makes the next save due";
    // The selection is still in place after the first three keys, so the same shortcut now finds
    // bold text and takes the bold away.
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(formatAt(6).fontWeight(), QFont::Bold);
}

TEST_F(EditorTest, LoadingTheNoteIsNoEdit) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("kept"));
    appendPicture(&text, solidImage(20, 10), QStringLiteral("p1"));
    makeView(QSize(300, 200), &text);
    // Loads the same text a second time, into a view that already has content. Replacing text must
    // be as quiet as the first load: no dirty flag, no request for consent, and no undo step that
    // could bring back the earlier state.
    view->setNoteText(&text);
    EXPECT_FALSE(delegate.dirty);
    EXPECT_EQ(delegate.consents, 0);
    EXPECT_FALSE(view->document()->isUndoAvailable());
}

// ---------------------------------------------------------------- checkboxes

TEST_F(EditorTest, CheckboxClickTogglesMarksDirtyAndStillMovesTheCaret) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("milk"));
    makeView(QSize(300, 200), &text);
    // textCursor() returns a copy, so moving it has no effect on the view until setTextCursor
    // hands it back.
    QTextCursor start = view->textCursor();
    start.setPosition(0);
    view->setTextCursor(start);
    view->insertCheckbox();
    const QString off = GraphicResizableTextView::checkboxOff();
    const QString on = GraphicResizableTextView::checkboxOn();
    ASSERT_EQ(view->toPlainText(), off + QStringLiteral("milk"));
    EXPECT_EQ(delegate.lastReplacement, off);
    delegate = RecordingDelegate();

    // Click the middle of the box.
    const QRectF box = view->rectForCharRange(0, int(off.size()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center().toPoint());
    EXPECT_EQ(view->toPlainText(), on + QStringLiteral("milk"));
    EXPECT_TRUE(delegate.dirty);
    EXPECT_GE(delegate.changes, 1);
    const int caret = view->textCursor().position();
    // The centre of the box is equally far from both edges, so either side is a valid place for
    // the caret. A position between the two would mean that it landed inside the box string.
    EXPECT_TRUE(caret == 0 || caret == int(on.size())) << caret;

    // The ticked box keeps its emoji font; a second click unticks it.
    QTextCursor at(view->document());
    at.setPosition(1);
    EXPECT_TRUE(at.charFormat().fontFamilies().toStringList().contains(GraphicResizableTextView::checkboxFontFamily()));
    // The rectangle measured for the empty box is used again, which relies on the ticked box
    // covering the same centre point.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center().toPoint());
    EXPECT_EQ(view->toPlainText(), off + QStringLiteral("milk"));

    // A click on other text only moves the caret.
    const QRectF k = view->rectForCharRange(int(off.size()) + 3, 1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, k.center().toPoint());
    EXPECT_EQ(view->toPlainText(), off + QStringLiteral("milk"));
}

TEST_F(EditorTest, CheckboxEditsNeedTheDelegatesConsent) {
    QTextDocument text;
    const QString foreign = QString(QChar(0x2610)); // a box of another string table
    text.setPlainText(GraphicResizableTextView::checkboxOff() + foreign);
    makeView(QSize(300, 200), &text);
    // With consent refused, both ways of changing a box must leave the text exactly as it was
    // loaded.
    delegate.answer = false;
    EXPECT_FALSE(view->toggleCheckboxAt(0));
    view->insertCheckbox();
    EXPECT_EQ(view->toPlainText(), text.toPlainText());
    delegate.answer = true;
    // The second box starts right after the first. The delegate agrees this time, so the refusal
    // can only come from the character itself: a box that is not one of the view's own two strings
    // is left alone.
    EXPECT_FALSE(view->toggleCheckboxAt(int(GraphicResizableTextView::checkboxOff().size())));
    EXPECT_TRUE(view->toggleCheckboxAt(0));
}

TEST_F(EditorTest, InsertedCheckboxGoesBeforeTheSelectionAndKeepsIt) {
    makeViewSelecting(QStringLiteral("buy bread"), 4, 9);
    // The selection covers 4 to 9, so the box goes in at 4 and the selected word moves right by
    // the length of the box. The selection has to move with it and must not grow to include the
    // box.
    view->insertCheckbox();
    const QString off = GraphicResizableTextView::checkboxOff();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("buy ") + off + QStringLiteral("bread"));
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("bread"));
}

TEST_F(EditorTest, CheckboxInAnEmptyNoteGetsTheEmojiFontAtTheDefaultSize) {
    makeView();
    view->insertCheckbox();
    QTextCursor at(view->document());
    at.setPosition(1);
    EXPECT_TRUE(at.charFormat().fontFamilies().toStringList().contains(GraphicResizableTextView::checkboxFontFamily()));
    // An empty note has no neighbouring text to take a size from, and Qt reports 0 for a point
    // size that was never set. A value above 0 shows that one was set explicitly.
    EXPECT_GT(at.charFormat().fontPointSize(), 0);
    // What is typed next is in the text's font, not the emoji font.
    QTest::keyClicks(view, QStringLiteral("milk"));
    at.setPosition(view->fullLength());
    EXPECT_FALSE(
        at.charFormat().fontFamilies().toStringList().contains(GraphicResizableTextView::checkboxFontFamily()));
}

TEST_F(EditorTest, CharacterIndexOnAPoint) {
    makeView();
    EXPECT_EQ(view->charIndexOn(QPointF(5, 5)), ZoomTextView::NotFound) << "empty text";
    view->setPlainText(QStringLiteral("ab"));
    const QRectF b = view->rectForCharRange(1, 1);
    EXPECT_EQ(view->charIndexOn(b.center()), 1);
    // Right of the end of the line: not on a character, but next to one.
    const QPointF beyond(b.right() + 40, b.center().y());
    EXPECT_EQ(view->charIndexOn(beyond), ZoomTextView::NotFound);
    // charIndexOn names the character under the point, while charIndexAtPoint names the nearest
    // gap between characters. At 80 % of the width of "b" the right edge is closer, so the answer
    // is 2, the end of the text.
    EXPECT_EQ(view->charIndexAtPoint(QPointF(b.left() + b.width() * 0.8, b.center().y())), 2);
}

// ---------------------------------------------------------------- spelling

TEST_F(EditorTest, ContinuousSpellingUnderlinesMisspelledWordsOnly) {
    if (!platform::SpellChecker::shared().isAvailable())
        GTEST_SKIP() << "no spelling dictionary is installed (hunspell-en-us)";
    ASSERT_TRUE(platform::SpellChecker::shared().setLanguage(QStringLiteral("en_US")));
    QTextDocument text;
    text.setPlainText(QStringLiteral("Hello wrld, the garden is nice"));
    // Stored before the view is made, because the view is expected to have underlining on from the
    // start.
    settings::store().setBool(true, QLatin1String(ZoomTextView::kSpellCheckingKey));
    makeView(QSize(400, 200), &text);
    ASSERT_TRUE(view->isUnderliningMisspelledWords());
    EXPECT_FALSE(delegate.dirty) << "underlining is no edit";
    // The underlines are read from the block's layout and not from its character formats. They lie
    // over the text without being part of the document, which fits with the note staying clean.
    auto underlined = [this] {
        QStringList words;
        const QTextBlock block = view->document()->firstBlock();
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << block.text().mid(r.start, r.length);
        return words;
    };
    EXPECT_EQ(underlined(), QStringList{QStringLiteral("wrld")});
    // Typing is checked as it goes.
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    QTest::keyClicks(view, QStringLiteral(" flowrs"));
    // The new word is flagged although no space or punctuation follows it, so checking does not
    // wait for the word to be finished.
    EXPECT_EQ(underlined(), (QStringList{QStringLiteral("wrld"), QStringLiteral("flowrs")}));
    // Switching it off takes the underlines away and is remembered.
    view->setContinuousSpellCheckingEnabled(false);
    EXPECT_TRUE(underlined().isEmpty());
    EXPECT_FALSE(settings::store().boolForKey(QLatin1String(ZoomTextView::kSpellCheckingKey)));
    // Suggestions do not depend on the underlining switch and still work after it is turned off.
    EXPECT_FALSE(platform::SpellChecker::shared().suggestions(QStringLiteral("wrld")).isEmpty());
}

TEST_F(EditorTest, QuoteAndDashSubstitutionFollowTheirSwitches) {
    makeView();
    // The switches are passed on as constructed, with neither substitution turned on, so quotes
    // and dashes must stay exactly as typed.
    TextCheckingSwitches switches;
    view->setTextCheckingSwitches(switches);
    QTest::keyClicks(view, QStringLiteral("\"a\" --"));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\"a\" --"));
    view->clear();
    switches.automaticQuoteSubstitution = true;
    switches.automaticDashSubstitution = true;
    view->setTextCheckingSwitches(switches);
    QTest::keyClicks(view, QStringLiteral("\"it's\" a--b"));
    // The quote at the start of the text opens and the one after "s" closes; the mark between "t"
    // and "s" becomes an apostrophe, and the two hyphens become one em dash.
    EXPECT_EQ(view->toPlainText(), QString::fromUtf8("\u201Cit\u2019s\u201D a\u2014b"));
}

TEST_F(EditorTest, WebAddressesTypedBecomeLinksWhenTheSwitchIsOn) {
    struct Case {
        bool on;
        const char* typed;
        const char* linked; // the linked text, empty for none
        const char* href;
    } cases[] = {{true, "see https://example.org/x, now", "https://example.org/x", "https://example.org/x"},
                 {true, "go www.example.org\n", "www.example.org", "http://www.example.org"},
                 {true, "not a link: example.org ", "", ""},
                 {false, "see https://example.org ", "", ""}};
    for (const Case& c : cases) {
        makeView();
        TextCheckingSwitches switches;
        switches.automaticLinkDetection = c.on;
        view->setTextCheckingSwitches(switches);
        // A final line break in the sample stands for the Return key. It is taken out of the typed
        // text and sent as a key press, so that Return can end the word as a space does.
        QTest::keyClicks(view, QString::fromUtf8(c.typed).remove(QLatin1Char('\n')));
        if (QString::fromUtf8(c.typed).endsWith(QLatin1Char('\n'))) QTest::keyClick(view, Qt::Key_Return);
        QString linked, href;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor()) {
                    // Text from all linked fragments is joined, so a link that runs on too far, or
                    // a second one, makes the comparison fail.
                    linked += it.fragment().text();
                    href = it.fragment().charFormat().anchorHref();
                }
        EXPECT_EQ(linked, QString::fromUtf8(c.linked)) << c.typed;
        EXPECT_EQ(href, QString::fromUtf8(c.href)) << c.typed;
    }
}
