/*
 * Lays out attributed text with QTextLayout and presents it as typesetter, lines and runs.
 * buildLayout turns a slice of the text into a layout with matching indices, and
 * CTLine::fromLayout cuts one line of it into runs with metrics. CTTypesetter::suggestLineBreak
 * wraps a whole paragraph and remembers its breaks and lines; createLine, called next with a
 * suggested range, reuses that layout, while other ranges are laid out alone by CTLine::make. Runs
 * hold on to the layout until their glyphs are first asked for, and CTRunDraw paints those glyphs
 * from a baseline at y 0.
 */
#include "framework/CoreTextLayout.h"

#include "framework/CGColorAdditions.h"
#include "framework/KXAttachmentCell.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

// Serves as the width of lines that must not wrap, and as the upper limit for widths given to
// suggestLineBreak, infinity included.
constexpr double kUnlimitedWidth = 1e9;

// Tests one character at a time; suggestLineBreak joins "\r\n" into a single separator itself.
bool isSeparator(QChar c) {
    return c == QChar(u'\n') || c == QChar(u'\r') || c == QChar(0x2029) || c == QChar(0x2028) || c == QChar(0x85);
}

// Null both for a run without an attachment and for an attachment without a cell; either is then
// laid out as ordinary text.
std::shared_ptr<KXAttachmentCell> cellOf(const Attributes& a) {
    const AttributeValue v = a.value(attr::NSAttachment);
    if (auto* att = std::get_if<NSTextAttachment>(&v)) return att->cell;
    return nullptr;
}

CTFont fontOf(const Attributes& a) {
    const AttributeValue v = a.value(attr::kCTFont);
    if (auto* f = std::get_if<CTFont>(&v); f && !f->isNull()) return *f;
    return CTDefaultFont();
}

// Qt lays the object replacement character out as an inline object of no
// width; attachments are laid out as this stand-in instead (never drawn).
constexpr char16_t kAttachmentStandIn = 0x25A1;

// The advance of the stand-in in a font (cached).
double replacementAdvance(const QFont& font) {
    static QHash<QString, double> cache;
    // The point size is written with twelve digits so that the finely adjusted sizes tried by
    // buildLayout get entries of their own.
    const QString key = font.key() + QLatin1Char('@') + QString::number(font.pointSizeF(), 'g', 12);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QTextLayout probe(QString(QChar(kAttachmentStandIn)), font, CTFont::textDevice());
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(kUnlimitedWidth);
    probe.endLayout();
    // The x after the only character is its advance. An invalid line gives 0, which buildLayout
    // checks for before dividing.
    const double advance = line.isValid() ? line.cursorToX(1) : 0.0;
    if (cache.size() >= 4096) cache.clear();
    cache.insert(key, advance);
    return advance;
}

// A QTextLayout of text[start, end) with the runs' fonts; separators become
// zero-width spaces and attachments the stand-in, so that indices stay the same.
std::shared_ptr<QTextLayout> buildLayout(const AttributedString& text, qint64 start, qint64 end) {
    QString display = text.string().mid(start, end - start);
    for (QChar& c : display) {
        // A line separator left in place would make QTextLayout end the line there, even without
        // wrapping.
        if (isSeparator(c)) c = QChar(0x200B);
        else if (c == QChar(0xFFFC)) c = QChar(kAttachmentStandIn);
    }
    auto layout = std::make_shared<QTextLayout>(display, CTDefaultFont().qfont(), CTFont::textDevice());
    QList<QTextLayout::FormatRange> formats;
    text.enumerateRuns({quint64(start), quint64(end - start)}, [&](NSRange r, const Attributes& a) {
        QTextLayout::FormatRange f;
        // Runs come with positions in the whole text, while formats count from the slice: with
        // start 10, a run at 14 begins at 4.
        f.start = int(r.location - quint64(start));
        f.length = int(r.length);
        const CTFont ctFont = fontOf(a);
        const auto cell = cellOf(a);
        if (!cell) {
            f.format = ctFont.textFormat();
            formats.append(f);
            return;
        }
        // The stand-in's advance grows with the size (hinting is off): sized
        // so that it advances by the cell's width. (Qt 6.4 drops letter
        // spacing given through format ranges.)
        QFont font = ctFont.qfont();
        const double advance = replacementAdvance(font);
        if (advance > 0 && cell->width() > 0) {
            font.setPointSizeF(font.pointSizeF() * cell->width() / advance);
            const double second = replacementAdvance(font); // once more, for the rounding of advances
            if (second > 0) font.setPointSizeF(font.pointSizeF() * cell->width() / second);
        }
        f.format.setFont(font, QTextCharFormat::FontPropertiesAll);
        formats.append(f);
    });
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    return layout;
}

} // namespace

