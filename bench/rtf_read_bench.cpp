// Reading RTF into QTextDocument, in memory: the MB per second of RTF bytes
// the codec turns into documents.
//
// Inputs (each a set of notes of 2 to 20 KB, read one document per note):
//   TypicalNotes    text in runs of several fonts, sizes and colours, bold and
//                   italic, some links, a few pictures (PNG as \pict)
//   ParagraphDense  short paragraphs of one format, as in lists and logs
//   NonAscii        accented Latin as \'hh, CJK and emoji as \uN, Cyrillic
//   WriterNotes     notes written by our own writer from generated documents
//   Fixtures        every file of /work/shared/fixtures/rtf, when present
//   ParagraphDenseBySize  one paragraph-dense note of 4 KB to 4 MB
// Each beside QTextDocument::setHtml of the same text and formatting (*_SetHtml);
// by size also beside the same paragraphs put in with one insertText in one
// format (*_InsertText), the least a QTextCursor takes to put them in, and
// beside our reader building its document through a cursor
// (*_ThroughCursor), as it did before it built the document directly.
// Goal: 50 MB/s and more on each, at every size.
#include "platform/rtf/Rtf.h"
#include "platform/rtf/RtfInternal.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstdio>

namespace {

using Corpus = QList<QByteArray>;

const char* const kWords[] = {"note",   "meeting", "tomorrow", "remember", "milk", "project", "deadline",
                              "Quiver", "call",    "the",      "a",        "and",  "with",    "idea",
                              "list",   "of",      "things",   "to",       "do",   "before",  "Friday",
                              "review", "draft",   "send",     "reply"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

QByteArray header(int fonts, int colours) {
    static const char* const kFonts[] = {"Helvetica", "Helvetica-Bold", "TimesNewRomanPSMT",
                                         "Courier",   "Menlo-Regular",  "Georgia-Italic"};
    QByteArray h = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
                   "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl";
    for (int f = 0; f < fonts; ++f) h += "\\f" + QByteArray::number(f) + "\\fswiss\\fcharset0 " + kFonts[f % 6] + ";";
    h += "}\n{\\colortbl;\\red255\\green255\\blue255;";
    for (int c = 0; c < colours; ++c)
        h += "\\red" + QByteArray::number((c * 67) % 256) + "\\green" + QByteArray::number((c * 131) % 256) + "\\blue" +
             QByteArray::number((c * 29) % 256) + ";";
    h += "}\n{\\*\\expandedcolortbl;;";
    for (int c = 0; c < colours; ++c) h += "\\csgenericrgb\\c50000\\c40000\\c30000;";
    h += "}\n{\\info\n{\\doccomm {\"anchor\":0,\"windowWidth\":260,\"windowHeight\":347}}}"
         "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
         "\\pard\\tx566\\tx1133\\tx1700\\tx2267\\tx2834\\tx3401\\tx3968\\tx4535\\tx5102\\tx5669\\tx6236\\tx6803"
         "\\pardirnatural\\partightenfactor0\n\n\\f0\\fs24 \\cf0 ";
    return h;
}

QByteArray pngHex() {
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

QByteArray words(QRandomGenerator& random, int count) {
    QByteArray out;
    for (int w = 0; w < count; ++w) {
        if (w) out += ' ';
        out += kWords[random.bounded(kWordCount)];
    }
    return out;
}

int noteSize(QRandomGenerator& random) { return 2048 + int(random.bounded(18 * 1024)); }

// Runs of varied formats, paragraphs of a few sentences, links, pictures.
Corpus typicalNotes(int count) {
    QRandomGenerator random(7);
    const QByteArray picture = pngHex();
    Corpus corpus;
    for (int n = 0; n < count; ++n) {
        const int target = noteSize(random);
        QByteArray rtf = header(4, 6);
        while (rtf.size() < target) {
            switch (random.bounded(8)) {
            case 0: rtf += "\\f1\\b "; break;
            case 1: rtf += "\\f2\\i\\fs28 "; break;
            case 2: rtf += "\\cf" + QByteArray::number(2 + random.bounded(6)) + " "; break;
            case 3: rtf += "\\f0\\b0\\i0\\fs24 \\cf0 "; break;
            case 4:
                rtf += "{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/" +
                       QByteArray::number(random.bounded(1000)) + "\"}}{\\fldrslt \\cf3 \\ul \\ulc3 " +
                       words(random, 2) + "}}";
                break;
            case 5: rtf += "\\fs" + QByteArray::number(20 + 2 * random.bounded(8)) + " "; break;
            default: break;
            }
            rtf += words(random, 5 + int(random.bounded(30)));
            rtf += random.bounded(3) == 0 ? "\\\n" : " ";
            if (random.bounded(20) == 0) rtf += "\\\n\\pard\\tx566\\pardeftab720\\sa240\\qj\\partightenfactor0\n";
            if (random.bounded(20) == 0) rtf += "\\\n\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n";
        }
        if (n % 25 == 0) rtf += "\\\n{{\\pict\\pngblip\\picw24\\pich24\\picwgoal480\\pichgoal480\n" + picture + "}}";
        rtf += "}";
        corpus.append(rtf);
    }
    return corpus;
}

// Short paragraphs of one format, with now and then a bold heading and an
// empty paragraph, up to about `target` bytes.
QByteArray denseNote(QRandomGenerator& random, qsizetype target) {
    QByteArray rtf = header(2, 2);
    rtf.reserve(target + 256);
    while (rtf.size() < target) {
        if (random.bounded(30) == 0) {
            rtf += "\\f1\\b\\fs28 \\cf2 " + words(random, 3) + "\\\n\\f0\\b0\\fs24 \\cf0 ";
            continue;
        }
        rtf += words(random, 1 + int(random.bounded(6)));
        rtf += "\\\n";
        if (random.bounded(10) == 0) rtf += "\\\n"; // empty paragraph
    }
    rtf += "}";
    return rtf;
}

Corpus paragraphDense(int count) {
    QRandomGenerator random(11);
    Corpus corpus;
    for (int n = 0; n < count; ++n) corpus.append(denseNote(random, noteSize(random)));
    return corpus;
}

// Text mostly outside ASCII, the way the text system writes it.
Corpus nonAscii(int count) {
    static const char* const kPieces[] = {"caf\\'e9",
                                          "\\'fcber",
                                          "na\\'efve",
                                          "r\\'e9sum\\'e9",
                                          "stra\\'dfe",
                                          "gar\\'e7on",
                                          "\\'c5ngstr\\'f6m",
                                          "\\uc0\\u28450 \\u23383 ",
                                          "\\uc0\\u26085 \\u26412 \\u35486 ",
                                          "\\uc0\\u1055 \\u1088 \\u1080 \\u1074 \\u1077 \\u1090 ",
                                          "\\uc0\\u55357 \\u56832 ",
                                          "\\uc0\\u8364 ",
                                          "\\uc0\\u945 \\u946 \\u947 ",
                                          "\\'93quoted\\'94",
                                          "\\uc0\\u8212 ",
                                          "\\uc0\\u1575 \\u1604 \\u1593 \\u1585 \\u1576 \\u1610 \\u1577 "};
    constexpr int kPieceCount = int(sizeof(kPieces) / sizeof(kPieces[0]));
    QRandomGenerator random(13);
    Corpus corpus;
    for (int n = 0; n < count; ++n) {
        const int target = noteSize(random);
        QByteArray rtf = header(3, 3);
        while (rtf.size() < target) {
            const int pieces = 4 + int(random.bounded(20));
            for (int i = 0; i < pieces; ++i) {
                rtf += kPieces[random.bounded(kPieceCount)];
                rtf += ' ';
            }
            if (random.bounded(4) == 0)
                rtf += "\\f" + QByteArray::number(random.bounded(3)) + "\\cf" + QByteArray::number(random.bounded(4)) +
                       " ";
            if (random.bounded(3) == 0) rtf += "\\\n";
        }
        rtf += "}";
        corpus.append(rtf);
    }
    return corpus;
}

// Documents built with QTextCursor and written by our writer.
Corpus writerNotes(int count) {
    static const char* const kMixed[] = {"note",    "meeting",  "tomorrow", "café",  "über",   "remember", "milk",
                                         "project", "deadline", "Quiver",   "naïve", "résumé", "漢字",     "straße",
                                         "call",    "the",      "a",        "and",   "with",   "idea"};
    static const char* const kFamilies[] = {"Helvetica", "Times New Roman", "Courier", "Menlo", "Georgia"};
    QRandomGenerator random(17);
    Corpus corpus;
    for (int n = 0; n < count; ++n) {
        QTextDocument doc;
        QTextCursor cursor(&doc);
        const int target = noteSize(random);
        int written = 0;
        while (written < target) {
            QTextCharFormat format;
            format.setFontFamilies({QString::fromLatin1(kFamilies[random.bounded(5)])});
            format.setFontPointSize(10 + random.bounded(10));
            if (random.bounded(4) == 0) format.setFontWeight(QFont::Bold);
            if (random.bounded(6) == 0) format.setFontItalic(true);
            if (random.bounded(5) == 0)
                format.setForeground(QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
            QString run;
            const int count = 5 + int(random.bounded(30));
            for (int w = 0; w < count; ++w) {
                run += QString::fromUtf8(kMixed[random.bounded(20)]);
                run += QLatin1Char(' ');
            }
            cursor.insertText(run, format);
            written += int(run.toUtf8().size()) + 60;
            if (random.bounded(4) == 0) cursor.insertBlock();
        }
        platform::rtf::RtfDocumentInfo info;
        info.hasDocumentComment = true;
        info.documentComment = QStringLiteral("{\"anchor\":0,\"windowWidth\":260}");
        if (n % 3) info.backgroundColor = QColor::fromRgb(200, 220 + n % 30, 255);
        corpus.append(platform::rtf::writeRtf(doc, info));
    }
    return corpus;
}

Corpus fixtures() {
    Corpus corpus;
    const QDir dir(QStringLiteral("/work/shared/fixtures/rtf"));
    if (!dir.exists()) return corpus;
    for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly)) corpus.append(file.readAll());
    }
    return corpus;
}

qint64 totalBytes(const Corpus& corpus) {
    qint64 total = 0;
    for (const QByteArray& rtf : corpus) total += rtf.size();
    return total;
}

void readCorpus(benchmark::State& state, const Corpus& corpus) {
    if (corpus.isEmpty()) {
        state.SkipWithError("no input");
        return;
    }
    for (auto _ : state) {
        for (const QByteArray& rtf : corpus) {
            QTextDocument doc;
            platform::rtf::RtfDocumentInfo info;
            const bool ok = platform::rtf::readRtf(rtf, &doc, &info, nullptr);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(doc.characterCount());
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(corpus));
    state.counters["documents"] = double(corpus.size());
    state.counters["KB"] = double(totalBytes(corpus)) / 1024.0;
}

// The same reading, building the document through a QTextCursor.
void readCorpusThroughCursor(benchmark::State& state, const Corpus& corpus) {
    for (auto _ : state) {
        for (const QByteArray& rtf : corpus) {
            QTextDocument doc;
            const bool ok = platform::rtf::readRtfBuilding(rtf, &doc,
                                                           platform::rtf::DocumentBuilder::Mode::ThroughCursor);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(doc.characterCount());
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(corpus));
}

// The reference: QTextDocument::setHtml, Qt's nearest bulk builder, given
// the same text and formatting (each document as our reader builds it,
// written out as HTML beforehand). Bytes per second count the RTF bytes of
// the same documents, so the two rates compare directly.
// Each document of the corpus as our reader builds it, written out by `form`.
template <typename Form>
QStringList readAndWrite(const Corpus& corpus, Form form) {
    QStringList out;
    for (const QByteArray& rtf : corpus) {
        QTextDocument doc;
        platform::rtf::readRtf(rtf, &doc, nullptr, nullptr);
        out.append(form(doc));
    }
    return out;
}

void setHtmlOfCorpus(benchmark::State& state, const Corpus& corpus) {
    if (corpus.isEmpty()) {
        state.SkipWithError("no input");
        return;
    }
    const QStringList html = readAndWrite(corpus, [](const QTextDocument& d) { return d.toHtml(); });
    for (auto _ : state) {
        for (const QString& h : html) {
            QTextDocument doc;
            doc.setHtml(h);
            benchmark::DoNotOptimize(doc.characterCount());
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(corpus));
    state.counters["documents"] = double(corpus.size());
    state.counters["KB"] = double(totalBytes(corpus)) / 1024.0;
}

// The floor QTextDocument sets: the same text (the same paragraphs) put in
// with one QTextCursor::insertText in one format, undo off, nothing parsed.
void insertTextOfCorpus(benchmark::State& state, const Corpus& corpus) {
    const QStringList texts = readAndWrite(corpus, [](const QTextDocument& d) { return d.toPlainText(); });
    for (auto _ : state) {
        for (const QString& t : texts) {
            QTextDocument doc;
            doc.setUndoRedoEnabled(false);
            QTextCursor cursor(&doc);
            cursor.insertText(t);
            benchmark::DoNotOptimize(doc.characterCount());
        }
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(corpus));
}

// One paragraph-dense note of about `kilobytes` KB.
QByteArray denseNoteOfSize(int kilobytes) {
    QRandomGenerator random(19);
    return denseNote(random, qsizetype(kilobytes) * 1024);
}

struct Inputs {
    Corpus typical, dense, nonAscii, writer, fixtures;
};
Inputs* inputs = nullptr;

void TypicalNotes(benchmark::State& state) { readCorpus(state, inputs->typical); }
void ParagraphDense(benchmark::State& state) { readCorpus(state, inputs->dense); }
void NonAscii(benchmark::State& state) { readCorpus(state, inputs->nonAscii); }
void WriterNotes(benchmark::State& state) { readCorpus(state, inputs->writer); }
void Fixtures(benchmark::State& state) { readCorpus(state, inputs->fixtures); }
void TypicalNotes_SetHtml(benchmark::State& state) { setHtmlOfCorpus(state, inputs->typical); }
void ParagraphDense_SetHtml(benchmark::State& state) { setHtmlOfCorpus(state, inputs->dense); }
void NonAscii_SetHtml(benchmark::State& state) { setHtmlOfCorpus(state, inputs->nonAscii); }
void WriterNotes_SetHtml(benchmark::State& state) { setHtmlOfCorpus(state, inputs->writer); }
void Fixtures_SetHtml(benchmark::State& state) { setHtmlOfCorpus(state, inputs->fixtures); }

// One paragraph-dense note of 4 KB to 4 MB (the arg, in KB): the rate stays
// the same at every size when reading is linear.
void ParagraphDenseBySize(benchmark::State& state) { readCorpus(state, {denseNoteOfSize(int(state.range(0)))}); }
void ParagraphDenseBySize_SetHtml(benchmark::State& state) {
    setHtmlOfCorpus(state, {denseNoteOfSize(int(state.range(0)))});
}
void ParagraphDenseBySize_InsertText(benchmark::State& state) {
    insertTextOfCorpus(state, {denseNoteOfSize(int(state.range(0)))});
}
void ParagraphDenseBySize_ThroughCursor(benchmark::State& state) {
    readCorpusThroughCursor(state, {denseNoteOfSize(int(state.range(0)))});
}
void ParagraphDense_ThroughCursor(benchmark::State& state) { readCorpusThroughCursor(state, inputs->dense); }
void TypicalNotes_ThroughCursor(benchmark::State& state) { readCorpusThroughCursor(state, inputs->typical); }

BENCHMARK(TypicalNotes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(TypicalNotes_SetHtml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(TypicalNotes_ThroughCursor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ParagraphDense)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ParagraphDense_SetHtml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ParagraphDense_ThroughCursor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(NonAscii)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(NonAscii_SetHtml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WriterNotes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WriterNotes_SetHtml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Fixtures)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Fixtures_SetHtml)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ParagraphDenseBySize)->RangeMultiplier(8)->Range(4, 4096)->Unit(benchmark::kMillisecond);
BENCHMARK(ParagraphDenseBySize_SetHtml)->RangeMultiplier(8)->Range(4, 4096)->Unit(benchmark::kMillisecond);
BENCHMARK(ParagraphDenseBySize_InsertText)->RangeMultiplier(8)->Range(4, 4096)->Unit(benchmark::kMillisecond);
BENCHMARK(ParagraphDenseBySize_ThroughCursor)->RangeMultiplier(8)->Range(4, 4096)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Inputs data{typicalNotes(200), paragraphDense(200), nonAscii(200), writerNotes(200), fixtures()};
    inputs = &data;
    const int status = runBenchmarks(argc, argv);
    inputs = nullptr;
    return status;
}
