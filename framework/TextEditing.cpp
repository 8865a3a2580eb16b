// Undoable edits of rich text and the kit's text styles.
#include "framework/AttributedString.h"
#include "framework/CGColorAdditions.h"
#include "framework/NSUndoManager.h"
#include "framework/VeskResources.h"

namespace {

// Shared by all strings: the range of the latest successful edit that reports one. An edit refused
// for a bad range leaves it as it was.
NSRange g_affectedRange{0, 0};

// Calls f(stretch, value) for each longest stretch of equal values of one
// attribute inside the range.
template <typename F>
void forEachStretch(const AttributedString& text, const QString& attribute, NSRange range, F&& f) {
    // The index jumps to the end of each stretch: range {2, 6} with stretches {2, 3} and {5, 3} is
    // visited at 2 and 5, and ends at 8. The step to i + 1 guards against looping forever on a
    // stretch that does not move forward.
    for (quint64 i = range.location; i < NSMaxRange(range);) {
        NSRange stretch;
        const AttributeValue value = text.attributeAtIndex(attribute, i, &stretch, range);
        f(stretch, value);
        i = NSMaxRange(stretch) > i ? NSMaxRange(stretch) : i + 1;
    }
}

// Outside a replay, naming opens a group even if no action follows; such a group is discarded when
// it closes. Within one group the last name given wins.
void name(NSUndoManager* undo, const char* key) {
    if (undo) undo->setActionName(VeskLocalizable(QString::fromLatin1(key)));
}

} // namespace

NSRange AttributedString::affectedRange() { return g_affectedRange; }

bool AttributedString::replaceCharactersInRangeWithTextUndoManager(NSRange range, const AttributedString& text,
                                                                   NSUndoManager* undo) {
    if (!containsRange(range)) return false;
    name(undo, "Editing");
    const quint64 n = text.length();
    // The old text has to be copied before the replacement below destroys it.
    const AttributedString old = attributedSubstringFromRange(range);
    const quint64 at = range.location;
    if (undo) {
        // The inverse covers the new text, not the old range: replacing {3, 5} by two characters
        // registers a replacement of {3, 2} by the old five. Empty new text leaves nothing to
        // replace, so the inverse is an insertion at the same place. Run during undo, either
        // inverse registers its own inverse, which becomes the redo.
        if (n > 0)
            undo->registerUndo(this, [this, at, n, old, undo] {
                replaceCharactersInRangeWithTextUndoManager(NSRange{at, n}, old, undo);
            });
        else
            undo->registerUndo(this,
                               [this, at, old, undo] { insertAttributedStringAtIndexUndoManager(old, at, undo); });
    }
    replaceCharactersInRangeWithAttributedString(range, text);
    g_affectedRange = {at, n};
    return true;
}

bool AttributedString::replaceCharactersInRangeWithTextUndoManager(NSRange range, const QString& text,
                                                                   NSUndoManager* undo) {
    if (!containsRange(range)) return false;
    // The new characters take the attributes that a plain replacement gives them.
    Attributes a;
    // A replacement copies the attributes of the first replaced character. An insertion at 5
    // copies those of character 4, and one at 0 has no character before it, so it uses index 0.
    if (range.length > 0) a = attributesAtIndex(range.location);
    else if (range.location > 0) a = attributesAtIndex(range.location - 1);
    else a = attributesAtIndex(0);
    return replaceCharactersInRangeWithTextUndoManager(range, AttributedString(text, a), undo);
}

bool AttributedString::insertAttributedStringAtIndexUndoManager(const AttributedString& text, quint64 index,
                                                                NSUndoManager* undo) {
    // An index equal to the length is accepted and appends.
    if (index > length()) return false;
    name(undo, "Editing");
    const quint64 n = text.length();
    if (undo)
        undo->registerUndo(this, [this, index, n, undo] {
            replaceCharactersInRangeWithTextUndoManager(NSRange{index, n}, AttributedString(), undo);
        });
    insertAttributedString(text, index);
    g_affectedRange = {index, n};
    return true;
}

bool AttributedString::addAttributeUndoManager(const QString& attribute, const AttributeValue& value, NSRange range,
                                               NSUndoManager* undo) {
    // The range is passed twice: the workers may later be replayed on single stretches, while the
    // second copy keeps the whole range of the user's edit for affectedRange.
    return addAttributeWorker(attribute, value, range, range, undo);
}

bool AttributedString::removeAttributeUndoManager(const QString& attribute, NSRange range, NSUndoManager* undo) {
    return removeAttributeWorker(attribute, range, range, undo);
}

bool AttributedString::removeAttributeWorker(const QString& attribute, NSRange range, NSRange original,
                                             NSUndoManager* undo) {
    if (!containsRange(range)) return false;
    name(undo, "Styling");
    // Old values are read before the removal. A stretch without a value (monostate) needs no
    // action: if only {2, 3} of {0, 10} carries the attribute, one action is registered.
    forEachStretch(*this, attribute, range, [&](NSRange stretch, const AttributeValue& old) {
        if (undo && !std::holds_alternative<std::monostate>(old))
            undo->registerUndo(this, [this, attribute, old, stretch, original, undo] {
                addAttributeWorker(attribute, old, stretch, original, undo);
            });
    });
    removeAttribute(attribute, range);
    g_affectedRange = original;
    return true;
}

