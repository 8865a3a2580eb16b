// The layout engine: full layouts, relayouts after edits, lines and frames.
#include "framework/KXCheckboxAttachmentCell.h"
#include "framework/KXFramesetter.h"
#include "platform/Log.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Lays out short attributed strings with KXFramesetter and checks the lines that come back:
// ranges, origins, metrics, links and lifetimes. The framesetter shares its AttributedString with
// the test, so an edit goes to the storage first and the layout is told about it afterwards.
// Container size and scaling are set before invalidateLayout, and the lines are read after it. For
// relayouts, pointer comparisons show which lines were reused, and the random test at the end
// compares the edited layout with one built from scratch on the same storage.
const QString kSans = QStringLiteral("DejaVuSans");

// Takes pairs of specifier and value; the values travel as doubles, so an alignment constant is
// converted on its way in.
CTParagraphStyleRef paragraphStyle(std::initializer_list<std::pair<int, double>> settings) {
    auto s = std::make_shared<CTParagraphStyle>();
    for (auto [k, v] : settings) s->set(k, v);
    return s;
}

// One attribute set covers the whole string, and a null style leaves the paragraph style attribute
// out altogether. The result is shared and mutable: tests keep the pointer to edit the text under
// a framesetter that was built on it.
std::shared_ptr<AttributedString> text(const QString& s, double size = 12, const CTParagraphStyleRef& style = nullptr) {
    Attributes a{{attr::kCTFont, CTFontCreateWithName(kSans, size)}};
    if (style) a.insert(attr::kCTParagraphStyle, style);
    return std::make_shared<AttributedString>(s, a);
}

// Takes a new enumerator per call and returns owning references, so a list fetched before a
// relayout keeps the replaced lines alive for comparison.
std::vector<KXLineRef> lines(const KXFramesetter& f) { return f.lineEnumerator().allObjects(); }

// Two layouts agree line by line (positions to rounding).
void expectSameLayout(const KXFramesetter& a, const KXFramesetter& b, const std::string& where) {
    const auto la = lines(a), lb = lines(b);
    // The ASSERT leaves only this helper, not the test that called it, so a caller that goes on
    // editing has to check for failure itself. It also keeps lb[i] below within bounds.
    ASSERT_EQ(la.size(), lb.size()) << where;
    for (size_t i = 0; i < la.size(); ++i) {
        const KXLine& x = *la[i];
        const KXLine& y = *lb[i];
        EXPECT_EQ(x.range(), y.range()) << where << " line " << i;
        EXPECT_EQ(x.stringRange(), y.stringRange()) << where << " line " << i;
        EXPECT_EQ(x.lineNumber(), y.lineNumber()) << where << " line " << i;
        // Origins may differ by 1e-9, because positions reached by a relayout and by a full pass
        // need not round alike. Widths and metrics get only the four units in the last place of
        // EXPECT_DOUBLE_EQ.
        EXPECT_NEAR(x.origin().x, y.origin().x, 1e-9) << where << " line " << i;
        EXPECT_NEAR(x.origin().y, y.origin().y, 1e-9) << where << " line " << i;
        EXPECT_DOUBLE_EQ(x.width(), y.width()) << where << " line " << i;
        EXPECT_DOUBLE_EQ(x.ascent(), y.ascent()) << where << " line " << i;
        EXPECT_DOUBLE_EQ(x.descent(), y.descent()) << where << " line " << i;
        EXPECT_DOUBLE_EQ(x.paragraphSpacingBefore(), y.paragraphSpacingBefore()) << where << " line " << i;
        EXPECT_DOUBLE_EQ(x.paragraphSpacingAfter(), y.paragraphSpacingAfter()) << where << " line " << i;
        EXPECT_DOUBLE_EQ(x.lineSpacing(), y.lineSpacing()) << where << " line " << i;
        EXPECT_EQ(x.parentFrame(), a.frames().front()) << where;
        if (i > 0) {
            // Compared by pointer with the layout's own list, so a link still pointing at a
            // replaced line fails even if that line has the same contents.
            EXPECT_EQ(x.previousLine(), la[i - 1]) << where;
        }
    }
    EXPECT_NEAR(a.suggestedContainerSize().height, b.suggestedContainerSize().height, 1e-9) << where;
    // Reads the first frame even when there are no lines, so `a` must have been laid out and hold
    // a frame.
    EXPECT_EQ(a.frames().front()->lines().size(), la.size()) << where;
}

} // namespace

