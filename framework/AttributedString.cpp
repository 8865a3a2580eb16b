/*
 * Keeps a string and its list of attribute runs in step while both are edited. An edit checks its
 * range, splits runs at the two ends so that only whole runs are changed or swapped, then merges
 * equal neighbours around the seam. Comparison and range lookups depend on that merged form, so
 * code that touches the runs has to restore it before it returns. The value comparisons near the
 * top decide what counts as equal, and so where runs join. Lookups walk the runs from the front,
 * so their cost grows with the number of runs.
 */
#include "framework/AttributedString.h"

#include "framework/KXAttachmentCell.h"
#include "framework/NSUndoManager.h"

#include <QRegularExpression>
#include <cmath>

// ---- values ----

void CTParagraphStyle::set(int specifier, double value) {
    // Unknown specifiers and tab stops are dropped silently; the bounds test also guards the array
    // index.
    if (specifier >= 0 && specifier < kCTParagraphStyleSpecifierCount &&
        specifier != kCTParagraphStyleSpecifierTabStops)
        values[specifier] = value;
}

// Pass a null value to ask only whether the setting exists. On false the caller's variable is left
// untouched.
bool CTParagraphStyle::valueForSpecifier(int specifier, double* value) const {
    if (specifier < 0 || specifier >= kCTParagraphStyleSpecifierCount || !values[specifier]) return false;
    if (value) *value = *values[specifier];
    return true;
}

// Compares optionals, so a setting that is absent differs from one explicitly set to 0.
bool CTParagraphStyle::operator==(const CTParagraphStyle& o) const {
    for (int i = 0; i < kCTParagraphStyleSpecifierCount; ++i)
        if (values[i] != o.values[i]) return false;
    return true;
}

// Colours and Core Text paragraph styles sit behind shared pointers, so they are compared by
// content; plain variant equality would compare addresses and keep runs with identical looks
// apart.
bool attributeValuesEqual(const AttributeValue& a, const AttributeValue& b) {
    // Different alternatives never match: a qint64 1 and a double 1.0 are unequal. The std::get
    // calls below rely on this check.
    if (a.index() != b.index()) return false;
    if (auto* ca = std::get_if<CGColorRef>(&a)) {
        const CGColorRef& cb = std::get<CGColorRef>(b);
        // Also settles the case of two null pointers, so the next test only has to catch one null.
        if (ca->get() == cb.get()) return true;
        if (!*ca || !cb) return false;
        return (*ca)->colorSpace() == cb->colorSpace() && (*ca)->components() == cb->components();
    }
    if (auto* pa = std::get_if<CTParagraphStyleRef>(&a)) {
        const CTParagraphStyleRef& pb = std::get<CTParagraphStyleRef>(b);
        if (pa->get() == pb.get()) return true;
        if (!*pa || !pb) return false;
        return **pa == *pb;
    }
    // Everything else uses its own ==; for a shared attachment cell that means the same cell
    // object.
    return a == b;
}

bool attributesEqual(const Attributes& a, const Attributes& b) {
    if (a.size() != b.size()) return false;
    // QMap iterates in key order, so equal maps pair up key by key and one parallel walk is
    // enough.
    for (auto ia = a.cbegin(), ib = b.cbegin(); ia != a.cend(); ++ia, ++ib)
        if (ia.key() != ib.key() || !attributeValuesEqual(ia.value(), ib.value())) return false;
    return true;
}

QString NSStringFromRange(NSRange range) { return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length); }

NSRange NSRangeFromString(const QString& string) {
    // The first two unsigned numbers of the text, whatever stands around them.
    static const QRegularExpression number(QStringLiteral("\\d+"));
    // A number that is missing from the text leaves its field as NSRange initialises it.
    NSRange r;
    auto it = number.globalMatch(string);
    quint64* fields[2] = {&r.location, &r.length};
    for (int i = 0; i < 2 && it.hasNext(); ++i) {
        bool ok = false;
        // "{3, 5}" gives 3 and 5. Digits too large for 64 bits fail here and become NSNotFound. A
        // minus sign is not matched, so "-4" reads as 4.
        const quint64 v = it.next().captured().toULongLong(&ok);
        *fields[i] = ok ? v : NSNotFound;
    }
    return r;
}

