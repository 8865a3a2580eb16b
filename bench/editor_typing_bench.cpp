// Typing in a large note: a 100 KB note with 20 pictures in the note's
// scroll view, against a plain QTextEdit of the same pixel size holding the
// same text: at zoom 1 (260 x 350), and at zoom 2 (520 x 700, the reference's
// fonts twice as large) as a row of its own.
// Each iteration is one key press through to the repaint of the view
// (QWidget::repaint, which paints at once). Also the time from a note's
// text to the first paint of its view.
//
// Goals: a keystroke at most 8 ms (median); opening such a note to its first
// paint at most 50 ms. Runs headless (offscreen platform) unless
// QT_QPA_PLATFORM says otherwise.
#include "notes/KXNoteScrollView.h"
#include "notes/KXNoteTextView.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include <memory>

namespace {

// About 100 KB of text in short paragraphs with 20 pictures among them.
std::unique_ptr<QTextDocument> largeNote() {
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    const QString line = QStringLiteral("Remember the meeting tomorrow with the garden project and the milk. ");
    int picture = 0;
    while (doc->characterCount() < 100 * 1024) {
        for (int i = 0; i < 6; ++i) c.insertText(line);
        c.insertBlock();
        if (picture < 20 && doc->characterCount() > picture * 5000) {
            QImage image(300 + picture * 20, 160, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor::fromHsv(picture * 17 % 360, 160, 220));
            const QString name = QStringLiteral("bench-picture:%1").arg(picture++);
            doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
            QTextImageFormat f;
            f.setName(name);
            c.insertImage(f);
            c.insertBlock();
        }
    }
    return doc;
}

// Shows the text in a note view inside its scroll view of the size.
KXNoteTextView* showNote(KXNoteScrollView* scroll, const QTextDocument* text, QSize size) {
    auto* view = new KXNoteTextView;
    view->setNoteText(text);
    scroll->setDocumentView(view);
    scroll->resize(size);
    scroll->show();
    return view;
}

void typeAndRepaint(QWidget* target, QWidget* painted, benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        const QChar ch = (n++ % 10 == 9) ? QLatin1Char(' ') : QLatin1Char('a' + n % 26);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
        painted->repaint();
    }
}

// The note at `zoom` in a scroll view of `size` pixels.
void typeInNoteView(benchmark::State& state, QSize size, double zoom) {
    const std::unique_ptr<QTextDocument> text = largeNote();
    KXNoteScrollView scroll;
    KXNoteTextView* view = showNote(&scroll, text.get(), size);
    view->setZoomFactor(zoom);
    view->setZoom(float(zoom));
    QApplication::processEvents();
    QTextCursor c = view->textCursor();
    c.setPosition(view->fullLength() / 2);
    view->setTextCursor(c);
    view->ensureCursorVisible();
    QApplication::processEvents();
    const int before = view->fullLength();
    typeAndRepaint(view, scroll.findChild<QGraphicsView*>()->viewport(), state);
    if (view->fullLength() <= before) state.SkipWithError("the keys did not reach the note");
}

// A plain QTextEdit of `size` pixels holding the same text, its fonts made
// `zoom` times larger (QTextEdit's own zoom), so that it paints as many
// pixels and lines as the note view beside it.
void typeInTextEdit(benchmark::State& state, QSize size, double zoom) {
    const std::unique_ptr<QTextDocument> text = largeNote();
    QTextEdit edit;
    std::unique_ptr<QTextDocument> copy(text->clone(&edit));
    edit.setDocument(copy.release());
    if (zoom != 1.0) {
        QFont font = edit.document()->defaultFont();
        font.setPointSizeF(font.pointSizeF() * zoom);
        edit.document()->setDefaultFont(font);
    }
    edit.resize(size);
    edit.show();
    QApplication::processEvents();
    QTextCursor c = edit.textCursor();
    c.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(c);
    edit.ensureCursorVisible();
    QApplication::processEvents();
    typeAndRepaint(&edit, edit.viewport(), state);
}

void TypingInNoteView(benchmark::State& state) { typeInNoteView(state, QSize(260, 350), 1.0); }
void TypingInPlainTextEdit(benchmark::State& state) { typeInTextEdit(state, QSize(260, 350), 1.0); }
void TypingInNoteViewAtZoom2(benchmark::State& state) { typeInNoteView(state, QSize(520, 700), 2.0); }
void TypingInPlainTextEditAtZoom2(benchmark::State& state) { typeInTextEdit(state, QSize(520, 700), 2.0); }

void OpenLargeNoteToFirstPaint(benchmark::State& state) {
    const std::unique_ptr<QTextDocument> text = largeNote();
    for (auto _ : state) {
        KXNoteScrollView scroll;
        KXNoteTextView* view = showNote(&scroll, text.get(), QSize(260, 350));
        scroll.repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view->document()->pageCount());
    }
}

} // namespace

BENCHMARK(TypingInNoteView)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(TypingInPlainTextEdit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(TypingInNoteViewAtZoom2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(TypingInPlainTextEditAtZoom2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(OpenLargeNoteToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
