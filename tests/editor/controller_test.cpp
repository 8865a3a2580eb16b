// The note window controller with real note files: what is typed, formatted
// and ticked reaches the file; the colour row; the text-checking switches;
// the poof close; the hover preview; the scroller and colour tables.
#include "EditorTestSupport.h"
#include "notes/NotesTestSupport.h"

#include "notes/KXTextViewPreviewController.h"
#include "notes/KXTextViewWindowController.h"

#include <QTest>
#include <QTextBlock>

using namespace notes_test;

namespace {

// Each test writes note files into the test's own folder, calls start(), takes the controller of a
// note by file name and drives it directly. Results are then read back from the file rather than
// from the view. Saving, opening and closing partly run as queued work, so settle() has to come
// between an action and the check of its result.
class NoteControllerTest : public NotesTest {
protected:
    void SetUp() override {
        NotesTest::SetUp();
        useNoteWindows();
        // Written after the base set-up and before a test calls start(), so every note window of
        // the test is made with this value already in place.
        settings::store().setFloat(0, QLatin1String(Settings::KXFoldAnimationSpeed));
    }
    void TearDown() override {
        NotesTest::TearDown();
        // deleteLater() only posts an event, and processEvents() need not deliver it. A null
        // receiver flushes these deletions for all objects, and doing it after the base teardown
        // also catches what that teardown released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the note's window and answers its controller.
    KXTextViewWindowController* open(const QString& name) {
        // The answer is null when no document has that name or its controller is of another type,
        // so callers assert on it before use. The pointer stays owned by the document side and is
        // of no use once the note has closed.
        KXDocument* d = document(name);
        auto* wc = d ? dynamic_cast<KXTextViewWindowController*>(d->windowController()) : nullptr;
        if (!wc) return nullptr;
        wc->expand(nullptr);
        settle();
        return wc;
    }
    // Five rounds of 0.2 move the test clock on by 1.0 in all. One round would not do: a task may
    // post an event, and that event may queue another task, which only a later round can run.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            clock->runPending();
            clock->advance(0.2);
            QApplication::processEvents();
        }
    }
    // Reads the file afresh, so the answer is what was saved and not what the view holds. A cursor
    // without a selection reports the character before it: to ask about character n, pass n + 1.
    QTextCharFormat formatAt(const QString& path, int position) {
        QTextDocument doc;
        platform::rtf::readRichTextFile(path, &doc, nullptr, nullptr);
        QTextCursor c(&doc);
        c.setPosition(position);
        return c.charFormat();
    }
};

} // namespace

TEST_F(NoteControllerTest, TypedFormattedAndTickedTextReachesTheFile) {
    // The file has to exist before start(), because the note is looked up by its name right
    // afterwards.
    testing_support::writeFile(docPath("Groceries.rtf"), noteRtf("Milk"));
    start();
    KXTextViewWindowController* wc = open("Groceries.rtf");
    ASSERT_TRUE(wc);
    KXNoteTextView* view = wc->textView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Milk"));
    EXPECT_FALSE(document("Groceries.rtf")->model()->isDirty()) << "opening is no edit";

    // textCursor() answers a copy. Moving it changes nothing on screen until setTextCursor() hands
    // it back, and without that the typing would land before "Milk".
    QTextCursor end = view->textCursor();
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    QTest::keyClicks(view, QStringLiteral(" and eggs"));
    EXPECT_TRUE(document("Groceries.rtf")->model()->isDirty());
    // Bold "eggs", then a ticked checkbox on a new line.
    QTextCursor eggs = view->textCursor();
    // "Milk and " is 9 characters long and the whole text 13, so anchor 9 and position 13 select
    // exactly "eggs".
    eggs.setPosition(9);
    eggs.setPosition(13, QTextCursor::KeepAnchor);
    view->setTextCursor(eggs);
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    // This cursor has no selection of its own. Setting it drops the selection of "eggs", which
    // Return would otherwise replace.
    end.movePosition(QTextCursor::End);
    view->setTextCursor(end);
    QTest::keyClick(view, Qt::Key_Return);
    view->insertCheckbox();
    // The checkbox was inserted last, so it begins its own length before the end. With "Milk and
    // eggs" and the line break before it, that is position 14.
    const int box = view->fullLength() - int(GraphicResizableTextView::checkboxOff().size());
    ASSERT_TRUE(view->toggleCheckboxAt(box));

    // Closing writes the live text.
    document("Groceries.rtf")->close();
    // The file is read only after the queued work of closing has run.
    settle();
    const QString path = docPath("Groceries.rtf");
    const ReadNote note = readNote(path);
    ASSERT_TRUE(note.ok);
    EXPECT_EQ(note.text, QStringLiteral("Milk and eggs\n") + GraphicResizableTextView::checkboxOn());
    // Position 11 asks about character 10, the first "g" of "eggs". Position 3 below asks about
    // the "l" of "Milk", which shows that the bold did not spread over the whole text.
    EXPECT_EQ(formatAt(path, 11).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(path, 3).fontWeight(), QFont::Bold);
    // box + 1 asks about the checkbox character itself. Either family name will do, as long as the
    // box is saved with an emoji font.
    const QString family = formatAt(path, box + 1).fontFamilies().toStringList().value(0);
    EXPECT_TRUE(family.contains(QStringLiteral("Emoji")) || family.contains(QStringLiteral("AppleColorEmoji")))
        << family.toStdString();

    // Reading and writing that file again gives the same bytes.
    QTextDocument doc;
    // The info carries what the file holds besides the text. The writer needs both, or the second
    // file could not match the first byte for byte.
    platform::rtf::RtfDocumentInfo info;
    ASSERT_TRUE(platform::rtf::readRichTextFile(path, &doc, &info, nullptr));
    EXPECT_EQ(platform::rtf::writeRtf(doc, info), testing_support::readFile(path));
}

