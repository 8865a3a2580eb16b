// The text kit's layout engine: a full layout of a long note against the
// relayout of one edited paragraph, and the stored form of the text.
//
//   build/bench/textkit_layout_bench
#include "framework/AttributedString.h"
#include "framework/KXFramesetter.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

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
        p.addAttribute(attr::kCTFont, bold, {10, 12});
        p.addAttribute(attr::kCTForegroundColor, CGColorCreate(CGColorSpaceKind::DeviceRGB, {0.8, 0.1, 0.1, 1}),
                       {30, 10});
        text->appendAttributedString(p);
    }
    return text;
}

void BM_FullLayout(benchmark::State& state) {
    auto text = note(int(state.range(0)));
    KXFramesetter layout(text);
    layout.setContainerSize({300, 1e6});
    for (auto _ : state) layout.invalidateLayout();
    state.SetItemsProcessed(state.iterations() * qint64(text->length()));
}

void BM_RelayoutOneParagraph(benchmark::State& state) {
    auto text = note(int(state.range(0)));
    KXFramesetter layout(text);
    layout.setContainerSize({300, 1e6});
    layout.invalidateLayout();
    const quint64 middle = text->length() / 2;
    const NSRange paragraph = text->paragraphRangeForRange({middle, 0});
    bool upper = false;
    for (auto _ : state) {
        // Type over one character in the middle paragraph and relay it out.
        upper = !upper;
        text->replaceCharactersInRangeWithString({paragraph.location + 5, 1},
                                                 upper ? QStringLiteral("G") : QStringLiteral("g"));
        benchmark::DoNotOptimize(layout.invalidateLayoutWithOldRangeNewRange(paragraph, paragraph));
    }
}

void BM_StoredForm(benchmark::State& state) {
    auto text = note(int(state.range(0)));
    for (auto _ : state) {
        const QByteArray data = text->serializedRepresentation();
        benchmark::DoNotOptimize(AttributedString::attributedStringFromData(data));
    }
    state.SetBytesProcessed(state.iterations() * qint64(text->length()) * 2);
}

} // namespace

BENCHMARK(BM_FullLayout)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayoutOneParagraph)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredForm)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
