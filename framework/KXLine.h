#pragma once
// Laid-out lines of the text kit's layout engine (KXFramesetter): a KXLine is
// one Core Text line with its string range in the text storage, its measures,
// its position and its links to its neighbours; a KXFrame holds the lines of
// one layout; a KXLineEnumerator walks the chain.
//
// Ownership: a frame owns its lines (shared pointers in `lines`); the links
// between lines and to the parent frame are weak, and an enumerator holds its
// next line weakly, so a line that its frame gives up is freed even while an
// enumerator still points at it (the enumerator then simply ends).
#include "framework/CoreTextLayout.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/GraphicsContext.h"

#include <memory>
#include <vector>

class KXFrame;

class VESK_EXPORT KXLine : public std::enable_shared_from_this<KXLine> {
public:
    KXLine() = default;
    ~KXLine();

    std::shared_ptr<KXLine> previousLine() const { return previous_.lock(); }
    std::shared_ptr<KXLine> nextLine() const { return next_.lock(); }
    // Linking one side links both: the given line's nextLine (previousLine)
    // becomes this line. Null clears only this line's own link.
    void setPreviousLine(const std::shared_ptr<KXLine>& line);
    void setNextLine(const std::shared_ptr<KXLine>& line);

    CFRange range() const { return range_; }
    void setRange(CFRange r) { range_ = r; }
    qint64 baseLocation() const { return baseLocation_; }
    void setBaseLocation(qint64 b) { baseLocation_ = b; }
    quint64 lineNumber() const { return lineNumber_; }
    void setLineNumber(quint64 n) { lineNumber_ = n; }
    bool isValid() const { return valid_; }
    void setValid(bool v) { valid_ = v; }
    std::shared_ptr<KXFrame> parentFrame() const { return parentFrame_.lock(); }
    void setParentFrame(const std::shared_ptr<KXFrame>& f) { parentFrame_ = f; }
    CGPoint origin() const { return origin_; }
    void setOrigin(CGPoint p) { origin_ = p; }
    CGFloat ascent() const { return ascent_; }
    void setAscent(CGFloat v) { ascent_ = v; }
    CGFloat descent() const { return descent_; }
    void setDescent(CGFloat v) { descent_ = v; }
    CGFloat leading() const { return leading_; }
    void setLeading(CGFloat v) { leading_ = v; }
    CGFloat width() const { return width_; }
    void setWidth(CGFloat v) { width_ = v; }
    CGFloat lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(CGFloat v) { lineSpacing_ = v; }
    CGFloat paragraphSpacingBefore() const { return paragraphSpacingBefore_; }
    void setParagraphSpacingBefore(CGFloat v) { paragraphSpacingBefore_ = v; }
    CGFloat paragraphSpacingAfter() const { return paragraphSpacingAfter_; }
    void setParagraphSpacingAfter(CGFloat v) { paragraphSpacingAfter_ = v; }
    const CTLineRef& CTLine() const { return line_; }
    void setCTLine(CTLineRef line) { line_ = std::move(line); }

    QString description() const { return QString::number(lineNumber_); }
    CGRect typographicFrame() const;
    // The line's band: it begins 1 point after the previous line's band ends.
    CGRect occupiedFrame() const;
    // The Core Text line's string range plus baseLocation.
    CFRange stringRange() const;
    // Horizontal offset of a text-storage index, in document units.
    CGFloat offsetForStringIndex(quint64 index) const;
    // The text-storage index at a point (document units, relative to the
    // line); kCFNotFound unchanged.
    qint64 CTLineGetStringIndexForPosition(CGPoint point) const;
    // Right and centred alignment move origin.x; other alignments keep it.
    void adjustTextAlignmentForWidthForParagraphStyle(CGFloat width, const CTParagraphStyleRef& style);

private:
    std::weak_ptr<KXLine> previous_, next_;
    CFRange range_;
    qint64 baseLocation_ = 0;
    quint64 lineNumber_ = 0;
    bool valid_ = false;
    std::weak_ptr<KXFrame> parentFrame_;
    CGPoint origin_;
    CGFloat ascent_ = 0, descent_ = 0, leading_ = 0, width_ = 0;
    CGFloat lineSpacing_ = 0, paragraphSpacingBefore_ = 0, paragraphSpacingAfter_ = 0;
    CTLineRef line_;
    double scaling() const;
};
using KXLineRef = std::shared_ptr<KXLine>;

class VESK_EXPORT KXFrame {
public:
    CGFloat documentScaling() const { return documentScaling_; }
    void setDocumentScaling(CGFloat s) { documentScaling_ = s; }
    CGRect pathBoundingBox() const { return pathBoundingBox_; }
    void setPathBoundingBox(CGRect r) { pathBoundingBox_ = r; }
    CFRange range() const { return range_; }
    void setRange(CFRange r) { range_ = r; }
    const std::vector<KXLineRef>& lines() const { return lines_; }
    void setLines(std::vector<KXLineRef> lines) { lines_ = std::move(lines); }
    std::vector<KXLineRef>& mutableLines() { return lines_; }

private:
    CGFloat documentScaling_ = 1.0;
    CGRect pathBoundingBox_;
    CFRange range_;
    std::vector<KXLineRef> lines_;
};
using KXFrameRef = std::shared_ptr<KXFrame>;

class VESK_EXPORT KXLineEnumerator {
public:
    explicit KXLineEnumerator(const KXLineRef& line = nullptr) : line_(line) {}
    KXLineRef line() const { return line_.lock(); }
    void setLine(const KXLineRef& line) { line_ = line; }
    // The next line (null at the end), advancing to its nextLine.
    KXLineRef nextObject();
    // The rest of the chain; the enumerator is exhausted afterwards.
    std::vector<KXLineRef> allObjects();

private:
    std::weak_ptr<KXLine> line_;
};

extern "C" {
// Draws the glyph range of a run (length 0: to the end) at the context's
// text position, scaled by `scaling` unless `unscaled`; the context's state
// is unchanged afterwards. The pointer and the last integer are not read.
VESK_EXPORT void KXRunDrawWithScaling(const CTRun* run, platform::GraphicsContext* context, CFRange range,
                                      const void* unused, bool unscaled, CGFloat scaling, qint32 unusedFlags);
VESK_EXPORT void KXRunDraw(const CTRun* run, platform::GraphicsContext* context, CFRange range, const void* unused,
                           bool unscaled);
}
