// Undoable edits, text styles and font steps.
#include "framework/AttributedString.h"
#include "framework/CGColorAdditions.h"
#include "framework/KXCheckboxAttachmentCell.h"
#include "framework/NSUndoManager.h"
#include "framework/VeskResources.h"
#include "platform/UserDefaults.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace {

// Runs edits on an attributed string through an undo manager and compares whole texts, attributes
// included, after the edit, after undo and after redo. The undoable text methods take the manager
// last and return false for a range that does not fit. The range they touched is kept in a static
// of AttributedString, not in the text, so it must be read before another text is edited. The last
// test covers font steps and preset styles, and resets the settings key it shares with the
// application.
const QString kSans = QStringLiteral("DejaVuSans");
const QString kUnderline = attr::kCTUnderlineStyle;

// The kern on "b" alone makes three runs. An undo that brought back only the characters, or one
// set of attributes for the whole range, would not compare equal.
AttributedString abc() {
    AttributedString s(QStringLiteral("abc"), {{attr::kCTFont, CTFontCreateWithName(kSans, 12)}});
    s.addAttribute(attr::kCTKern, 1.0, {1, 1}); // b is marked
    return s;
}

} // namespace

TEST(TextKitUndo, EditsUndoAndRedoExactly) {
    // clang-format off
    struct Case {
        const char* what;
        // The manager may be null, in which case the edit is made without being recorded. The test
        // uses this to get its expected result.
        std::function<bool(AttributedString&, NSUndoManager*)> edit;
        QString after;
        // Given in positions of the text after the edit: replacing one character by "XY" gives {1,
        // 2}, and deleting it gives {1, 0}.
        NSRange affected;
        const char* actionKey;
    } cases[] = {
        {"replace b by XY", [](AttributedString& s, NSUndoManager* u) {
             return s.replaceCharactersInRangeWithTextUndoManager({1, 1}, QStringLiteral("XY"), u); },
         QStringLiteral("aXYc"), {1, 2}, "Editing"},
        {"delete b", [](AttributedString& s, NSUndoManager* u) {
             return s.replaceCharactersInRangeWithTextUndoManager({1, 1}, QString(), u); },
         QStringLiteral("ac"), {1, 0}, "Editing"},
        {"insert at 0", [](AttributedString& s, NSUndoManager* u) {
             return s.insertAttributedStringAtIndexUndoManager(AttributedString(QStringLiteral("Z")), 0, u); },
         QStringLiteral("Zabc"), {0, 1}, "Editing"},
        {"underline over mixed underlines", [](AttributedString& s, NSUndoManager* u) {
             // Set up without a manager, so undo must not take it back. The step then covers "a",
             // which had no underline, and "b", which had 2, and undo has to restore each
             // separately.
             s.addAttribute(kUnderline, qint64(2), {1, 2});
             return s.addAttributeUndoManager(kUnderline, qint64(1), {0, 2}, u); },
         QStringLiteral("abc"), {0, 2}, "Styling"},
        {"remove a colour nobody has", [](AttributedString& s, NSUndoManager* u) {
             // Nothing changes, so nothing may be recorded, but the call still succeeds and
             // reports {0, 3} as affected.
             return s.removeAttributeUndoManager(attr::kCTForegroundColor, {0, 3}, u); },
         QStringLiteral("abc"), {0, 3}, "Styling"},
        {"remove the mark of b", [](AttributedString& s, NSUndoManager* u) {
             // The range is wider than the run that has the kern. Undo must give it back to "b"
             // only, not to all three characters.
             return s.removeAttributeUndoManager(attr::kCTKern, {0, 3}, u); },
         QStringLiteral("abc"), {0, 3}, "Styling"},
        {"add a colour over a platform colour", [](AttributedString& s, NSUndoManager* u) {
             // The red on "a" is also set up without a manager. Undo has to remove the new
             // underline from all three characters and leave the colour where it was.
             s.addAttribute(attr::NSForegroundColor, QColor(Qt::red), {0, 1});
             return s.addAttributeUndoManager(kUnderline, qint64(1), {0, 3}, u); },
         QStringLiteral("abc"), {0, 3}, "Styling"},
    };
    // clang-format on
    for (const Case& c : cases) {
        AttributedString s = abc();
        NSUndoManager undo;
        // What the text is just before the undoable step (set-up edits included).
        AttributedString probe = abc();
        // Without a manager this leaves the text as it is after the whole edit. The recorded edit
        // and every redo must arrive at the same text.
        c.edit(probe, nullptr);
        AttributedString before = abc();
        {
            NSUndoManager scratch;
            // The set-up edits go past the manager, so undoing scratch takes back the last step
            // only. In the underline case, "b" and "c" keep their underline of 2.
            c.edit(before, &scratch);
            scratch.undo(); // before: the state right before the undoable step
        }
        ASSERT_TRUE(c.edit(s, &undo)) << c.what;
        EXPECT_EQ(s.string(), c.after) << c.what;
        // The edit of s must be the latest one when this is read, since probe and before went
        // through the same static.
        EXPECT_EQ(AttributedString::affectedRange(), c.affected) << c.what;
        EXPECT_EQ(s, probe) << c.what;
        // Ends the group that the edit opened by itself, so the manager's state can be examined
        // before undo is called.
        undo.closeImplicitGroup();
        if (s == before) {
            // Nothing changed: nothing was recorded.
            EXPECT_FALSE(undo.canUndo()) << c.what;
            continue;
        }
        EXPECT_EQ(undo.undoActionName(), VeskLocalizable(QString::fromLatin1(c.actionKey))) << c.what;
        undo.undo();
        EXPECT_EQ(s, before) << c.what << ": undo restores every run";
        EXPECT_TRUE(undo.canRedo()) << c.what;
        undo.redo();
        EXPECT_EQ(s, probe) << c.what << ": redo";
        // The redo must have recorded its own way back, otherwise a second undo would find nothing
        // to restore.
        undo.undo();
        EXPECT_EQ(s, before) << c.what << ": undo again";
    }
}