TEST_F(NoteControllerTest, CollapseSavesAndTheNextOpenShowsTheFile) {
    testing_support::writeFile(docPath("Ideas.rtf"), noteRtf("Bench"));
    start();
    KXTextViewWindowController* wc = open("Ideas.rtf");
    ASSERT_TRUE(wc && wc->textView());
    // A freshly opened view has its cursor at the start, so the typed word goes before "Bench".
    QTest::keyClicks(wc->textView(), QStringLiteral("Garden "));
    wc->collapse(nullptr);
    settle();
    // A collapsed note has no text view. Code that keeps the pointer from before the collapse must
    // ask for it again after the next expand.
    EXPECT_EQ(wc->textView(), nullptr);
    EXPECT_EQ(readNote(docPath("Ideas.rtf")).text, QStringLiteral("Garden Bench"));
    // The preview shows the text as it is now.
    EXPECT_EQ(document("Ideas.rtf")->model()->attributedString()->toPlainText(), QStringLiteral("Garden Bench"));

    // A change made outside while the note was closed shows at the next open.
    testing_support::writeFile(docPath("Ideas.rtf"), noteRtf("Changed outside"));
    // Nothing tells the controller of the outside change here, unlike in the next test, so the
    // opening itself has to read the file again instead of showing the model's "Garden Bench".
    wc = open("Ideas.rtf");
    ASSERT_TRUE(wc && wc->textView());
    EXPECT_EQ(wc->textView()->toPlainText(), QStringLiteral("Changed outside"));
}

// The text keeps its place in the open note when the file changes outside
// and the note takes the new text: it starts at the view's own inset.
TEST_F(NoteControllerTest, AnOutsideChangeKeepsTheTextWhereItStood) {
    testing_support::writeFile(docPath("Today.rtf"), noteRtf("Before"));
    start();
    KXTextViewWindowController* wc = open("Today.rtf");
    ASSERT_TRUE(wc && wc->textView());
    // A new cursor stands at position 0, so its rectangle marks where the first character is
    // drawn.
    const QRect before = wc->textView()->cursorRect(QTextCursor(wc->textView()->document()));
    // Qt gives a new QTextDocument a margin of 4. If the outside text came in with a fresh
    // document and that margin stayed, the text would jump by 4 pixels, hence the same check after
    // the change.
    EXPECT_EQ(wc->textView()->document()->documentMargin(), 0);

    testing_support::writeFile(docPath("Today.rtf"), noteRtf("After"));
    // The time is set before the watch is told, so that the file's date as well as its text has
    // changed when it looks.
    setFileTime(docPath("Today.rtf"), 5);
    outsideChangeSeen();
    settle();
    ASSERT_EQ(wc->textView()->toPlainText(), QStringLiteral("After"));
    EXPECT_EQ(wc->textView()->document()->documentMargin(), 0);
    EXPECT_EQ(wc->textView()->cursorRect(QTextCursor(wc->textView()->document())).topLeft(), before.topLeft());
}

TEST_F(NoteControllerTest, UnsavedChangesAreNotReplacedByTheFileOnOpening) {
    testing_support::writeFile(docPath("Draft.rtf"), noteRtf("on disk"));
    start();
    KXDocument* d = document("Draft.rtf");
    // A change the model holds but could not write yet (a failed save).
    QTextDocument unsaved;
    unsaved.setPlainText(QStringLiteral("not yet written"));
    // The text is set first and marked as unsaved second. The dirty flag is what tells this text
    // apart from one that the file may replace.
    d->model()->setAttributedString(&unsaved);
    d->model()->setDirty(true);
    auto* wc = dynamic_cast<KXTextViewWindowController*>(d->windowController());
    ASSERT_TRUE(wc);
    // The fake is in place before the note expands. A working save at that point would write the
    // text and clear the flag, and the test would no longer show which side wins.
    platform::ScopedFake<DocumentSaver, note_fakes::SavingDocuments> failingSaves(
        [](KXDocument*) {}); // the save keeps failing
    wc->expand(nullptr);
    settle();
    ASSERT_TRUE(wc->textView());
    EXPECT_EQ(wc->textView()->toPlainText(), QStringLiteral("not yet written"));
}

