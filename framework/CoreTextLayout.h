#pragma once
// The text kit's typesetter, lines and runs, in the manner of Core Text, over
// QTextLayout at 72 dpi (a font of n points is n units).
//
// A CTTypesetter holds an attributed string (Core Text attributes) and
// suggests line breaks for a width; a CTLine is one line of it, laid out by a
// QTextLayout of its own or, made by the typesetter, one line of the layout
// its paragraph was broken with (each paragraph is shaped once); a CTRun is a stretch of the line with equal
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
    // (Taken from the line's layout when first asked for.)
    const std::vector<QGlyphRun>& glyphRuns() const;
    qint64 glyphCount() const;
    // The attachment cell this run stands for (null for text).
    std::shared_ptr<KXAttachmentCell> attachmentCell() const;
    // Horizontal offset of the run's start within the line.
    CGFloat xOffset() const { return x_; }

private:
    friend class CTLine;
    CFRange range_;
    Attributes attributes_;
    mutable std::vector<QGlyphRun> glyphs_;
    // Where the glyphs come from until they are taken: characters [from,
    // from + length) of line `line` of the layout, shifted up by `baseline`.
    mutable std::shared_ptr<QTextLayout> source_;
    int sourceLine_ = 0, sourceFrom_ = 0, sourceLength_ = 0;
    CGFloat sourceBaseline_ = 0;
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
    // The layout the line is line `layoutLine_` of (its own, or its
    // paragraph's, shared with the paragraph's other lines); its text
    // begins at string index `layoutStart_`.
    std::shared_ptr<QTextLayout> layout_;
    int layoutLine_ = 0;
    qint64 layoutStart_ = 0;
    CGFloat width_ = 0, ascent_ = 0, descent_ = 0, leading_ = 0;
    static std::shared_ptr<const CTLine> make(const AttributedString& text, CFRange range);
    // The line from line `lineIndex` of a layout of text from `layoutStart`.
    static std::shared_ptr<const CTLine> fromLayout(const AttributedString& text, CFRange range,
                                                    std::shared_ptr<QTextLayout> layout, qint64 layoutStart,
                                                    int lineIndex);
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
    // The paragraph's lines as its layouts laid them out (one entry a line
    // break above; a null layout where the break was corrected), so that
    // createLine takes them as they are instead of shaping them again.
    struct LaidOutLine {
        std::shared_ptr<QTextLayout> layout;
        qint64 layoutStart = 0;
        int index = 0;
    };
    std::vector<LaidOutLine> cachedLines_;
};

// Default font of text without one (Core Text's 12-point default).
VESK_EXPORT CTFont CTDefaultFont();

// Draws a range of glyphs of a run at the context's text position, in the
// run's foreground colour (black without one); a length of 0 draws to the end.
VESK_EXPORT void CTRunDraw(const CTRun* run, platform::GraphicsContext* context, CFRange range);
