/*
 * Links lines into a chain, converts between text indices and positions, and draws runs. Two
 * conversions recur: baseLocation_ is added to or taken from Core Text indices, and the parent
 * frame's scaling relates Core Text units to document units. A line therefore needs its frame set
 * before scaled offsets or alignment are asked for.
 */
#include "framework/KXLine.h"

#include "platform/Log.h"

KXLine::~KXLine() = default;

// Writes the neighbour's field directly, so the two setters do not call each other. A former
// neighbour keeps its link to this line until it is relinked.
void KXLine::setPreviousLine(const std::shared_ptr<KXLine>& line) {
    previous_ = line;
    if (line && line->next_.lock().get() != this) line->next_ = weak_from_this();
}

void KXLine::setNextLine(const std::shared_ptr<KXLine>& line) {
    next_ = line;
    if (line && line->previous_.lock().get() != this) line->previous_ = weak_from_this();
}

double KXLine::scaling() const {
    const auto frame = parentFrame_.lock();
    return frame ? frame->documentScaling() : 1.0;
}

// Leaves paragraph spacing out. With origin y 7, descent 4, line spacing 2, spacing before 6,
// ascent 12 and leading 1, this frame runs from 7 to 24, while occupiedFrame runs from 1 to 26.
CGRect KXLine::typographicFrame() const {
    return {origin_.x, origin_.y - descent_ - lineSpacing_ + paragraphSpacingBefore_ + paragraphSpacingAfter_, width_,
            ascent_ + leading_ + descent_};
}

CGRect KXLine::occupiedFrame() const {
    return {origin_.x, origin_.y - descent_ - lineSpacing_, width_,
            ascent_ + leading_ + descent_ + paragraphSpacingAfter_ + paragraphSpacingBefore_ + lineSpacing_};
}

CFRange KXLine::stringRange() const {
    if (!line_) return {baseLocation_, 0};
    const CFRange r = line_->stringRange();
    return {r.location + baseLocation_, r.length};
}

CGFloat KXLine::offsetForStringIndex(quint64 index) const {
    if (!line_) return 0;
    return line_->offsetForStringIndex(qint64(index) - baseLocation_) * scaling();
}

qint64 KXLine::CTLineGetStringIndexForPosition(CGPoint point) const {
    if (!line_) return kCFNotFound;
    const double s = scaling();
    const qint64 i = line_->stringIndexForPosition({point.x / s, point.y / s});
    // kCFNotFound is -1; adding a base of 100 would turn it into the plausible index 99.
    return i == kCFNotFound ? kCFNotFound : i + baseLocation_;
}

// For width 300, a line width of 50 and scaling 2, the line uses 100: right alignment puts x at
// 200, centred at 100. Other cases leave x alone, so callers set it to 0 first.
void KXLine::adjustTextAlignmentForWidthForParagraphStyle(CGFloat width, const CTParagraphStyleRef& style) {
    double alignment = 0;
    if (!style || !style->valueForSpecifier(kCTParagraphStyleSpecifierAlignment, &alignment)) return;
    const double used = width_ * scaling();
    switch (quint8(alignment)) {
    case kCTTextAlignmentRight: origin_.x = width - used; break;
    case kCTTextAlignmentCenter: origin_.x = (width - used) * 0.5; break;
    default: break;
    }
}

// The successor is looked up before the line is handed out, so unlinking the returned line does
// not stop the walk.
KXLineRef KXLineEnumerator::nextObject() {
    KXLineRef current = line_.lock();
    line_ = current ? current->nextLine() : nullptr;
    return current;
}

std::vector<KXLineRef> KXLineEnumerator::allObjects() {
    std::vector<KXLineRef> out;
    while (KXLineRef l = nextObject()) out.push_back(l);
    return out;
}

void KXRunDrawWithScaling(const CTRun* run, platform::GraphicsContext* context, CFRange range, const void*,
                          bool unscaled, CGFloat scaling, qint32) {
    if (!context) {
        platform::logLine(QStringLiteral("*** context is nil ***"));
        return;
    }
    context->saveGState();
    if (!unscaled) context->scaleCTM(scaling, scaling);
    CTRunDraw(run, context, range);
    context->restoreGState();
}

// Passes a scale of 1, so `unscaled` makes no difference here.
void KXRunDraw(const CTRun* run, platform::GraphicsContext* context, CFRange range, const void* unused, bool unscaled) {
    KXRunDrawWithScaling(run, context, range, unused, unscaled, 1.0, 0);
}
