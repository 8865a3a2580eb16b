/*
 * Turns attributed text into a chain of positioned lines, either in full or for one edited
 * stretch. Both routes measure with measureLine and build with makeLine, so a line gets its
 * metrics by the same rules either way. The full route stacks lines as it goes, while the partial
 * one collects them and lets insertLines splice and restack. The frame's list keeps the lines
 * alive, since their links are weak. The text length at the last layout is remembered, and a
 * relayout checks its ranges against it.
 */
#include "framework/KXFramesetter.h"

#include "platform/Log.h"

#include <unordered_set>

struct KXFramesetter::Measure {
    CTLineRef line;
    CTParagraphStyleRef style; // the paragraph style where the line starts
    qint64 count = 0;
    double ascent = 0, descent = 0, leading = 0, width = 0;
    double lineSpacing = 0, before = 0, after = 0;
};

namespace {

// Where the last look-up in a string found its run: a layout asks for
// indices in order, so each look-up goes on from the last one.
struct RunHint {
    size_t run = 0;
    quint64 start = 0;
};

// Walks the runs, adding up lengths until one contains the index. With runs of 5 and 3 characters,
// index 6 moves the hint to run 1, start 5; a later index 2 lies before that start, so the search
// begins again at run 0. A hint belongs to one string and is stale once its runs change.
CTParagraphStyleRef styleAt(const AttributedString& text, quint64 index, RunHint* hint = nullptr) {
    if (index >= text.length()) return nullptr;
    RunHint local;
    RunHint& h = hint ? *hint : local;
    const std::vector<AttributedString::Run>& runs = text.runs();
    if (index < h.start || h.run >= runs.size()) h = RunHint{};
    while (h.run < runs.size() && index >= h.start + runs[h.run].length) h.start += runs[h.run++].length;
    if (h.run >= runs.size()) return nullptr;
    const AttributeValue v = runs[h.run].attributes.value(attr::kCTParagraphStyle);
    if (auto* s = std::get_if<CTParagraphStyleRef>(&v)) return *s;
    return nullptr;
}

// A missing style or an unset specifier counts as 0, so callers can add the result without testing
// it.
double styleValue(const CTParagraphStyleRef& style, int specifier) {
    double v = 0;
    if (style && style->valueForSpecifier(specifier, &v)) return v;
    return 0;
}

// The range is half-open: for {20, 10}, index 29 is inside and 30 outside. A location of
// NSNotFound makes the first line of a pass count as a new paragraph.
bool outside(quint64 a, const NSRange& p) {
    return p.location == NSNotFound || a < p.location || a >= p.location + p.length;
}

} // namespace

// Run hints for the typesetter's string and the framesetter's text, for one
// pass of layout (neither changes during it).
struct KXFramesetter::StyleHints {
    RunHint typesetter, text;
};

KXFramesetter::KXFramesetter(std::shared_ptr<AttributedString> text) : text_(std::move(text)) {}

// Takes the same position twice: s in the typesetter's string and a in the whole text. They are
// equal in a full layout; in a relayout the typesetter holds only the edited stretch, so a is s
// plus that stretch's location. The caller carries paragraph from line to line, which is how a
// paragraph's first line is recognised.
KXFramesetter::Measure KXFramesetter::measureLine(CTTypesetter& typesetter, qint64 s, qint64 a, NSRange& paragraph,
                                                  StyleHints& hints) const {
    Measure m;
    const double scaling = documentScaling_;
    // Breaking happens in unscaled text units: a container 300 wide at scaling 2 gives lines of at
    // most 150.
    const double width = scaling > 0 ? containerSize_.width / scaling : 0;
    m.count = typesetter.suggestLineBreak(s, width);
    m.line = typesetter.createLine({s, m.count});
    const CTParagraphStyleRef style = styleAt(typesetter.attributedString(), quint64(s), &hints.typesetter);
    m.style = style;
    m.lineSpacing = styleValue(style, kCTParagraphStyleSpecifierLineSpacing);
    // Only a paragraph's first line carries paragraph spacing, both its own "before" and the
    // preceding paragraph's "after". The latter is read from text_ because a relayout's typesetter
    // string does not contain the preceding paragraph. The last paragraph's own "after" is
    // therefore added nowhere.
    if (outside(quint64(a), paragraph)) {
        m.before = styleValue(style, kCTParagraphStyleSpecifierParagraphSpacingBefore);
        paragraph = text_->paragraphRangeForRange({quint64(a), 1});
        // The spacing after the paragraph that precedes this one, read where
        // that paragraph ends (the same rule for full layouts and relayouts).
        if (a > 0)
            m.after = styleValue(styleAt(*text_, quint64(a - 1), &hints.text),
                                 kCTParagraphStyleSpecifierParagraphSpacing);
    }
    m.lineSpacing *= scaling;
    m.before *= scaling;
    m.after *= scaling;
    // The width is left unscaled here; KXLine multiplies it by the frame's scaling when it aligns.
    m.width = m.line->typographicBounds(&m.ascent, &m.descent, &m.leading);
    m.ascent *= scaling;
    m.descent *= scaling;
    m.leading *= scaling;
    return m;
}