TEST(TextKitLayout, EmptyTextAndLookups) {
    KXFramesetter f(text(QString()));
    f.invalidateLayout();
    EXPECT_EQ(f.topLine(), nullptr);
    EXPECT_EQ(f.lastLine(), nullptr);
    EXPECT_EQ(f.lineAtIndex(0), nullptr);
    EXPECT_EQ(f.lineEnumerator().nextObject(), nullptr);
    // With no lines to measure, the suggestion is the default width of 300 and a height of 10.
    EXPECT_EQ(f.suggestedContainerSize(), (CGSize{300, 10}));

    KXFramesetter g(text(QStringLiteral("one\ntwo")));
    g.invalidateLayout();
    ASSERT_EQ(lines(g).size(), 2u);
    // The newline at index 3 belongs to the first line, whose range is {0, 4}, so index 4 is the
    // "t" that starts the second. Past the end of the 7 characters the two lookups differ:
    // lineAtIndex answers with the last line, runAtIndex with null.
    EXPECT_EQ(g.lineAtIndex(4), g.lastLine());
    EXPECT_EQ(g.lineAtIndex(99), g.lastLine());
    EXPECT_EQ(g.runAtIndex(99), nullptr);
    ASSERT_NE(g.runAtIndex(5), nullptr);
    EXPECT_EQ(g.lineAtIndex(0)->range(), (CFRange{0, 4}));
    // Each band begins one point after the one before.
    const auto l = lines(g);
    EXPECT_NEAR(l[1]->occupiedFrame().minY(), l[0]->occupiedFrame().maxY() + 1, 1e-9);
}

TEST(TextKitLayout, AlignmentSpacingAndScaling) {
    struct Case {
        quint8 alignment;
        double scaling;
        // -1 stands for centred and -2 for flush right, as these depend on the measured width; 0
        // is the left edge itself.
        double expectedX;
    } cases[] = {
        {kCTTextAlignmentCenter, 1, -1}, {kCTTextAlignmentRight, 1, -2}, {kCTTextAlignmentJustified, 1, 0},
        {kCTTextAlignmentNatural, 1, 0}, {kCTTextAlignmentLeft, 2, 0},   {kCTTextAlignmentCenter, 2, -1},
    };
    for (const Case& c : cases) {
        KXFramesetter f(
            text(QStringLiteral("Hello"), 12, paragraphStyle({{kCTParagraphStyleSpecifierAlignment, c.alignment}})));
        f.setDocumentScaling(c.scaling);
        f.invalidateLayout();
        const KXLineRef line = f.topLine();
        ASSERT_NE(line, nullptr);
        const double used = line->width() * c.scaling;
        const double want = c.expectedX == -1 ? (300 - used) * 0.5 : c.expectedX == -2 ? 300 - used : 0;
        EXPECT_DOUBLE_EQ(line->origin().x, want) << int(c.alignment) << " at " << c.scaling;
    }

    // Paragraph spacing after belongs to the first line of the next paragraph.
    auto s = text(QStringLiteral("first\nsecond paragraph that wraps over several lines of text"));
    // {0, 6} takes in the newline of "first\n", so the whole first paragraph carries the spacing;
    // the second starts at 6.
    s->addAttribute(attr::kCTParagraphStyle, paragraphStyle({{kCTParagraphStyleSpecifierParagraphSpacing, 5}}), {0, 6});
    s->addAttribute(attr::kCTParagraphStyle, paragraphStyle({{kCTParagraphStyleSpecifierParagraphSpacingBefore, 3}}),
                    {6, s->length() - 6});
    KXFramesetter f(s);
    // Narrow enough for the second paragraph to wrap, which the checks on l[2], a continuation
    // line, depend on.
    f.setContainerSize({120, 1000});
    f.invalidateLayout();
    const auto l = lines(f);
    ASSERT_GE(l.size(), 3u);
    // The first line has no paragraph before it, so its own paragraph's 5 does not show here. It
    // turns up on l[1] beside that line's spacing before of 3, and the continuation line l[2] has
    // neither.
    EXPECT_EQ(l[0]->paragraphSpacingAfter(), 0);
    EXPECT_EQ(l[1]->paragraphSpacingAfter(), 5);
    EXPECT_EQ(l[1]->paragraphSpacingBefore(), 3);
    EXPECT_EQ(l[2]->paragraphSpacingAfter(), 0);
    EXPECT_EQ(l[2]->paragraphSpacingBefore(), 0);

    // Scaling 2 breaks at half the width and doubles the vertical measures.
    KXFramesetter one(text(QStringLiteral("scaling changes where lines break and how tall they are")));
    KXFramesetter two(text(QStringLiteral("scaling changes where lines break and how tall they are")));
    one.setContainerSize({100, 1000});
    // 200 at scaling 2 leaves the same room for text as 100 at scaling 1, so both must break at
    // the same characters.
    two.setContainerSize({200, 1000});
    two.setDocumentScaling(2);
    one.invalidateLayout();
    two.invalidateLayout();
    const auto a = lines(one), b = lines(two);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->range(), b[i]->range());
        // width() stays unscaled, whereas ascent, descent and character offsets come back scaled.
        // For the same reason a hit at 30 in one layout and at 60 in the other must find the same
        // character.
        EXPECT_DOUBLE_EQ(a[i]->width(), b[i]->width());
        EXPECT_DOUBLE_EQ(2 * a[i]->ascent(), b[i]->ascent());
        EXPECT_DOUBLE_EQ(2 * a[i]->descent(), b[i]->descent());
        EXPECT_DOUBLE_EQ(2 * a[i]->offsetForStringIndex(quint64(a[i]->range().location + 1)),
                         b[i]->offsetForStringIndex(quint64(b[i]->range().location + 1)));
        EXPECT_EQ(a[i]->CTLineGetStringIndexForPosition({30, 0}), b[i]->CTLineGetStringIndexForPosition({60, 0}));
    }
}