CTFont CTDefaultFont() {
    static const CTFont font = CTFontCreateWithName(QStringLiteral("Helvetica"), 12);
    return font;
}

const std::vector<QGlyphRun>& CTRun::glyphRuns() const {
    if (source_) {
        for (QGlyphRun g : source_->lineAt(sourceLine_).glyphRuns(sourceFrom_, sourceLength_)) {
            QList<QPointF> positions = g.positions();
            // Moves the baseline to y 0: with a baseline at 9, a glyph at y 9 goes to 0. The x
            // values keep the run's place in the line.
            for (QPointF& p : positions) p.ry() -= sourceBaseline_;
            g.setPositions(positions);
            glyphs_.push_back(g);
        }
        // Clearing the source marks the work as done, so positions are not shifted twice, and
        // gives up the run's share of the layout.
        source_.reset();
    }
    return glyphs_;
}

// Counts glyphs, not characters; the two can differ, for example where a ligature joins letters.
// The call also triggers the conversion in glyphRuns.
qint64 CTRun::glyphCount() const {
    qint64 n = 0;
    for (const QGlyphRun& g : glyphRuns()) n += g.glyphIndexes().size();
    return n;
}

std::shared_ptr<KXAttachmentCell> CTRun::attachmentCell() const { return cellOf(attributes_); }

// ---- lines ----