KXLineRef KXFramesetter::makeLine(const Measure& m, qint64 a, qint64 baseLocation, quint64 number) const {
    auto line = std::make_shared<KXLine>();
    line->setRange({a, m.count});
    line->setBaseLocation(baseLocation);
    line->setCTLine(m.line);
    line->setLineNumber(number);
    line->setAscent(m.ascent);
    line->setDescent(m.descent);
    line->setLeading(m.leading);
    line->setWidth(m.width);
    line->setLineSpacing(m.lineSpacing);
    line->setParagraphSpacingBefore(m.before);
    line->setParagraphSpacingAfter(m.after);
    return line;
}

void KXFramesetter::align(KXLine& line) const {
    line.adjustTextAlignmentForWidthForParagraphStyle(containerSize_.width, paragraphAttributesOfLine(line));
}

void KXFramesetter::invalidateLayout() {
    frames_.clear();
    topLine_.reset();
    layoutUsingTypesetter();
}

void KXFramesetter::layoutUsingTypesetter() {
    if (!text_) return;
    frames_.clear();
    topLine_.reset();
    CTTypesetter typesetter(*text_);
    auto frame = std::make_shared<KXFrame>();
    // updateSuggestedSize reads the width and the y origin of this box, but not its height of 200.
    frame->setPathBoundingBox({10, 10, containerSize_.width, 200});
    frame->setRange({0, qint64(text_->length())});
    frame->setDocumentScaling(documentScaling_);
    frames_.push_back(frame);

    const qint64 n = qint64(text_->length());
    qint64 s = 0;
    quint64 number = 0;
    NSRange paragraph{NSNotFound, 0};
    KXLineRef previous;
    double y = 0;
    StyleHints hints;
    while (s < n) {
        const Measure m = measureLine(typesetter, s, s, paragraph, hints);
        // The origin sits below descent, line spacing and a gap of 1; the rest of the band follows
        // it. With descent 4, line spacing 2, ascent 12, leading 1 and no paragraph spacing, the
        // first origin is 7 and y ends at 20, which is also occupiedFrame().maxY(). insertLines
        // must add the same terms to agree with this.
        y += m.descent + m.lineSpacing + 1;
        KXLineRef line = makeLine(m, s, 0, number);
        line->setOrigin({0, y});
        // Must come before the alignment below, which takes the scaling from the parent frame.
        line->setParentFrame(frame);
        line->setPreviousLine(previous);
        line->adjustTextAlignmentForWidthForParagraphStyle(containerSize_.width, m.style);
        frame->mutableLines().push_back(line);
        if (!topLine_) topLine_ = line;
        y += m.before + m.ascent + m.leading + m.after;
        previous = line;
        s += m.count;
        ++number;
    }
    laidOut_ = true;
    laidOutLength_ = quint64(n);
    updateSuggestedSize();
}

