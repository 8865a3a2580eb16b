// The find panel's search: every keystroke searches every note. 1,000 notes
// of 2 to 20 KB of mixed text (accents, capitals, wide and CJK characters)
// are opened through the document controller, headless, and searched the
// way a typed "meet" and then "meetz" search them.
//
// FindNotesPerKeystroke is the document controller's findNotes over all
// notes (without windows: nothing opens); NoteSearchPerKeystroke is the
// insensitive search alone over the same texts; PlainContains is
// QString::contains, insensitive to case only, over the same texts, the
// reference. Goal: one keystroke over 1,000 notes within 50 ms.
#include "notes/KXDocumentController.h"
#include "notes/NoteSearch.h"
#include "windowstate/DataModel.h"
#include "platform/Scheduler.h"
#include "platform/rtf/Rtf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

namespace {

constexpr int kNotes = 1000;

const char* const kWords[] = {"note",    "meeting",  "tomorrow", "café",  "über",   "remember", "MILK",
                              "project", "deadline", "Quiver",   "naïve", "résumé", "漢字",     "straße",
                              "call",    "the",      "ａｂｃ",   "and",   "with",   "idea"};

QStringList* texts = nullptr;
KXDocumentController* controller = nullptr;
// A word many notes hold early, and one no note holds (every note folded whole).
const QString kKeystrokes[] = {QStringLiteral("meet"), QStringLiteral("meetz")};

void makeNotes(const QString& folder) {
    QRandomGenerator random(20261218);
    for (int i = 0; i < kNotes; ++i) {
        QString text;
        const int target = 2048 + int(random.bounded(18 * 1024));
        while (text.size() < target) {
            text += QString::fromUtf8(kWords[random.bounded(20)]);
            text += random.bounded(12) == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
        }
        // One note in ten holds the word looked for.
        if (i % 10 == 0) text.insert(int(random.bounded(uint(text.size()))), QStringLiteral(" Meeting "));
        texts->append(text);
        QTextDocument doc;
        doc.setPlainText(text);
        QFile file(folder + QStringLiteral("/note-%1.rtf").arg(i));
        if (file.open(QIODevice::WriteOnly)) file.write(platform::rtf::writeRtf(doc, {}));
    }
}

// Each iteration is one keystroke over all 1,000 notes (argument: which).
void FindNotesPerKeystroke(benchmark::State& state) {
    const QString& typed = kKeystrokes[state.range(0)];
    for (auto _ : state) controller->findNotes(typed);
}

void NoteSearchPerKeystroke(benchmark::State& state) {
    const QString& typed = kKeystrokes[state.range(0)];
    int found = 0;
    for (auto _ : state)
        for (const QString& text : *texts) found += NoteSearch::find(text, typed).has_value();
    benchmark::DoNotOptimize(found);
}

void PlainContains(benchmark::State& state) {
    const QString& typed = kKeystrokes[state.range(0)];
    int found = 0;
    for (auto _ : state)
        for (const QString& text : *texts) found += text.contains(typed, Qt::CaseInsensitive);
    benchmark::DoNotOptimize(found);
}

BENCHMARK(FindNotesPerKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(NoteSearchPerKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(PlainContains)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    usePrivateHomeOffscreen(home);
    QApplication app(argc, argv);
    QStringList corpus;
    texts = &corpus;
    QDir().mkpath(DefaultDocumentsFolderPath());
    makeNotes(DefaultDocumentsFolderPath());
    platform::ScopedManualScheduler clock;
    KXDocumentController documents;
    documents.init();
    clock->runPending();
    controller = &documents;
    std::fprintf(stderr, "%d notes open\n", int(documents.documents().size()));
    const int status = runBenchmarks(argc, argv);
    controller = nullptr;
    texts = nullptr;
    return status;
}