TEST(TextKitLayout, AttachmentsTakeTheirCellsWidthAndHeight) {
    auto s = text(QStringLiteral("a") + KXAttachmentCell::controlCharacter() + QStringLiteral("b"));
    auto box = std::make_shared<KXCheckboxAttachmentCell>();
    // The attribute sits on the control character at index 1, between "a" at 0 and "b" at 2; the
    // cell's width is therefore the distance between offsets 1 and 2.
    s->addAttribute(attr::NSAttachment, box->attachment(), {1, 1});
    KXFramesetter f(s);
    f.invalidateLayout();
    const KXLineRef line = f.topLine();
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->offsetForStringIndex(2) - line->offsetForStringIndex(1), 30,
                0.5); // advances come in 1/64 steps of the font engine
    // The cell is taller than the 12 point text around it, so its 22 above and 8 below the
    // baseline become the metrics of the line.
    EXPECT_EQ(line->ascent(), 22);
    EXPECT_EQ(line->descent(), 8);
    const CTRunRef run = f.runAtIndex(1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->attachmentCell(), box);
    // The attachment has a run of its own that carries the cell and no glyphs, so code walking the
    // runs must not expect glyphs in each one.
    EXPECT_EQ(run->glyphCount(), 0);
}

TEST(TextKitLayout, EveryLineHoldsAGraphemeWhateverTheWidth) {
    // A combining accent stays with its letter; widths of 0 (and a scaling
    // of 0) still end.
    const QString s = QStringLiteral("e\u0301tude ok");
    for (double width : {0.0, 1.0, -5.0}) {
        for (double scaling : {1.0, 0.0}) {
            KXFramesetter f(text(s));
            f.setContainerSize({width, 100});
            f.setDocumentScaling(scaling);
            f.invalidateLayout();
            const auto l = lines(f);
            ASSERT_FALSE(l.empty());
            // The letter and its accent are two UTF-16 units but one grapheme, hence a length of 2
            // even where nothing fits.
            EXPECT_EQ(l.front()->range().length, 2) << width << " " << scaling;
            qint64 total = 0;
            for (const auto& line : l) {
                // A line of length 0 would make no progress through the text. The sum below also
                // shows that no character is dropped or laid out twice.
                EXPECT_GT(line->range().length, 0);
                total += line->range().length;
            }
            EXPECT_EQ(total, s.size());
        }
    }
}