// For a box 300 wide at y 10 and a last line ending at 20, the result is (300, 30). Without lines
// the bottom counts as 0.
void KXFramesetter::updateSuggestedSize() {
    // (container width, height of the text + the frame's y origin), the same
    // after a full layout and after a relayout.
    const CGRect box = frames_.empty() ? CGRect() : frames_.front()->pathBoundingBox();
    const KXLineRef last = lastLine();
    const double bottom = last ? last->occupiedFrame().maxY() : 0;
    suggested_ = {box.width(), bottom + box.minY()};
}

// An index that no line contains, such as one past the end, gives the last line; an empty chain
// gives null.
KXLineRef KXFramesetter::lineAtIndex(quint64 index) const {
    KXLineRef last;
    for (KXLineRef l = topLine_; l; l = l->nextLine()) {
        const CFRange r = l->range();
        if (qint64(index) >= r.location && qint64(index) < r.location + r.length) return l;
        last = l;
    }
    return last;
}

// Run ranges are relative to the typeset string, so the base is taken off first: index 112 in a
// line with base 100 is looked up as 12. Past the end lineAtIndex still gives the last line, but
// no run matches and the result is null.
CTRunRef KXFramesetter::runAtIndex(quint64 index) const {
    const KXLineRef line = lineAtIndex(index);
    if (!line || !line->CTLine()) return nullptr;
    const qint64 i = qint64(index) - line->baseLocation();
    for (const CTRunRef& run : line->CTLine()->glyphRuns()) {
        const CFRange r = run->stringRange();
        if (i >= r.location && i < r.location + r.length) return run;
    }
    return nullptr;
}

KXLineRef KXFramesetter::lastLine() const {
    KXLineRef last;
    for (KXLineRef l = topLine_; l; l = l->nextLine()) last = l;
    return last;
}

CTParagraphStyleRef KXFramesetter::paragraphAttributesOfLine(const KXLine& line) const {
    const qint64 loc = line.stringRange().location;
    if (!text_ || loc < 0 || quint64(loc) == NSNotFound || quint64(loc) >= text_->length()) {
        platform::logLine(QStringLiteral("** Illegal location (%1) **").arg(loc));
        return nullptr;
    }
    return styleAt(*text_, quint64(loc));
}

NSRange KXFramesetter::invalidateLayoutWithOldRangeNewRange(NSRange oldRange, NSRange newRange) {
    if (!text_) return {NSNotFound, 0};
    const quint64 n = text_->length();
    // The start is tested before the length so that the unsigned subtraction cannot wrap. For 100
    // characters laid out, replacing {20, 10} by {20, 15} fits only if the text now has 105.
    const bool rangesFit = oldRange.location <= laidOutLength_ &&
                           oldRange.length <= laidOutLength_ - oldRange.location && text_->containsRange(newRange) &&
                           newRange.location == oldRange.location &&
                           laidOutLength_ - oldRange.length + newRange.length == n;
    if (!laidOut_ || frames_.empty() || !rangesFit) {
        invalidateLayout();
        return {0, 0};
    }
    // previous and following are the surviving neighbours of the edit. For an old range {20, 10}
    // they are the lines holding indices 19 and 30; null stands for the start or the end of the
    // chain. Both are found by the old indices, so this must precede insertLines.
    const KXLineRef previous = oldRange.location == 0 ? nullptr : lineAtIndex(oldRange.location - 1);
    KXLineRef following;
    const qint64 oldEnd = qint64(oldRange.location + oldRange.length);
    for (KXLineRef l = previous ? previous->nextLine() : topLine_; l; l = l->nextLine()) {
        if (oldEnd >= l->range().location && oldEnd < l->range().location + l->range().length) {
            following = l;
            break;
        }
    }
    evaluateLines();

    // Count and height of the old lines are taken now, because the splice takes these lines out of
    // the chain.
    int oldCount = 0;
    double oldHeight = 0;
    for (KXLineRef l = previous ? previous->nextLine() : topLine_; l && l != following; l = l->nextLine()) {
        ++oldCount;
        oldHeight += l->occupiedFrame().height();
    }

    CTTypesetter typesetter(text_->attributedSubstringFromRange(newRange));
    std::vector<KXLineRef> newLines;
    quint64 number = previous ? previous->lineNumber() + 1 : 0;
    NSRange paragraph{NSNotFound, 0};
    double newHeight = 0;
    StyleHints hints;
    for (qint64 s = 0; s < qint64(newRange.length);) {
        const qint64 a = qint64(newRange.location) + s;
        const Measure m = measureLine(typesetter, s, a, paragraph, hints);
        KXLineRef line = makeLine(m, a, qint64(newRange.location), number++);
        // Links are weak, so newLines is what keeps these lines alive until the frame takes them
        // over.
        if (!newLines.empty()) line->setPreviousLine(newLines.back());
        newHeight += line->occupiedFrame().height();
        newLines.push_back(line);
        s += m.count;
    }

    insertLines(newLines, previous, following, qint64(newRange.length) - qint64(oldRange.length));
    updateSuggestedSize();
    laidOutLength_ = n;

    NSRange result;
    result.location = previous ? quint64(previous->range().location + previous->range().length) : 0;
    // following has already been shifted by insertLines, so the length is in new indices: a line
    // moved from 30 to 35 after a previous end of 20 gives 15. An edit that reaches the end of the
    // text has no following line and does not get this length.
    if (oldCount == int(newLines.size()) && oldHeight == newHeight && following)
        result.length = quint64(following->range().location) - result.location;
    return result;
}