std::shared_ptr<const CTLine> CTLine::make(const AttributedString& text, CFRange range) {
    // The range has to lie within the text already; createLine clamps it before coming here.
    const qint64 start = range.location, end = range.location + range.length;
    auto layout = buildLayout(text, start, end);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine ql = layout->createLine();
    if (ql.isValid()) {
        ql.setLineWidth(kUnlimitedWidth);
        ql.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    if (!ql.isValid()) {
        // Without a laid out line there is nothing to measure: the result keeps its range but has
        // no runs, so drawing it paints nothing.
        auto line = std::make_shared<CTLine>();
        line->range_ = range;
        line->layout_ = layout;
        line->layoutStart_ = start;
        return line;
    }
    return fromLayout(text, range, std::move(layout), start, 0);
}

// Text positions become layout positions by subtracting layoutStart: with layoutStart 20, a run at
// 26 sits at 6. Since one layout can serve several lines, lineIndex picks the line, and the range
// must be the text that line covers.
std::shared_ptr<const CTLine> CTLine::fromLayout(const AttributedString& text, CFRange range,
                                                 std::shared_ptr<QTextLayout> layout, qint64 layoutStart,
                                                 int lineIndex) {
    auto line = std::make_shared<CTLine>();
    line->range_ = range;
    line->layout_ = std::move(layout);
    line->layoutLine_ = lineIndex;
    line->layoutStart_ = layoutStart;
    const QTextLine ql = line->layout_->lineAt(lineIndex);
    const qint64 start = range.location;
    // The width runs to the end of the line's characters, trailing spaces
    // included (a line of a wrapped paragraph ends where its text ends).
    const int lineEnd = ql.textStart() + ql.textLength();
    line->width_ = ql.cursorToX(lineEnd);
    const double baseline = ql.y() + ql.ascent();
    text.enumerateRuns({quint64(start), quint64(range.length)}, [&](NSRange r, const Attributes& a) {
        auto run = std::make_shared<CTRun>();
        const int offset = int(qint64(r.location) - layoutStart);
        run->range_ = {qint64(r.location), qint64(r.length)};
        run->attributes_ = a;
        // A run that begins beyond the line's laid out text is placed at the line's end.
        run->x_ = ql.cursorToX(std::min(offset, lineEnd));
        const auto cell = cellOf(a);
        if (cell) {
            // An attachment raises the ascent and descent through its cell and adds no leading.
            // Each metric of the line is the largest among its runs.
            line->ascent_ = std::max(line->ascent_, cell->ascent());
            line->descent_ = std::max(line->descent_, cell->descent());
        } else {
            const CTFont font = fontOf(a);
            line->ascent_ = std::max(line->ascent_, font.ascent());
            line->descent_ = std::max(line->descent_, font.descent());
            line->leading_ = std::max(line->leading_, font.leading());
            const int from = std::min(offset, lineEnd), to = std::min(offset + int(r.length), lineEnd);
            // A run with no characters inside the line stays in the list with its attributes but
            // gets no source, hence no glyphs.
            if (to > from) {
                run->source_ = line->layout_;
                run->sourceLine_ = lineIndex;
                run->sourceFrom_ = from;
                run->sourceLength_ = to - from;
                run->sourceBaseline_ = baseline;
            }
        }
        line->runs_.push_back(run);
    });
    return line;
}

std::shared_ptr<const CTLine> CTLine::createWithAttributedString(const AttributedString& text) {
    return make(text, {0, qint64(text.length())});
}

// Each output pointer may be null; the width is returned in either case.
CGFloat CTLine::typographicBounds(CGFloat* ascent, CGFloat* descent, CGFloat* leading) const {
    if (ascent) *ascent = ascent_;
    if (descent) *descent = descent_;
    if (leading) *leading = leading_;
    return width_;
}

CGFloat CTLine::offsetForStringIndex(qint64 index) const {
    if (!layout_ || layout_->lineCount() <= layoutLine_) return 0;
    const QTextLine ql = layout_->lineAt(layoutLine_);
    // The index is limited to the line's own range first, then converted, so one before the line
    // gives its start and one after it gives its end.
    const qint64 i = std::clamp<qint64>(index, range_.location, range_.location + range_.length) - layoutStart_;
    const int end = ql.textStart() + ql.textLength();
    return ql.cursorToX(int(std::min<qint64>(i, end)));
}

qint64 CTLine::stringIndexForPosition(CGPoint position) const {
    if (!layout_ || layout_->lineCount() <= layoutLine_) return kCFNotFound;
    const QTextLine ql = layout_->lineAt(layoutLine_);
    int c = ql.xToCursor(position.x);
    // A wrapped line leaves its trailing spaces out of hits: past its text
    // a position still lands between the spaces, as on a line of its own.
    for (const int end = ql.textStart() + ql.textLength(); c < end;) {
        const double a = ql.cursorToX(c), b = ql.cursorToX(c + 1);
        // Each character passed must have its midpoint at or left of the position. With spaces 4
        // wide from x 40, position 47 passes midpoints 42 and 46 and stops before 50, two
        // characters on. A character without forward advance, such as the zero-width space of a
        // separator, ends the walk.
        if (b <= a || position.x < (a + b) / 2) break;
        ++c;
    }
    return std::clamp<qint64>(layoutStart_ + c, range_.location, range_.location + range_.length);
}

void CTLine::draw(platform::GraphicsContext* context) const {
    if (!context) return;
    // The empty range draws the whole run. Nothing is moved here, so the caller's transform has to
    // put the baseline in place.
    for (const CTRunRef& run : runs_) CTRunDraw(run.get(), context, {0, 0});
}

// ---- typesetter ----

CTTypesetter::CTTypesetter(const AttributedString& text) : text_(text) {}

// Returns the length of the line that begins at start, not the position of its end; a start
// outside the text gives 0. The whole paragraph is wrapped at once, so later calls at the same
// width that start at its breaks are answered from the cache.
qint64 CTTypesetter::suggestLineBreak(qint64 start, double width) {
    const QString& s = text_.string();
    const qint64 n = s.size();
    if (start < 0 || start >= n) return 0;
    // The negated test also catches NaN, which would not match the cached width on any later call.
    if (!(width > 0)) width = 0;
    if (width > kUnlimitedWidth) width = kUnlimitedWidth;

    if (cachedWidth_ == width) {
        // The last break only ends a line, so it is no valid start. With breaks 0, 12, 25 and 31,
        // a start of 12 gives 13.
        for (size_t i = 0; i + 1 < cachedBreaks_.size(); ++i)
            if (cachedBreaks_[i] == start) return cachedBreaks_[i + 1] - start;
    }
    // The paragraph from start: its content and its separator.
    qint64 contentEnd = start;
    while (contentEnd < n && !isSeparator(s[contentEnd])) ++contentEnd;
    qint64 paragraphEnd = contentEnd;
    if (paragraphEnd < n) {
        // "\r\n" is kept together: content ending at 5 puts the paragraph's end at 7.
        if (s[paragraphEnd] == QChar(u'\r') && paragraphEnd + 1 < n && s[paragraphEnd + 1] == QChar(u'\n'))
            ++paragraphEnd;
        ++paragraphEnd;
    }
    // Line i runs from break i to break i + 1, so there is one more break than there are lines.
    // Both lists must grow together below.
    cachedBreaks_.assign(1, start);
    cachedLines_.clear();
    cachedWidth_ = width;
    // Grapheme boundaries of the paragraph's content (positions relative to start).
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, s.constData() + start, int(contentEnd - start));
    auto nextBoundary = [&](qint64 from) {
        graphemes.setPosition(int(from - start));
        const qint64 next = graphemes.toNextBoundary();
        // The finder answers -1 when no boundary follows, which is taken as the end of the
        // content.
        return next < 0 ? contentEnd : start + next;
    };
    qint64 at = start;
    while (at < contentEnd) {
        // Qt continues each line where the last one ended; when a line had to
        // be corrected (nothing fitted, or a grapheme was split), the layout
        // starts afresh from the corrected end.
        // The separator goes along (as a zero-width space), so that the
        // paragraph's last line holds it as a line laid out alone would.
        auto layout = buildLayout(text_, at, paragraphEnd);
        QTextOption option;
        // A word wider than the line may be split anywhere, which is why the breaks are checked
        // against grapheme boundaries below.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        while (at < contentEnd) {
            QTextLine line = layout->createLine();
            qint64 count = 0;
            if (line.isValid()) {
                line.setLineWidth(width);
                count = line.textLength();
            }
            qint64 fixed = count;
            if (count <= 0) {
                // Taking at least one grapheme, however narrow the width, keeps the loop moving
                // forward.
                fixed = nextBoundary(at) - at;
            } else if (at + count < contentEnd) {
                graphemes.setPosition(int(at + count - start));
                // A split grapheme is taken whole, even if it overruns the width: from 10 with a
                // count of 4, a break at 14 inside a grapheme that ends at 16 makes the length 6.
                if (!graphemes.isAtBoundary()) fixed = nextBoundary(at + count) - at;
            }
            // Gives the text position of the layout's first character, so it must be computed
            // before at moves on. A line at 31 whose textStart is 11 belongs to a layout that
            // began at 20.
            const qint64 layoutStart = at - (line.isValid() ? line.textStart() : 0);
            at += fixed;
            cachedBreaks_.push_back(at);
            // A corrected line no longer matches what Qt laid out, so it gets an empty record and
            // createLine lays it out alone.
            cachedLines_.push_back(fixed == count ? LaidOutLine{layout, layoutStart, line.lineNumber()}
                                                  : LaidOutLine{});
            // The next line of this layout would begin at Qt's break, not the corrected one, so
            // the layout is given up here.
            if (fixed != count) break;
        }
        layout->endLayout();
    }
    // An empty paragraph consists of its separator alone. It still gets one line, so the returned
    // length is above 0 and a caller can move on.
    if (contentEnd == start) {
        cachedBreaks_.push_back(paragraphEnd);
        cachedLines_.emplace_back();
    }
    // The paragraph's last line takes its separator.
    cachedBreaks_.back() = paragraphEnd;
    cachedStart_ = start;
    return cachedBreaks_[1] - start;
}