TEST(TextKitLayout, RelayoutOfOneParagraph) {
    auto s = text(QStringLiteral("alpha\nbravo\ncharlie"));
    KXFramesetter f(s);
    // Before any layout a relayout lays everything out.
    EXPECT_EQ(f.invalidateLayoutWithOldRangeNewRange({0, 0}, {0, 0}), (NSRange{0, 0}));
    ASSERT_EQ(lines(f).size(), 3u);
    // Holds on to the first three lines, so that reuse can be checked by pointer and a replaced
    // line can still be asked for its frame.
    const auto before = lines(f);

    // Same line count and height: the stretch up to the following line.
    s->replaceCharactersInRangeWithString({6, 5}, QStringLiteral("BRAVO"));
    // The edit touched only the 5 letters, but the ranges passed cover the whole paragraph with
    // its newline, 6 to 12. The answer ends at 12, where "charlie" begins.
    EXPECT_EQ(f.invalidateLayoutWithOldRangeNewRange({6, 6}, {6, 6}), (NSRange{6, 6}));
    auto after = lines(f);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    // A replaced line is detached from its frame even while someone else still holds it.
    EXPECT_EQ(before[1]->parentFrame(), nullptr);

    // A new line: length 0 from the end of the previous line; ranges behind shift.
    s->replaceCharactersInRangeWithString({6, 6}, QStringLiteral("b\nravo\n"));
    // Six old characters became seven, so the reused "charlie" line moves from 12 to 13 and its
    // number goes from 2 to 3, without being laid out again.
    EXPECT_EQ(f.invalidateLayoutWithOldRangeNewRange({6, 6}, {6, 7}), (NSRange{6, 0}));
    after = lines(f);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[3], before[2]);
    EXPECT_EQ(after[3]->range(), (CFRange{13, 7}));
    EXPECT_EQ(after[3]->lineNumber(), 3u);

    // From the start: no previous line, numbering from 0.
    s->replaceCharactersInRangeWithString({0, 6}, QString());
    // "alpha\n" is gone, so the new range is empty. The line "b\n" moves to location 0 and is
    // renumbered from 1 to 0.
    EXPECT_EQ(f.invalidateLayoutWithOldRangeNewRange({0, 6}, {0, 0}), (NSRange{0, 0}));
    after = lines(f);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(f.topLine()->range(), (CFRange{0, 2}));
    EXPECT_EQ(f.topLine()->lineNumber(), 0u);

    // Ranges that do not describe the edit fall back to a full layout.
    EXPECT_EQ(f.invalidateLayoutWithOldRangeNewRange({0, 999}, {0, 1}), (NSRange{0, 0}));
    EXPECT_EQ(lines(f).size(), 3u);
}

// Lines are cut from the layout their paragraph was broken with: each
// measures and places its glyphs as its own text laid out alone would, in
// its runs' fonts (a resized copy of a font included).
TEST(TextKitLayout, LinesOfAWrappedParagraphMeasureAsTheirTextAlone) {
    const CTFont small = CTFontCreateWithName(kSans, 12);
    const CTFont large = CTFontCreateCopyWithAttributes(small, 20);
    AttributedString s(QStringLiteral("Some words of a paragraph long enough to wrap over several lines at this "
                                      "width, in two sizes.\nAnd a second one."),
                       {{attr::kCTFont, small}});
    s.addAttribute(attr::kCTFont, large, {5, 20});
    // These three characters are the "ine" of "lines", so the font changes in the middle of a
    // word; the range before it covers the whole words "words of a paragraph".
    s.addAttribute(attr::kCTFont, large, {60, 3});
    auto shared = std::make_shared<AttributedString>(s);
    KXFramesetter f(shared);
    f.setContainerSize({120, 1e6});
    f.invalidateLayout();
    const auto all = lines(f);
    ASSERT_GT(all.size(), 3u);
    for (const KXLineRef& l : all) {
        const CFRange r = l->stringRange();
        SCOPED_TRACE(r.location);
        const CTLineRef laid = l->CTLine();
        // The substring's indexes start at 0 while the cut line keeps those of the whole text, so
        // r.location is added or subtracted wherever the two are compared below.
        const CTLineRef alone = CTLine::createWithAttributedString(
            s.attributedSubstringFromRange({quint64(r.location), quint64(r.length)}));
        double a1 = 0, d1 = 0, l1 = 0, a2 = 0, d2 = 0, l2 = 0;
        EXPECT_NEAR(laid->typographicBounds(&a1, &d1, &l1), alone->typographicBounds(&a2, &d2, &l2), 0.01);
        EXPECT_DOUBLE_EQ(a1, a2);
        EXPECT_DOUBLE_EQ(d1, d2);
        ASSERT_EQ(laid->glyphRuns().size(), alone->glyphRuns().size());
        for (size_t i = 0; i < laid->glyphRuns().size(); ++i) {
            const CTRunRef& x = laid->glyphRuns()[i];
            const CTRunRef& y = alone->glyphRuns()[i];
            EXPECT_NEAR(x->xOffset(), y->xOffset(), 0.01);
            // The same glyphs at the same places, except that spaces ending
            // a wrapped line draw no glyph.
            QList<quint32> gx, gy;
            QList<QPointF> px, py;
            for (const QGlyphRun& g : x->glyphRuns()) gx += g.glyphIndexes(), px += g.positions();
            for (const QGlyphRun& g : y->glyphRuns()) gy += g.glyphIndexes(), py += g.positions();
            const QString runText = s.string().mid(y->stringRange().location + r.location, y->stringRange().length);
            // The most glyphs the cut line may lack: the whitespace trimmed from the run's text,
            // for example 1 for "of a ".
            const qsizetype trailing = runText.size() - QStringView(runText).trimmed().size();
            // Must stop the test here, since the loop below indexes py by the size of px.
            ASSERT_LE(gx.size(), gy.size());
            EXPECT_LE(gy.size() - gx.size(), trailing);
            EXPECT_EQ(gx, gy.mid(0, gx.size()));
            for (qsizetype k = 0; k < px.size(); ++k) {
                EXPECT_NEAR(px[k].x(), py[k].x(), 0.01);
                EXPECT_NEAR(px[k].y(), py[k].y(), 0.01);
            }
        }
        // Offsets and hits of characters agree too.
        for (qint64 i = r.location; i <= r.location + r.length; i += 3) {
            EXPECT_NEAR(laid->offsetForStringIndex(i), alone->offsetForStringIndex(i - r.location), 0.01);
            // Half a point right of the character's edge, so that a rounding difference of up to
            // 0.01 cannot tip the hit to the neighbouring character.
            const double x = alone->offsetForStringIndex(i - r.location) + 0.5;
            EXPECT_EQ(laid->stringIndexForPosition({x, 0}), r.location + alone->stringIndexForPosition({x, 0}));
        }
    }
}