TEST_F(NoteControllerTest, SwitchesAreAppliedWhenPresentAndWrittenOnlyWithAView) {
    auto& d = settings::store();
    const QStringList& keys = KXTextViewWindowController::textCheckingKeys();
    // The keys are addressed by position below, so their number is pinned first. A change in their
    // order has to be followed here.
    ASSERT_EQ(keys.size(), 9);
    d.setBool(true, keys[4]); // quotes
    d.setBool(true, keys[2]); // grammar: kept and written back
    testing_support::writeFile(docPath("A.rtf"), noteRtf("a"));
    start();
    KXTextViewWindowController* wc = dynamic_cast<KXTextViewWindowController*>(document("A.rtf")->windowController());
    ASSERT_TRUE(wc);
    // The note has not been expanded yet, so there is no view whose switches could be read.
    // Writing defaults now would create settings that nobody chose.
    wc->save();
    EXPECT_FALSE(d.hasKey(keys[5])) << "a closed note writes no switch";
    wc = open("A.rtf");
    ASSERT_TRUE(wc && wc->textView());
    // Keys 4 and 2 were set before the view existed and must arrive in it. The dash switch was
    // given no setting and stays off.
    EXPECT_TRUE(wc->textView()->textCheckingSwitches().automaticQuoteSubstitution);
    EXPECT_TRUE(wc->textView()->textCheckingSwitches().grammarChecking);
    EXPECT_FALSE(wc->textView()->textCheckingSwitches().automaticDashSubstitution);
    wc->save();
    // With a view, save() writes all nine keys, including those that were absent before. Key 5 now
    // exists and holds false, which is not the same as being missing.
    for (const QString& key : keys) EXPECT_TRUE(d.hasKey(key)) << key.toStdString();
    EXPECT_TRUE(d.boolForKey(keys[2]));
    EXPECT_FALSE(d.boolForKey(keys[5]));
}

TEST_F(NoteControllerTest, ColourRowAppliesStoresAndSaves) {
    testing_support::writeFile(docPath("C.rtf"), noteRtf("c"));
    start();
    auto* wc = dynamic_cast<KXTextViewWindowController*>(document("C.rtf")->windowController());
    ASSERT_TRUE(wc);
    const QList<QColor> colors = KXTextViewWindowController::backgroundColors();
    auto& d = settings::store();
    struct Case {
        int chosen;
        int stored;
        bool hasColour;
        int shown; // what the row then marks
    } cases[] = {{2, 2, true, 2}, {0, 0, false, 0}, {7, 7, false, 0}, {-1, -1, false, 0}, {6, 6, true, 6}};
    for (const Case& c : cases) {
        wc->applyLabelToSelectedRows(c.chosen, colors);
        settle();
        EXPECT_EQ(d.integerForKey(QLatin1String(Settings::KXDefaultBackgroundColor)), c.stored) << c.chosen;
        EXPECT_EQ(document("C.rtf")->backgroundColor().isValid(), c.hasColour) << c.chosen;
        EXPECT_EQ(wc->currentlySelectedLabel(colors), c.shown) << c.chosen;
        EXPECT_FALSE(document("C.rtf")->model()->isDirty()) << "saved at once";
        // The file itself must agree with the document: without a colour the entry is missing from
        // it, not written as white.
        EXPECT_EQ(readNote(docPath("C.rtf")).info.backgroundColor.has_value(), c.hasColour) << c.chosen;
    }
    // A colour that is not in the table marks "None".
    wc->setBackgroundColor(QColor(1, 2, 3));
    EXPECT_EQ(wc->currentlySelectedLabel(colors), 0);
}

TEST_F(NoteControllerTest, ColourTableEntries) {
    const QList<QColor> colors = KXTextViewWindowController::backgroundColors();
    const QStringList labels = KXTextViewWindowController::backgroundColorLabels();
    ASSERT_EQ(colors.size(), 7);
    ASSERT_EQ(labels.size(), 7);
    // Entry 0 is white in the table although choosing it leaves the note without a colour, as the
    // colour row test shows.
    const int rgb[7][3] = {{255, 255, 255}, {254, 243, 139}, {160, 242, 254}, {166, 255, 144},
                           {253, 186, 187}, {167, 189, 255}, {234, 234, 234}};
    for (int i = 0; i < 7; ++i) {
        // QColor's equality also compares the colour model, so both sides are brought to RGB
        // before they are compared.
        EXPECT_EQ(colors[i].toRgb(), QColor(rgb[i][0], rgb[i][1], rgb[i][2])) << i;
        EXPECT_EQ(colors[i].alphaF(), 1.0f);
    }
    EXPECT_EQ(labels[1], QStringLiteral("Yellow"));
}