// {2, 5} and {4, 10} end at 7 and 14, so they share {4, 3}.
NSRange NSIntersectionRange(NSRange a, NSRange b) {
    // Ends saturate at the largest quint64 instead of wrapping, so a huge length such as
    // NSNotFound can mean "to the end".
    const quint64 aEnd = a.length > ~quint64(0) - a.location ? ~quint64(0) : a.location + a.length;
    const quint64 bEnd = b.length > ~quint64(0) - b.location ? ~quint64(0) : b.location + b.length;
    const quint64 start = std::max(a.location, b.location);
    const quint64 end = std::min(aEnd, bEnd);
    // Ranges that are disjoint or merely touch give {0, 0}; the location is not kept.
    if (end <= start) return {0, 0};
    return {start, end - start};
}

// ---- the attributed string ----

AttributedString::AttributedString(const QString& text, const Attributes& attributes) : text_(text) {
    // Empty text gets no run, since no run may be empty; the attributes passed with it are lost.
    if (!text_.isEmpty()) runs_.push_back({quint64(text_.size()), attributes});
}

// Runs for temporaries and copies too, each passing its own address.
AttributedString::~AttributedString() { NSUndoManager::removeAllActionsWithTargetEverywhere(this); }

// Run lists can be compared one to one because merging leaves only one way to divide the same
// attributed text.
bool AttributedString::operator==(const AttributedString& o) const {
    if (text_ != o.text_ || runs_.size() != o.runs_.size()) return false;
    for (size_t i = 0; i < runs_.size(); ++i)
        if (runs_[i].length != o.runs_[i].length || !attributesEqual(runs_[i].attributes, o.runs_[i].attributes))
            return false;
    return true;
}

bool AttributedString::containsRange(NSRange range) const {
    // Subtracting after the first test cannot underflow, and no sum can overflow. With length 10,
    // {10, 0} passes and {8, 3} fails because 3 > 2.
    return range.location <= length() && range.length <= length() - range.location;
}

// Past the end it answers runs_.size(), with runStart set to the total length; callers test for
// that index before using it.
size_t AttributedString::runIndexAt(quint64 index, quint64* runStart) const {
    quint64 start = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (index < start + runs_[i].length) {
            if (runStart) *runStart = start;
            return i;
        }
        start += runs_[i].length;
    }
    if (runStart) *runStart = start;
    return runs_.size();
}

Attributes AttributedString::attributesAtIndex(quint64 index, NSRange* effectiveRange) const {
    quint64 start = 0;
    const size_t i = runIndexAt(index, &start);
    if (i >= runs_.size()) {
        if (effectiveRange) *effectiveRange = {length(), 0};
        return {};
    }
    if (effectiveRange) *effectiveRange = {start, runs_[i].length};
    return runs_[i].attributes;
}

// A run is already as long as it can be, so no neighbours are searched. Past the end the empty run
// is intersected too, which yields {0, 0}.
Attributes AttributedString::attributesAtIndexLongestEffectiveRange(quint64 index, NSRange* range,
                                                                    NSRange limit) const {
    NSRange r;
    Attributes a = attributesAtIndex(index, &r);
    if (range) *range = NSIntersectionRange(r, limit);
    return a;
}

AttributeValue AttributedString::attributeAtIndex(const QString& name, quint64 index, NSRange* range,
                                                  NSRange limit) const {
    quint64 start = 0;
    const size_t i = runIndexAt(index, &start);
    if (i >= runs_.size()) {
        if (range) *range = {length(), 0};
        return {};
    }
    const AttributeValue value = runs_[i].attributes.value(name);
    // Neighbouring runs may differ in other attributes yet agree on this one, so the stretch grows
    // both ways. With runs of 3, 4 and 5 sharing a font, index 4 starts from 3 to 7 and grows to
    // {0, 12}. A missing attribute reads as an empty value, so gaps are measured the same way.
    quint64 lo = start, hi = start + runs_[i].length;
    for (size_t j = i; j-- > 0;) {
        if (!attributeValuesEqual(runs_[j].attributes.value(name), value)) break;
        lo -= runs_[j].length;
    }
    for (size_t j = i + 1; j < runs_.size(); ++j) {
        if (!attributeValuesEqual(runs_[j].attributes.value(name), value)) break;
        hi += runs_[j].length;
    }
    if (range) *range = NSIntersectionRange({lo, hi - lo}, limit);
    return value;
}