TEST(TextKitLayout, LinesAndEnumeratorsOwnership) {
    auto s = text(QStringLiteral("one\ntwo\nthree"));
    KXFramesetter f(s);
    f.invalidateLayout();
    KXLineEnumerator e = f.lineEnumerator();
    // Weak on purpose: an owning reference here would keep the line alive and the check for its
    // release could not succeed.
    std::weak_ptr<KXLine> first = f.topLine();
    // Replacing every line frees the old ones; the enumerator just ends.
    s->replaceCharactersInRangeWithString({0, s->length()}, QStringLiteral("x"));
    f.invalidateLayoutWithOldRangeNewRange({0, 13}, {0, 1});
    EXPECT_TRUE(first.expired());
    // The enumerator does not own the line it stands on, and it does not start over on the new
    // layout, although that has a line for "x".
    EXPECT_EQ(e.nextObject(), nullptr);
    EXPECT_TRUE(e.allObjects().empty());

    // Linking one side links both.
    auto a = std::make_shared<KXLine>(), b = std::make_shared<KXLine>(), c = std::make_shared<KXLine>();
    b->setPreviousLine(a);
    EXPECT_EQ(a->nextLine(), b);
    a->setNextLine(c);
    EXPECT_EQ(c->previousLine(), a);
    // Linking a to c does not clear the link of the displaced b, so code that takes a line out of
    // the chain has to reset that line's own links.
    EXPECT_EQ(b->previousLine(), a);

    // Has to exist before the calls below, as it collects the messages they log.
    platform::LogCapture log;
    KXRunDraw(nullptr, nullptr, {0, 0}, nullptr, false);
    EXPECT_TRUE(log.contains(QStringLiteral("*** context is nil ***")));
    KXLine stray;
    // Location 99 lies outside the text, now the single character "x"; the lookup answers null and
    // logs the location.
    stray.setBaseLocation(99);
    EXPECT_EQ(f.paragraphAttributesOfLine(stray), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("** Illegal location (99) **")));
}