// Replaces what lies strictly between from and to; a null from means the chain's start, a null to
// its end. The new lines must already be linked to each other and carry final indices, as only
// their outer ends are joined here.
void KXFramesetter::insertLines(const std::vector<KXLineRef>& lines, const KXLineRef& from, const KXLineRef& to,
                                qint64 offset) {
    // The replaced lines stay alive until the end of the splice.
    std::vector<KXLineRef> replaced;
    for (KXLineRef l = from ? from->nextLine() : topLine_; l && l != to; l = l->nextLine()) replaced.push_back(l);

    if (lines.empty()) {
        // Both calls are needed: setting a link to null does not touch the other side, so from
        // must drop its old successor itself when to is null.
        if (to) to->setPreviousLine(from);
        if (from) from->setNextLine(to);
        if (!from) topLine_ = to;
    } else {
        if (to) to->setPreviousLine(lines.back());
        lines.back()->setNextLine(to);
        lines.front()->setPreviousLine(from);
        if (from) from->setNextLine(lines.front());
        if (!from) topLine_ = lines.front();
    }

    // Range and base move together, which keeps index minus base valid for the unchanged Core Text
    // line. With offset 5, a range start of 30 and base 0 become 35 and 5.
    for (KXLineRef l = to; l; l = l->nextLine()) {
        l->setRange({l->range().location + offset, l->range().length});
        l->setBaseLocation(l->baseLocation() + offset);
    }

    const KXFrameRef frame = frames_.empty() ? nullptr : frames_.front();
    // Restacking starts at the end of from's band, so lines up to and including from keep their
    // place.
    double y = from ? from->occupiedFrame().maxY() : 0;
    quint64 number = from ? from->lineNumber() + 1 : 0;
    for (KXLineRef l = from ? from->nextLine() : topLine_; l; l = l->nextLine()) {
        y += l->descent() + l->lineSpacing() + 1;
        l->setOrigin({l->origin().x, y});
        l->setLineNumber(number++);
        l->setParentFrame(frame);
        y += l->ascent() + l->leading() + l->paragraphSpacingAfter() + l->paragraphSpacingBefore();
    }

    if (frame) {
        // Only the new lines are aligned: the others keep their width, their
        // paragraph style and so their place across the line.
        for (const KXLineRef& l : lines) {
            l->setOrigin({0, l->origin().y});
            align(*l);
        }
        // The full list is built before setLines discards the old one, so that lines which stay in
        // the chain have an owner throughout.
        std::vector<KXLineRef> list;
        for (KXLineRef l = topLine_; l; l = l->nextLine()) {
            l->setParentFrame(frame);
            list.push_back(l);
        }
        frame->setLines(std::move(list));
    }
    // A replaced line that someone still holds no longer reports this frame, and its scaling falls
    // back to 1.
    for (const KXLineRef& l : replaced) l->setParentFrame(nullptr);
    evaluateLines();
}