// Splitting a run of 5 at index 2 leaves lengths 2 and 3 with the same attributes. That breaks the
// merged form until mergeRuns is called, and it shifts later run indexes. An index at the end
// answers runs_.size().
size_t AttributedString::splitAt(quint64 index) {
    quint64 start = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (index == start) return i;
        if (index < start + runs_[i].length) {
            Run tail{start + runs_[i].length - index, runs_[i].attributes};
            runs_[i].length = index - start;
            runs_.insert(runs_.begin() + i + 1, tail);
            return i + 1;
        }
        start += runs_[i].length;
    }
    return runs_.size();
}

void AttributedString::normalize() { mergeRuns(0, runs_.size()); }

void AttributedString::mergeRuns(size_t from, size_t to) {
    // Merges equal neighbours and drops empty runs among runs [from - 1, to].
    size_t lo = from > 0 ? from - 1 : 0;
    size_t hi = std::min(to + 1, runs_.size());
    size_t write = lo;
    for (size_t read = lo; read < hi; ++read) {
        if (runs_[read].length == 0) continue;
        // Compacts in place: write is the next free slot, and the last kept run sits just before
        // it. Lengths A3 A4 B2 become A7 B2, and the leftover third slot is erased below.
        if (write > lo && attributesEqual(runs_[write - 1].attributes, runs_[read].attributes)) {
            runs_[write - 1].length += runs_[read].length;
            continue;
        }
        if (write != read) runs_[write] = std::move(runs_[read]);
        ++write;
    }
    runs_.erase(runs_.begin() + qsizetype(write), runs_.begin() + qsizetype(hi));
}

// Shared path of the attribute edits. f sees whole runs inside the range and may change attributes
// only, not lengths.
template <typename F>
bool AttributedString::editRange(NSRange range, F&& f) {
    if (!containsRange(range)) return false;
    if (range.length == 0) return true;
    const size_t first = splitAt(range.location);
    // Splitting the far end second keeps first valid, because this split can only insert after it.
    const size_t last = splitAt(range.location + range.length);
    for (size_t i = first; i < last; ++i) f(runs_[i].attributes);
    // Reaches one run beyond each side, so a changed run can join the untouched text next to it.
    mergeRuns(first, last);
    return true;
}

bool AttributedString::setAttributes(const Attributes& attributes, NSRange range) {
    return editRange(range, [&](Attributes& a) { a = attributes; });
}

bool AttributedString::addAttribute(const QString& name, const AttributeValue& value, NSRange range) {
    return editRange(range, [&](Attributes& a) { a.insert(name, value); });
}

bool AttributedString::addAttributes(const Attributes& attributes, NSRange range) {
    return editRange(range, [&](Attributes& a) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) a.insert(it.key(), it.value());
    });
}

// Runs that differed only in this attribute become one again afterwards.
bool AttributedString::removeAttribute(const QString& name, NSRange range) {
    return editRange(range, [&](Attributes& a) { a.remove(name); });
}

bool AttributedString::replaceCharactersInRangeWithString(NSRange range, const QString& text) {
    if (!containsRange(range)) return false;
    // In empty text the lookup finds no run, so the new characters start without attributes.
    Attributes a;
    if (range.length > 0) a = attributesAtIndex(range.location);
    else if (range.location > 0) a = attributesAtIndex(range.location - 1);
    else a = attributesAtIndex(0);
    return replaceCharactersInRangeWithAttributedString(range, AttributedString(text, a));
}