TEST_F(NoteControllerTest, PoofSizeTable) {
    struct Case {
        double w, h, size;
    } cases[] = {{60, 300, 100}, {260, 347, 260}, {80, 90, 100}, {0, 0, 100}, {500, 120, 120}};
    for (const Case& c : cases)
        EXPECT_EQ(KXTextViewWindowController::poofSize(platform::Rect(0, 0, c.w, c.h)), c.size) << c.w << "x" << c.h;
}

TEST_F(NoteControllerTest, PoofCloseSavesTheLiveTextThenCloses) {
    testing_support::writeFile(docPath("Temp.rtf"), noteRtf("draft"));
    start();
    KXTextViewWindowController* wc = open("Temp.rtf");
    ASSERT_TRUE(wc && wc->textView());
    QTextCursor end = wc->textView()->textCursor();
    end.movePosition(QTextCursor::End);
    wc->textView()->setTextCursor(end);
    QTest::keyClicks(wc->textView(), QStringLiteral(" kept"));
    // No save comes before this call, so the typed " kept" exists only in the view. The close has
    // to fetch it from there before the view goes away.
    wc->closeTemporaryDocument(nullptr);
    settle();
    EXPECT_EQ(readNote(docPath("Temp.rtf")).text, QStringLiteral("draft kept"));
    // The file stays while the document goes. The checks after the close therefore use the path
    // and the name and no longer touch wc.
    EXPECT_EQ(document("Temp.rtf"), nullptr) << "the document closed";
}

TEST_F(NoteControllerTest, HoverPreviewShowsTheNoteWithItsPictures) {
    QTextDocument text;
    text.setPlainText(QStringLiteral("with picture "));
    editor_test::appendPicture(&text, editor_test::solidImage(40, 30), QStringLiteral("p"));
    // An .rtfd note is a folder. The writer answers its contents as names with bytes, and the test
    // puts them on disk one by one before start(), so the note is complete when it is found.
    platform::rtf::RtfdPackage package = platform::rtf::writeRtfd(text, {});
    QDir().mkpath(docPath("Pic.rtfd"));
    for (auto it = package.files.constBegin(); it != package.files.constEnd(); ++it)
        testing_support::writeFile(docPath("Pic.rtfd/") + it.key(), it.value());
    start();
    auto* wc = dynamic_cast<KXTextViewWindowController*>(document("Pic.rtfd")->windowController());
    ASSERT_TRUE(wc);
    // The note is never expanded here: the preview builds its own view. The caller owns the
    // widget, and the scroll and text view pointers below live only as long as it does.
    std::unique_ptr<QWidget> preview = wc->viewControllerInPopover();
    ASSERT_TRUE(preview);
    auto* scroll = dynamic_cast<KXNoteScrollView*>(preview.get());
    ASSERT_TRUE(scroll && scroll->documentView());
    auto* view = dynamic_cast<KXNoteTextView*>(scroll->documentView());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_EQ(view->pictureCells()->cellPositions().size(), 1);
    // Only the beginning is compared, because the picture takes up a character of its own after
    // the text.
    EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("with picture")));
}

TEST_F(NoteControllerTest, ScrollerKnobTable) {
    struct Case {
        QRectF part;
        bool vertical, overlay;
        QRectF knob;
        double alpha;
        float radius;
    } cases[] = {
        {{0, 0, 11, 100}, false, true, {2, 0, 7, 100}, 0.5, 3.5f},
        {{0, 0, 8, 100}, false, true, {2, 0, 5, 100}, 0.2, 2.5f},
        {{0, 0, 15, 100}, false, false, {4, 0, 9, 100}, 0.2, 4.5f},
        {{0, 0, 100, 11}, true, true, {0, 2, 100, 7}, 0.5, 3.5f},
        {{0, 0, 100, 15}, true, false, {0, 4, 100, 9}, 0.2, 4.5f},
    };
    for (const Case& c : cases) {
        const ColorScroller::Knob knob = ColorScroller::knobForRect(c.part, c.vertical, c.overlay);
        EXPECT_EQ(knob.rect, c.knob);
        EXPECT_DOUBLE_EQ(knob.alpha, c.alpha);
        EXPECT_FLOAT_EQ(knob.radius, c.radius);
    }
}
