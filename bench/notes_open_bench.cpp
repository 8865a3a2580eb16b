// Opening the documents folder at start: 1,000 notes (RTF and RTFD, 2 to
// 20 KB, colours, fonts, a few pictures) generated into a private folder and
// opened through the document controller, headless.
//
// Opening reads each note's window state and colour; its text waits in the
// file until it is asked for. OpenAllNotes is start-up; the
// OpenAllNotesAndReadEveryText case then asks every note for its text (as a
// search does), the whole cost of the notes in memory.
//
// Reports notes per second and the MB per second of note files; the RtfRead
// case is the codec alone on the same bytes, in memory.
// Goals: opening 1,000 notes in 150 ms or less; every text read as well in
// under 0.5 s; RTF reading >= 50 MB/s.
#include "notes/KXDocumentController.h"
#include "platform/Scheduler.h"
#include "platform/rtf/Rtf.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

namespace {

constexpr int kNotes = 1000;

struct Corpus {
    QTemporaryDir root;
    QString documents;
    QList<QByteArray> rtfTexts; // the RTF of every note (TXT.rtf for packages)
    qint64 totalBytes = 0;      // all note files on disk
};

Corpus* corpus = nullptr;

const char* const kWords[] = {"note",    "meeting",  "tomorrow", "café",  "über",   "remember", "milk",
                              "project", "deadline", "Quiver",   "naïve", "résumé", "漢字",     "straße",
                              "call",    "the",      "a",        "and",   "with",   "idea"};
const char* const kFonts[] = {"Helvetica", "Times New Roman", "Courier", "Menlo", "Georgia"};

void makeNote(int index, QRandomGenerator& random) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    const int target = 2048 + int(random.bounded(18 * 1024));
    int written = 0;
    while (written < target) {
        QTextCharFormat format;
        format.setFontFamilies({QString::fromLatin1(kFonts[random.bounded(5)])});
        format.setFontPointSize(10 + random.bounded(10));
        if (random.bounded(4) == 0) format.setFontWeight(QFont::Bold);
        if (random.bounded(6) == 0) format.setFontItalic(true);
        if (random.bounded(5) == 0)
            format.setForeground(QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
        QString run;
        const int words = 5 + random.bounded(30);
        for (int w = 0; w < words; ++w) {
            run += QString::fromUtf8(kWords[random.bounded(20)]);
            run += QLatin1Char(' ');
        }
        cursor.insertText(run, format);
        written += int(run.toUtf8().size()) + 60; // control words around each run
        if (random.bounded(4) == 0) cursor.insertBlock();
    }
    const bool picture = index % 25 == 0; // a few notes carry a picture
    if (picture) {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(random.bounded(256), 120, 40));
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic")), image);
        QTextImageFormat imageFormat;
        imageFormat.setName(QStringLiteral("pic"));
        cursor.insertImage(imageFormat);
    }
    platform::rtf::RtfDocumentInfo info;
    info.hasDocumentComment = true;
    info.documentComment =
        QStringLiteral("{\"anchor\":0,\"windowWidth\":260,\"windowHeight\":347,\"detached\":false,\"expanded\":false,"
                       "\"locationX\":%1,\"locationY\":0,\"screenIndex\":0}")
            .arg(0.001 + index / 1001.0);
    if (index % 3) info.backgroundColor = QColor::fromRgb(200, 220 + index % 30, 255);
    const QString name = QStringLiteral("%1/note %2").arg(corpus->documents).arg(index);
    if (picture) {
        const platform::rtf::RtfdPackage package = platform::rtf::writeRtfd(doc, info);
        QDir().mkpath(name + ".rtfd");
        for (auto it = package.files.cbegin(); it != package.files.cend(); ++it) {
            QFile file(name + ".rtfd/" + it.key());
            file.open(QIODevice::WriteOnly);
            file.write(it.value());
            corpus->totalBytes += it.value().size();
            if (it.key() == QLatin1String("TXT.rtf")) corpus->rtfTexts.append(it.value());
        }
    } else {
        const QByteArray rtf = platform::rtf::writeRtf(doc, info);
        QFile file(name + ".rtf");
        file.open(QIODevice::WriteOnly);
        file.write(rtf);
        corpus->totalBytes += rtf.size();
        corpus->rtfTexts.append(rtf);
    }
}

// Every alert is answered with its alternate button, at once.
class AlternateAlerts : public AlertPresenter {
public:
    KXAlertResponse runAlert(const KXAlert&) override { return KXAlertResponse::Alternate; }
};

// Opens the folder; with readEveryText, every note's text is asked for too.
void openNotes(benchmark::State& state, bool readEveryText) {
    platform::ScopedManualScheduler clock;
    platform::ScopedFake<AlertPresenter, AlternateAlerts> alerts;
    int opened = 0;
    for (auto _ : state) {
        auto controller = std::make_unique<KXDocumentController>();
        controller->init();
        clock->runPending(); // the open completions
        opened = int(controller->documents().size());
        if (readEveryText)
            for (KXDocument* document : controller->kxDocuments())
                benchmark::DoNotOptimize(document->model()->attributedString()->characterCount());
        state.PauseTiming();
        controller.reset();
        clock->runPending();
        state.ResumeTiming();
    }
    if (opened != kNotes) state.SkipWithError("not every note opened");
    state.counters["notes_per_second"] = benchmark::Counter(kNotes, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * corpus->totalBytes);
}

void OpenAllNotes(benchmark::State& state) { openNotes(state, false); }
void OpenAllNotesAndReadEveryText(benchmark::State& state) { openNotes(state, true); }

void RtfRead(benchmark::State& state) {
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QByteArray& rtf : corpus->rtfTexts) {
            QTextDocument doc;
            platform::rtf::RtfDocumentInfo info;
            platform::rtf::readRtf(rtf, &doc, &info, nullptr);
            benchmark::DoNotOptimize(doc.characterCount());
            bytes += rtf.size();
        }
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(OpenAllNotes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(OpenAllNotesAndReadEveryText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RtfRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    usePrivateHomeOffscreen(home);
    QApplication app(argc, argv);
    Corpus data;
    corpus = &data;
    data.documents = DefaultDocumentsFolderPath();
    QDir().mkpath(data.documents);
    QRandomGenerator random(20240601);
    for (int i = 0; i < kNotes; ++i) makeNote(i, random);
    std::fprintf(stderr, "%d notes, %.1f MB of note files\n", kNotes, data.totalBytes / 1e6);

    const int status = runBenchmarks(argc, argv);
    corpus = nullptr;
    return status;
}