bool AttributedString::addAttributeWorker(const QString& attribute, const AttributeValue& value, NSRange range,
                                          NSRange original, NSUndoManager* undo) {
    if (!containsRange(range)) return false;
    name(undo, "Styling");
    // A platform foreground colour would stand beside the new attribute;
    // it is removed first, and recorded like every other change.
    if (attribute != attr::NSForegroundColor) {
        // These actions must be registered before those for the attribute itself. Undo runs
        // backwards, so the attribute is restored first and the foreground colour last; the other
        // way round, restoring the attribute through this same worker would strip the colour just
        // put back.
        forEachStretch(*this, attr::NSForegroundColor, range, [&](NSRange stretch, const AttributeValue& old) {
            if (undo && !std::holds_alternative<std::monostate>(old))
                undo->registerUndo(this, [this, old, stretch, original, undo] {
                    addAttributeWorker(attr::NSForegroundColor, old, stretch, original, undo);
                });
        });
        removeAttribute(attr::NSForegroundColor, range);
    }
    forEachStretch(*this, attribute, range, [&](NSRange stretch, const AttributeValue& old) {
        // This leaves only the lambda; the attribute is still added below when there is no undo
        // manager.
        if (!undo) return;
        // The inverse depends on what was there. If the attribute covers only {4, 6} of {0, 10},
        // undo removes it from {0, 4} and puts the old value back on {4, 6}.
        if (std::holds_alternative<std::monostate>(old))
            undo->registerUndo(this, [this, attribute, stretch, original, undo] {
                removeAttributeWorker(attribute, stretch, original, undo);
            });
        else
            undo->registerUndo(this, [this, attribute, old, stretch, original, undo] {
                addAttributeWorker(attribute, old, stretch, original, undo);
            });
    });
    addAttribute(attribute, value, range);
    g_affectedRange = original;
    return true;
}

bool AttributedString::setAttributesUndoManager(const Attributes& attributes, NSRange range, NSUndoManager* undo) {
    if (!containsRange(range)) return false;
    // Every run gets its own attributes back on undo.
    if (undo)
        enumerateRuns(range, [&](NSRange r, const Attributes& old) {
            // Undo calls this method once for each recorded run, so the redo is likewise built run
            // by run. Recording has to finish before setAttributes overwrites the runs.
            undo->registerUndo(this, [this, old, r, undo] { setAttributesUndoManager(old, r, undo); });
        });
    setAttributes(attributes, range);
    return true;
}

// ---- styles ----

namespace {

// One grey level fills all three colour channels. The keys are the Core Text ones, so
// addAttributeWorker does not strip this colour when another attribute is added.
Attributes style(double grey, double alpha, double size, bool bold = true) {
    return {{attr::kCTForegroundColor, CGColorCreate(CGColorSpaceKind::GenericRGB, {grey, grey, grey, alpha})},
            {attr::kCTFont, CTFontCreateSystemFont(size, bold)}};
}

void stepFonts(AttributedString& text, NSRange range, double step) {
    // Clipping lets callers pass a range that reaches past the end; without overlap it becomes
    // empty and nothing changes.
    range = NSIntersectionRange(range, {0, text.length()});
    forEachStretch(text, attr::kCTFont, range, [&](NSRange stretch, const AttributeValue& v) {
        // Text without a kCTFont value, or with a null font, is left as it is.
        if (auto* f = std::get_if<CTFont>(&v); f && !f->isNull()) {
            const double size = f->size();
            // The limits are tested before the step: size 7 can shrink to 6 but 6 stays, and 59
            // can grow to 60 but 60 stays.
            if ((step < 0 && size > 6) || (step > 0 && size < 60))
                text.addAttribute(attr::kCTFont, CTFontCreateCopyWithAttributes(*f, size + step), stretch);
        }
    });
}

} // namespace

Attributes AttributedString::standardDetailedAttributes() { return style(0.5, 1, 12, false); }
Attributes AttributedString::checkboxDetailedAttributes() { return style(0.5, 1, 14); }
Attributes AttributedString::ubiquitousAttributes() { return style(0.233, 1, 16); }
Attributes AttributedString::folderAttributes() { return style(0.333, 1, 16); }
Attributes AttributedString::whiteFolderAttributes() { return style(0.333, 1, 22); }
Attributes AttributedString::folderDetailedAttributes() { return style(1, 1, 16); }
Attributes AttributedString::navigationBarAttributes() { return style(1, 1, 18); }
Attributes AttributedString::alarmDateAttributes() { return style(1, 1, 11); }
Attributes AttributedString::alarmTimeAttributes() { return style(0, 1, 20); }
Attributes AttributedString::alarmAMPMAttributes() { return style(0.5, 1, 13); }
Attributes AttributedString::iCloudStatusDetailedAttributes() { return style(0.5, 1, 12); }

// Unlike the styles above, this one uses the NSFont and NSForegroundColor keys, so adding another
// attribute through addAttributeWorker removes its white colour.
Attributes AttributedString::timeStampAttributes() {
    return {{attr::NSFont, NSFont::boldSystemFontOfSize(14)}, {attr::NSForegroundColor, QColor(Qt::white)}};
}

Attributes AttributedString::plainTextAttributes(const QByteArray& storedSample) {
    // The first character of the stored sample sets the style. A sample that is missing, cannot be
    // decoded or holds no text falls through to the default, size 18, not bold, in black.
    if (!storedSample.isEmpty()) {
        const auto text = attributedStringFromData(storedSample);
        if (text && text->length() > 0) return text->attributesAtIndex(0);
    }
    return {{attr::kCTFont, CTFontCreateSystemFont(18, false)},
            {attr::kCTForegroundColor, CGColorAdditions::CGColor(QColor(0, 0, 0))}};
}

// Font steps go straight to addAttribute, so they register no undo action and leave affectedRange
// alone.
void AttributedString::makeSmallerInRange(NSRange range) { stepFonts(*this, range, -1); }
void AttributedString::makeBiggerInRange(NSRange range) { stepFonts(*this, range, +1); }
