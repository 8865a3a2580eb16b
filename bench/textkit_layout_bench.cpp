// The text kit's layout engine: a full layout of a long note against the
// relayout of one edited paragraph, each beside QTextDocument's layout of
// the same text, fonts and width (*_QTextDocument), and the stored form of
// the text. Goal: layout and relayout at most 1.5 times the reference.
//
//   build/bench/textkit_layout_bench
#include "framework/AttributedString.h"
#include "framework/KXFramesetter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <memory>

namespace {

// A note of n paragraphs of about 300 characters in two fonts and a colour.
std::shared_ptr<AttributedString> note(int paragraphs) {
    const CTFont body = CTFontCreateWithName(QStringLiteral("DejaVuSerif"), 14);
    const CTFont bold = CTFontCreateWithName(QStringLiteral("DejaVuSans-Bold"), 14);
    auto text = std::make_shared<AttributedString>();
    for (int i = 0; i < paragraphs; ++i) {
        AttributedString p(QStringLiteral("Paragraph %1 holds a few sentences of ordinary prose, long enough to wrap "
                                          "over several lines at the width of a docked note. Some words are bold and "
                                          "some are coloured, as notes are. The rest is plain text that keeps going "
                                          "until the paragraph ends.\n")
                               .arg(i),
                           {{attr::kCTFont, body}});
        // Ranges are a start and a length, counted from the start of this paragraph, because the
        // attributes are set before it is appended to the note.
        p.addAttribute(attr::kCTFont, bold, {10, 12});
        p.addAttribute(attr::kCTForegroundColor, CGColorCreate(CGColorSpaceKind::DeviceRGB, {0.8, 0.1, 0.1, 1}),
                       {30, 10});
        // Each piece brings its own closing newline, which is what separates the paragraphs in the
        // joined text.
        text->appendAttributedString(p);
    }
    return text;
}

// The note and the framesetter are built before the loop, so only the repeated invalidateLayout()
// calls are timed.
void BM_FullLayout(benchmark::State& state) {
    auto text = note(int(state.range(0)));
    KXFramesetter layout(text);
    // The height is far more than 100 such paragraphs need, so only the width of 300 shapes the
    // lines.
    layout.setContainerSize({300, 1e6});
    for (auto _ : state) layout.invalidateLayout();
    // Items are characters, so the rates for 10 and 100 paragraphs can be compared directly.
    state.SetItemsProcessed(state.iterations() * qint64(text->length()));
}

void BM_RelayoutOneParagraph(benchmark::State& state) {
    auto text = note(int(state.range(0)));
    KXFramesetter layout(text);
    layout.setContainerSize({300, 1e6});
    // One untimed full layout first, so that the loop starts from a finished layout and measures
    // only the update.
    layout.invalidateLayout();
    const quint64 middle = text->length() / 2;
    // Taken once and reused as both old and new range. This holds because each edit swaps one
    // character for one, so no paragraph ever moves or changes length.
    const NSRange paragraph = text->paragraphRangeForRange({middle, 0});
    bool upper = false;
    for (auto _ : state) {
        // Type over one character in the middle paragraph and relay it out.
        upper = !upper;
        // Offset 5 is the second "r" of "Paragraph", which becomes "G" in the first round, "g" in
        // the second, and so on. Alternating makes every round a real change of the text. The edit
        // itself is part of the measured time.
        text->replaceCharactersInRangeWithString({paragraph.location + 5, 1},
                                                 upper ? QStringLiteral("G") : QStringLiteral("g"));
        benchmark::DoNotOptimize(layout.invalidateLayoutWithOldRangeNewRange(paragraph, paragraph));
    }
}

// The reference: a QTextDocument holding the same text, fonts and colour,
// laid out at the same width on the same 72-dpi text device.
std::unique_ptr<QTextDocument> referenceNote(int paragraphs) {
    const QFont body = CTFontCreateWithName(QStringLiteral("DejaVuSerif"), 14).qfont();
    const QFont bold = CTFontCreateWithName(QStringLiteral("DejaVuSans-Bold"), 14).qfont();
    auto doc = std::make_unique<QTextDocument>();
    // Without this, the edits of the relayout loop would pile up on the undo stack and be measured
    // too.
    doc->setUndoRedoEnabled(false);
    doc->documentLayout()->setPaintDevice(CTFont::textDevice());
    // The default margin would narrow the lines; with none, the text wraps at the full 300 like
    // the framesetter's container.
    doc->setDocumentMargin(0);
    doc->setDefaultFont(body);
    QTextCursor c(doc.get());
    QTextCharFormat plain;
    plain.setFont(body);
    QTextCharFormat strong;
    strong.setFont(bold);
    QTextCharFormat red = plain;
    red.setForeground(QColor::fromRgbF(0.8f, 0.1f, 0.1f));
    for (int i = 0; i < paragraphs; ++i) {
        const QString p = QStringLiteral("Paragraph %1 holds a few sentences of ordinary prose, long enough to wrap "
                                         "over several lines at the width of a docked note. Some words are bold and "
                                         "some are coloured, as notes are. The rest is plain text that keeps going "
                                         "until the paragraph ends.")
                              .arg(i);
        // A new document already holds one empty block, so ten paragraphs need nine breaks. The
        // string here therefore ends without a newline.
        if (i) c.insertBlock();
        c.insertText(p.left(10), plain);
        c.insertText(p.mid(10, 2), strong);
        c.insertText(p.mid(12, 18), plain);
        c.insertText(p.mid(30, 10), red);
        c.insertText(p.mid(40), plain);
    }
    doc->setTextWidth(300);
    return doc;
}

void BM_FullLayout_QTextDocument(benchmark::State& state) {
    auto doc = referenceNote(int(state.range(0)));
    // Asking for the size makes the document finish its layout, so the first layout stays outside
    // the timed loop.
    benchmark::DoNotOptimize(doc->size());
    for (auto _ : state) {
        // Marking the whole text as changed discards the old layout, and size() then waits for the
        // new one.
        doc->markContentsDirty(0, doc->characterCount());
        benchmark::DoNotOptimize(doc->size());
    }
    state.SetItemsProcessed(state.iterations() * qint64(doc->characterCount()));
}

void BM_RelayoutOneParagraph_QTextDocument(benchmark::State& state) {
    auto doc = referenceNote(int(state.range(0)));
    benchmark::DoNotOptimize(doc->size());
    // The block handle stays valid through the loop, since the edits replace a character inside
    // the block and never split or join blocks.
    const QTextBlock paragraph = doc->findBlock(doc->characterCount() / 2);
    bool upper = false;
    for (auto _ : state) {
        upper = !upper;
        QTextCursor c(doc.get());
        c.setPosition(paragraph.position() + 5);
        // Moving the position with the anchor kept selects one character, which insertText() then
        // replaces, the same edit as in BM_RelayoutOneParagraph.
        c.setPosition(paragraph.position() + 6, QTextCursor::KeepAnchor);
        c.insertText(upper ? QStringLiteral("G") : QStringLiteral("g"));
        benchmark::DoNotOptimize(doc->size());
    }
}

// Measures the round trip: each pass writes the text to bytes and reads an AttributedString back
// from them.
void BM_StoredForm(benchmark::State& state) {
    auto text = note(int(state.range(0)));
    for (auto _ : state) {
        const QByteArray data = text->serializedRepresentation();
        benchmark::DoNotOptimize(AttributedString::attributedStringFromData(data));
    }
    // Counts two bytes for each character of the text, not the size of the stored data, so 300
    // characters count as 600 bytes.
    state.SetBytesProcessed(state.iterations() * qint64(text->length()) * 2);
}

} // namespace

// The argument is the number of paragraphs. Each benchmark is registered just before its reference
// so that the two are reported side by side.
BENCHMARK(BM_FullLayout)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullLayout_QTextDocument)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutOneParagraph)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutOneParagraph_QTextDocument)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredForm)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin. The benchmarks then run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
