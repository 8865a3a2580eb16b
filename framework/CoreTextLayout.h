#pragma once
// The text kit's typesetter, lines and runs, in the manner of Core Text, over
// QTextLayout at 72 dpi (a font of n points is n units).
//
// A CTTypesetter holds an attributed string (Core Text attributes) and
// suggests line breaks for a width; a CTLine is one line of it, laid out by a
// QTextLayout of its own; a CTRun is a stretch of the line with equal
// attributes and its positioned glyphs. String indices of lines and runs are
// indices of the typesetter's string.
//
// Every line holds at least one grapheme cluster, whatever the width, so
// breaking always makes progress. A line ends after a paragraph separator
// (which it includes). Attachment characters (U+FFFC with an NSAttachment
// whose cell is a KXAttachmentCell) advance by the cell's width and measure
// with the cell's ascent and descent; they draw no glyph.
#include "framework/AttributedString.h"
#include "framework/VeskExport.h"
#include "framework/VeskTypes.h"
#include "platform/GraphicsContext.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <memory>
#include <vector>

struct CFRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const CFRange&) const = default;
};
inline constexpr qint64 kCFNotFound = -1;

class VESK_EXPORT CTRun {
public:
    CFRange stringRange() const { return range_; }
    const Attributes& attributes() const { return attributes_; }
    // Glyphs positioned relative to the line's origin on the baseline, in
    // glyph space (y up).
    const std::vector<QGlyphRun>& glyphRuns() const { return glyphs_; }
    qint64 glyphCount() const;
    // The attachment cell this run stands for (null for text).
    std::shared_ptr<KXAttachmentCell> attachmentCell() const;
    // Horizontal offset of the run's start within the line.
    CGFloat xOffset() const { return x_; }

private:
    friend class CTLine;
    CFRange range_;
    Attributes attributes_;
    std::vector<QGlyphRun> glyphs_;
    CGFloat x_ = 0;
};
using CTRunRef = std::shared_ptr<const CTRun>;

class VESK_EXPORT CTLine {
public:
    CFRange stringRange() const { return range_; }
    const std::vector<CTRunRef>& glyphRuns() const { return runs_; }
    // Typographic bounds: the width (trailing spaces included) and the
    // largest ascent, descent and leading of its runs.
    CGFloat typographicBounds(CGFloat* ascent, CGFloat* descent, CGFloat* leading) const;
    // Offset of the character at a string index (of the typesetter's string).
    CGFloat offsetForStringIndex(qint64 index) const;
    // The string index nearest to a position (x along the line); kCFNotFound
    // for positions outside the line's height band is not used: any y maps.
    qint64 stringIndexForPosition(CGPoint position) const;
    // Draws every run with the line's baseline origin at the context's text position.
    void draw(platform::GraphicsContext* context) const;

    // A line of a whole attributed string, without breaking.
    static std::shared_ptr<const CTLine> createWithAttributedString(const AttributedString& text);

private:
    friend class CTTypesetter;
    CFRange range_;
    std::vector<CTRunRef> runs_;
    std::shared_ptr<QTextLayout> layout_;
    CGFloat width_ = 0, ascent_ = 0, descent_ = 0, leading_ = 0;
    static std::shared_ptr<const CTLine> make(const AttributedString& text, CFRange range);
};
using CTLineRef = std::shared_ptr<const CTLine>;

class VESK_EXPORT CTTypesetter {
public:
    explicit CTTypesetter(const AttributedString& text);
    const AttributedString& attributedString() const { return text_; }
    // The number of characters of the line that starts at `start` for the
    // width (at least one grapheme; 0 only at or past the end).
    qint64 suggestLineBreak(qint64 start, double width);
    CTLineRef createLine(CFRange range) const;

private:
    AttributedString text_;
    // The last paragraph laid out, with its line ends, for the next call.
    qint64 cachedStart_ = -1;
    double cachedWidth_ = -1;
    std::vector<qint64> cachedBreaks_;
};

// Default font of text without one (Core Text's 12-point default).
VESK_EXPORT CTFont CTDefaultFont();

// Draws a range of glyphs of a run at the context's text position, in the
// run's foreground colour (black without one); a length of 0 draws to the end.
VESK_EXPORT void CTRunDraw(const CTRun* run, platform::GraphicsContext* context, CFRange range);