TEST(TextKitUndo, RangesPastTheEndAreRefused) {
    AttributedString s = abc();
    const AttributedString original = s;
    NSUndoManager undo;
    // The range left by an earlier edit is noted, because a refused call must not overwrite it.
    const NSRange previous = AttributedString::affectedRange();
    // The text has 3 characters: {2, 2} ends at 4, {4, 0} starts past the end, and the last range
    // wraps round to 0 when its parts are added.
    for (NSRange bad : {NSRange{2, 2}, NSRange{4, 0}, NSRange{1, ~quint64(0)}}) {
        EXPECT_FALSE(s.replaceCharactersInRangeWithTextUndoManager(bad, QStringLiteral("x"), &undo));
        EXPECT_FALSE(s.addAttributeUndoManager(kUnderline, qint64(1), bad, &undo));
        EXPECT_FALSE(s.removeAttributeUndoManager(attr::kCTKern, bad, &undo));
        EXPECT_FALSE(s.setAttributesUndoManager({}, bad, &undo));
    }
    EXPECT_FALSE(s.insertAttributedStringAtIndexUndoManager(AttributedString(QStringLiteral("x")), 4, &undo));
    EXPECT_EQ(s, original);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(AttributedString::affectedRange(), previous);
}

TEST(TextKitUndo, SetAttributesRestoresEveryRunAndTextsTakeTheirActionsAlong) {
    AttributedString s = abc();
    const AttributedString original = s;
    NSUndoManager undo;
    // Puts one attribute set over three different runs, which removes their borders as well as the
    // font and the kern. Undo has to rebuild all three.
    s.setAttributesUndoManager({{kUnderline, qint64(1)}}, {0, 3}, &undo);
    undo.undo();
    EXPECT_EQ(s, original);

    // A text that goes away leaves no action behind that would touch it.
    auto gone = std::make_unique<AttributedString>(abc());
    gone->replaceCharactersInRangeWithTextUndoManager({0, 1}, QStringLiteral("Q"), &undo);
    gone.reset();
    undo.undo(); // must not touch freed memory
    // No text is left to compare, so the test passes if the undo above returns.
    SUCCEED();
}