TEST(TextKitLayout, RandomEditsThenRelayoutEqualAFreshLayout) {
    // A fixed seed repeats the same edits on each run, so a failure can be found again by its
    // round and step. Adding or removing a draw changes everything drawn after it.
    QRandomGenerator rng(20261217);
    const QStringList words = {QStringLiteral("kit"),
                               QStringLiteral("layout"),
                               QStringLiteral("paragraph"),
                               QStringLiteral("a"),
                               QStringLiteral("supercalifragilisticexpialidocious"),
                               QStringLiteral("\n"),
                               QStringLiteral("e\u0301"),
                               QStringLiteral("  ")};
    auto randomText = [&](int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += words[rng.bounded(words.size())] + (rng.bounded(3) ? QStringLiteral(" ") : QString());
        return t;
    };
    auto randomAttributes = [&]() {
        Attributes a{{attr::kCTFont, CTFontCreateWithName(rng.bounded(2) ? kSans : QStringLiteral("DejaVuSerif"),
                                                          8 + rng.bounded(20))}};
        if (rng.bounded(3) == 0)
            a.insert(attr::kCTParagraphStyle,
                     paragraphStyle({{kCTParagraphStyleSpecifierAlignment, double(rng.bounded(5))},
                                     {kCTParagraphStyleSpecifierLineSpacing, double(rng.bounded(4))},
                                     {kCTParagraphStyleSpecifierParagraphSpacing, double(rng.bounded(6))},
                                     {kCTParagraphStyleSpecifierParagraphSpacingBefore, double(rng.bounded(6))}}));
        // About one set in eight carries an attachment; the edit loop handles those separately,
        // because an attachment belongs on a control character.
        if (rng.bounded(8) == 0)
            a.insert(attr::NSAttachment, std::make_shared<KXCheckboxAttachmentCell>()->attachment());
        return a;
    };

    for (int round = 0; round < 6; ++round) {
        auto storage = std::make_shared<AttributedString>(randomText(30), randomAttributes());
        KXFramesetter incremental(storage);
        incremental.setContainerSize({80.0 + rng.bounded(200), 1e6});
        // Rounds 2 and 5 run at scaling 2, the others at 1.
        incremental.setDocumentScaling(round % 3 == 2 ? 2.0 : 1.0);
        incremental.invalidateLayout();
        for (int step = 0; step < 25; ++step) {
            const quint64 n = storage->length();
            // The upper bound is n + 1 so that loc can equal n, which makes the edit an append.
            // The length is then 0; elsewhere it is at most 20 and stays inside the text.
            const quint64 loc = n ? rng.bounded(quint32(n + 1)) : 0;
            const quint64 len = n - loc ? rng.bounded(quint32(std::min<quint64>(n - loc, 20) + 1)) : 0;
            // The owner relays out whole paragraphs around the edit, and the
            // paragraph after them (its spacing depends on the one before).
            const NSRange old = storage->paragraphRangeForRange({loc, len});
            quint64 m = 0;
            if (rng.bounded(3) == 0 && len > 0) {
                const Attributes a = randomAttributes();
                // Leaves before the storage is touched, so the layout still matches the text and
                // the next step can go on from it.
                if (a.contains(attr::NSAttachment)) continue;
                storage->addAttributes(a, {loc, len});
                m = len;
            } else {
                AttributedString insert(randomText(rng.bounded(4)), randomAttributes());
                if (insert.attributesAtIndex(0).contains(attr::NSAttachment))
                    insert = AttributedString(KXAttachmentCell::controlCharacter(), insert.attributesAtIndex(0));
                m = insert.length();
                storage->replaceCharactersInRangeWithAttributedString({loc, len}, insert);
            }
            // The old paragraphs' length after the edit: 12 characters with 3 replaced by 5 give
            // 14. Asking for paragraphs again widens this where a removed newline has joined the
            // text to what follows.
            const quint64 mappedLength = old.length - len + m;
            NSRange fresh = storage->paragraphRangeForRange({old.location, mappedLength});
            // One character more reaches into the next paragraph, and paragraphRangeForRange then
            // takes in all of it.
            if (NSMaxRange(fresh) < storage->length())
                fresh = storage->paragraphRangeForRange({fresh.location, fresh.length + 1});
            // Maps the new range back to the text before the edit by swapping the m new characters
            // for the len old ones: 20 new characters with m = 5 and len = 3 were 18.
            const NSRange oldRange{old.location, fresh.length - m + len};
            incremental.invalidateLayoutWithOldRangeNewRange(oldRange, fresh);

            // The reference is rebuilt at every step, while the incremental layout lives through
            // the whole round, so an error left by one relayout can still surface in a later step.
            KXFramesetter full(storage);
            full.setContainerSize(incremental.containerSize());
            full.setDocumentScaling(incremental.documentScaling());
            full.invalidateLayout();
            expectSameLayout(incremental, full, "round " + std::to_string(round) + " step " + std::to_string(step));
            // Stops at the first difference, since later steps would build on a layout already
            // known to be wrong.
            if (testing::Test::HasFailure()) return;
        }
    }
}