bool AttributedString::replaceCharactersInRangeWithAttributedString(NSRange range, const AttributedString& text) {
    if (!containsRange(range)) return false;
    const AttributedString copy = text; // the argument may be *this
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.location + range.length);
    // Runs and text must change together, or the run lengths no longer add up to the text. With an
    // empty replacement this is a plain deletion, and the merge below joins the two sides of the
    // gap.
    runs_.erase(runs_.begin() + first, runs_.begin() + last);
    runs_.insert(runs_.begin() + first, copy.runs_.begin(), copy.runs_.end());
    text_.replace(qsizetype(range.location), qsizetype(range.length), copy.text_);
    mergeRuns(first, first + copy.runs_.size());
    return true;
}

bool AttributedString::insertAttributedString(const AttributedString& text, quint64 index) {
    return replaceCharactersInRangeWithAttributedString({index, 0}, text);
}

// The range {length, 0} is always inside the text, so the result needs no check.
void AttributedString::appendAttributedString(const AttributedString& text) {
    replaceCharactersInRangeWithAttributedString({length(), 0}, text);
}

// Clamps the range to the text instead of refusing it; nothing in common gives an empty string.
AttributedString AttributedString::attributedSubstringFromRange(NSRange range) const {
    AttributedString out;
    range = NSIntersectionRange(range, {0, length()});
    if (range.length == 0) return out;
    out.text_ = text_.mid(qsizetype(range.location), qsizetype(range.length));
    enumerateRuns(range, [&](NSRange r, const Attributes& a) { out.runs_.push_back({r.length, a}); });
    out.normalize();
    return out;
}

namespace {
// Counts the line separator U+2028 and next line U+0085 as paragraph ends too.
bool isParagraphSeparator(QChar c) {
    return c == QChar(u'\n') || c == QChar(u'\r') || c == QChar(0x2029) || c == QChar(0x2028) || c == QChar(0x85);
}
} // namespace

NSRange AttributedString::paragraphRangeForRange(NSRange range) const {
    const quint64 n = length();
    quint64 start = std::min(range.location, n);
    while (start > 0 && !isParagraphSeparator(text_[qsizetype(start - 1)])) --start;
    // A CR LF pair is one separator.
    if (start > 0 && start < n && text_[qsizetype(start - 1)] == QChar(u'\r') &&
        text_[qsizetype(start)] == QChar(u'\n')) {
        // start sits between CR and LF: the paragraph is the one that ends with this pair.
        quint64 s = start - 1;
        while (s > 0 && !isParagraphSeparator(text_[qsizetype(s - 1)])) --s;
        // In "ab\r\ncd" index 3 lies between CR and LF; the start moves back to 0, and the end
        // search below gives {0, 4}.
        start = s;
    }
    const quint64 requestedEnd = range.length > n ? n : std::min(n, range.location + range.length);
    quint64 end = std::max(start, requestedEnd);
    // A selection that already ends with a separator stops there: {0, 3} in "ab\ncd" stays {0, 3}
    // instead of taking in "cd". One that ends between CR and LF goes on to include the LF.
    if (range.length > 0 && end > start && isParagraphSeparator(text_[qsizetype(end - 1)]) &&
        !(text_[qsizetype(end - 1)] == QChar(u'\r') && end < n && text_[qsizetype(end)] == QChar(u'\n')))
        return {start, end - start};
    while (end < n && !isParagraphSeparator(text_[qsizetype(end)])) ++end;
    if (end < n) {
        // Steps over the CR so that the next increment takes the LF as well.
        if (text_[qsizetype(end)] == QChar(u'\r') && end + 1 < n && text_[qsizetype(end + 1)] == QChar(u'\n')) ++end;
        ++end;
    }
    return {start, end - start};
}

// f must not edit this string, since the loop holds references into runs_. Over runs of 3, 4 and
// 5, the range {4, 6} yields {4, 3} and then {7, 3}.
void AttributedString::enumerateRuns(NSRange range, const std::function<void(NSRange, const Attributes&)>& f) const {
    range = NSIntersectionRange(range, {0, length()});
    quint64 start = 0;
    for (const Run& r : runs_) {
        if (start + r.length <= range.location) { // before the range: only counted
            start += r.length;
            continue;
        }
        const NSRange cut = NSIntersectionRange({start, r.length}, range);
        if (cut.length > 0) f(cut, r.attributes);
        start += r.length;
        if (start >= NSMaxRange(range)) break;
    }
}