// The range is first cut to the text: location 8 and length 10 in a text of 12 become 8 and 4. The
// cached layout is used only if both ends match the recorded breaks.
CTLineRef CTTypesetter::createLine(CFRange range) const {
    const qint64 n = qint64(text_.length());
    range.location = std::clamp<qint64>(range.location, 0, n);
    range.length = std::clamp<qint64>(range.length, 0, n - range.location);
    // A line the last suggestion laid out is taken from its layout.
    for (size_t i = 0; i + 1 < cachedBreaks_.size() && i < cachedLines_.size(); ++i) {
        if (cachedBreaks_[i] != range.location) continue;
        const LaidOutLine& laid = cachedLines_[i];
        if (laid.layout && cachedBreaks_[i + 1] == range.location + range.length)
            return CTLine::fromLayout(text_, range, laid.layout, laid.layoutStart, laid.index);
        // Breaks strictly increase, so no later entry can begin at the same position.
        break;
    }
    return CTLine::make(text_, range);
}

// ---- run drawing ----

void CTRunDraw(const CTRun* run, platform::GraphicsContext* context, CFRange range) {
    if (!run || !context) return;
    const Attributes& a = run->attributes();
    const AttributeValue fromContext = a.value(attr::kCTForegroundColorFromContext);
    // The type is tested first because std::get throws on any other alternative. When the flag is
    // set, the fill colour already in the context is used.
    const bool useContext = std::holds_alternative<bool>(fromContext) && std::get<bool>(fromContext);
    context->saveGState();
    if (!useContext) {
        const AttributeValue color = a.value(attr::kCTForegroundColor);
        // Black remains for a missing or null colour and for one that cannot be converted.
        QColor c = Qt::black;
        if (auto* cg = std::get_if<CGColorRef>(&color)) {
            const QColor q = CGColorAdditions::colorWithCGColor(*cg);
            if (q.isValid()) c = q;
        }
        context->setFillColor(c);
    }
    const qint64 total = run->glyphCount();
    const qint64 from = std::clamp<qint64>(range.location, 0, total);
    // The range counts glyphs, and a length of 0 or less reaches to the last one: location 2 and
    // length 0 of 5 glyphs draws the final three.
    const qint64 to = range.length <= 0 ? total : std::min(total, from + range.length);
    qint64 index = 0;
    for (const QGlyphRun& g : run->glyphRuns()) {
        const qint64 count = g.glyphIndexes().size();
        const qint64 lo = std::max(from, index), hi = std::min(to, index + count);
        if (lo < hi) {
            // A glyph run wholly inside the range is drawn as it is, others are cut. For runs of 4
            // and 6 glyphs and a range of 5 from 2, the first gives its last two glyphs and the
            // second its first three.
            if (lo == index && hi == index + count) {
                context->drawGlyphRun(g);
            } else {
                QGlyphRun part = g;
                // Indexes and positions pair up one to one, so both are cut with the same bounds.
                part.setGlyphIndexes(g.glyphIndexes().mid(lo - index, hi - lo));
                part.setPositions(g.positions().mid(lo - index, hi - lo));
                context->drawGlyphRun(part);
            }
        }
        index += count;
    }
    // Gives back the fill colour the context had before, so one run's colour does not reach the
    // next.
    context->restoreGState();
}
