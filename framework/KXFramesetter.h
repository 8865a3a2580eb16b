#pragma once
// The text kit's layout engine: breaks an attributed string (Core Text
// attributes) into lines for a container width, measures and stacks them with
// the paragraph and line spacing of their paragraph styles, aligns them, and
// keeps them as a chain of KXLine objects in one KXFrame. After an edit the
// owner asks for a relayout of the changed stretch only
// (invalidateLayoutWithOldRangeNewRange): the new text of that stretch is
// typeset again, its lines replace the old ones, and the lines behind it are
// kept with shifted ranges, renumbered and moved.
//
// Units: lines break at containerSize.width / documentScaling in the text's
// own units; vertical measures and positions are in document units (scaled);
// a line's width stays unscaled.
//
// The owner passes a newRange that begins at a paragraph start and ends at a
// paragraph end (or the text's end); then a relayout gives the same lines as
// a full layout of the edited text.
#include "framework/AttributedString.h"
#include "framework/KXLine.h"
#include "framework/VeskExport.h"

#include <memory>
#include <vector>

class VESK_EXPORT KXFramesetter {
public:
    explicit KXFramesetter(std::shared_ptr<AttributedString> text);

    const std::shared_ptr<AttributedString>& textStorage() const { return text_; }
    CGFloat documentScaling() const { return documentScaling_; }
    void setDocumentScaling(CGFloat s) { documentScaling_ = s; }
    CGSize containerSize() const { return containerSize_; }
    void setContainerSize(CGSize s) { containerSize_ = s; }
    CGSize suggestedContainerSize() const { return suggested_; }
    const std::vector<KXFrameRef>& frames() const { return frames_; }
    KXLineRef topLine() const { return topLine_; }

    void invalidateLayout();
    void layoutUsingTypesetter();
    // Relayout after an edit: oldRange in the indices the lines still carry,
    // newRange the edited text that took its place. Answers the stretch whose
    // lines were replaced when nothing else moved (else its length is 0).
    // Before any layout, or with ranges that do not fit the texts, a full
    // layout is made and (0, 0) answered.
    NSRange invalidateLayoutWithOldRangeNewRange(NSRange oldRange, NSRange newRange);
    void insertLines(const std::vector<KXLineRef>& lines, const KXLineRef& from, const KXLineRef& to, qint64 offset);

    KXLineEnumerator lineEnumerator() const { return KXLineEnumerator(topLine_); }
    KXLineRef lineAtIndex(quint64 index) const;
    CTRunRef runAtIndex(quint64 index) const;
    KXLineRef lastLine() const;
    CTParagraphStyleRef paragraphAttributesOfLine(const KXLine& line) const;
    void evaluateLines() {}

private:
    struct Measure;
    struct StyleHints;
    Measure measureLine(CTTypesetter& typesetter, qint64 s, qint64 a, NSRange& paragraph, StyleHints& hints) const;
    KXLineRef makeLine(const Measure& m, qint64 a, qint64 baseLocation, quint64 number) const;
    void align(KXLine& line) const;
    void updateSuggestedSize();

    std::shared_ptr<AttributedString> text_;
    CGFloat documentScaling_ = 1.0;
    CGSize containerSize_{300, 3.40282346638528859811704183484516925440e+38};
    CGSize suggested_;
    std::vector<KXFrameRef> frames_;
    KXLineRef topLine_;
    bool laidOut_ = false;
    quint64 laidOutLength_ = 0;
};