TEST(TextKitUndo, CellPointSizeUndoesAndRedoes) {
    auto cell = std::make_shared<KXCheckboxAttachmentCell>();
    NSUndoManager undo;
    cell->setPointSizeUndoManager(24, &undo);
    EXPECT_EQ(cell->pointSize(), 24);
    undo.undo();
    // 18 is the size the cell was created with, since nothing set it before the recorded change.
    EXPECT_EQ(cell->pointSize(), 18);
    undo.redo();
    EXPECT_EQ(cell->pointSize(), 24);
}

// A step is one point, and the limits 60 and 6 are checked against the size before the step, not
// after it. So 59.5 still grows to 60.5 and 6.5 shrinks to 5.5, while 60 and 6 stay put.
TEST(TextKitStyles, FontStepsAndPresetStyles) {
    struct Case {
        double size;
        double bigger;
        double smaller;
    } cases[] = {
        {59.5, 60.5, 58.5},
        {60, 60, 59},
        {6.5, 7.5, 5.5},
        {6, 7, 6},
    };
    for (const Case& c : cases) {
        AttributedString s(QStringLiteral("xy"), {{attr::kCTFont, CTFontCreateWithName(kSans, c.size)}});
        s.addAttribute(attr::kCTKern, 1.0, {1, 1}); // two runs, one font
        // Copied before either step, so both directions start from the same size.
        AttributedString t = s;
        s.makeBiggerInRange({0, 2});
        t.makeSmallerInRange({0, 2});
        // Both runs are checked, since a step has to reach each run in the range exactly once.
        for (quint64 i : {0, 1}) {
            EXPECT_EQ(std::get<CTFont>(s.attributesAtIndex(i).value(attr::kCTFont)).size(), c.bigger) << c.size;
            EXPECT_EQ(std::get<CTFont>(t.attributesAtIndex(i).value(attr::kCTFont)).size(), c.smaller) << c.size;
        }
    }

    const Attributes date = AttributedString::alarmDateAttributes();
    EXPECT_EQ(std::get<CTFont>(date.value(attr::kCTFont)).size(), 11);
    EXPECT_EQ(std::get<CGColorRef>(date.value(attr::kCTForegroundColor))->components(),
              (std::vector<double>{1, 1, 1, 1}));

    // The plain text style is read from the application's settings.
    const QLatin1String plainTextKey(Settings::PlainTextStyleViewControllerTextAttributes);
    // An invalid value clears the key, so the fallback of 18 points in black is read and not a
    // style left in the shared store.
    settings::store().setObject(QVariant(), plainTextKey);
    const Attributes plain = AttributedString::plainTextAttributes(settings::dataValue(plainTextKey));
    EXPECT_EQ(std::get<CTFont>(plain.value(attr::kCTFont)).size(), 18);
    const QColor black = CGColorAdditions::colorWithCGColor(
        std::get<CGColorRef>(plain.value(attr::kCTForegroundColor)));
    EXPECT_EQ(black, QColor(0, 0, 0));

    // With a stored sample, its first character's style.
    const AttributedString sample(QStringLiteral("S"), {{attr::kCTFont, CTFontCreateWithName(kSans, 30)}});
    settings::store().setObject(sample.serializedRepresentation(), plainTextKey);
    // The stored sample has been through the archive, so its font is under the platform key,
    // whereas the fallback above keeps it under kCTFont.
    EXPECT_EQ(std::get<NSFont>(
                  AttributedString::plainTextAttributes(settings::dataValue(plainTextKey)).value(attr::NSFont))
                  .pointSize,
              30);
    // The store outlives this test, so the sample is cleared to keep its 30 points out of later
    // readers.
    settings::store().setObject(QVariant(), plainTextKey);
}
