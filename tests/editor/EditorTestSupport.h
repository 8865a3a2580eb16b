#pragma once
// Shared pieces of the note editor tests: a note text view inside its scroll
// view in a shown top-level widget, a delegate that records what the view
// asks, and pictures made on the spot.
#include "TestEnvironment.h"
#include "notes/KXNoteScrollView.h"
#include "notes/KXNoteTextView.h"
#include "platform/Scheduler.h"
#include "platform/SpellChecker.h"
#include "platform/UserDefaults.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <memory>

namespace editor_test {

class RecordingDelegate : public NoteTextViewDelegate {
public:
    bool textView(ZoomTextView*, int location, int length, const QString& replacement) override {
        ++consents;
        lastLocation = location;
        lastLength = length;
        lastReplacement = replacement;
        dirty = dirty || answer;
        return answer;
    }
    void textDidChange(ZoomTextView*) override { ++changes; }

    bool answer = true;
    bool dirty = false;
    int consents = 0;
    int changes = 0;
    int lastLocation = -1;
    int lastLength = -1;
    QString lastReplacement;
};

// A picture of one colour, w x h pixels.
inline QImage solidImage(int w, int h, QColor color = QColor(200, 40, 40)) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Appends a plain picture character (as the rich text reader makes them).
inline void appendPicture(QTextDocument* doc, const QImage& image, const QString& name) {
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    c.insertImage(f);
}

// A note text view in its scroll view, shown in a top-level widget.
class EditorTest : public testing_support::IsolatedTest {
protected:
    void makeView(QSize size = QSize(300, 200), const QTextDocument* text = nullptr) {
        scroll = std::make_unique<KXNoteScrollView>();
        view = new KXNoteTextView;
        if (text) view->setNoteText(text);
        view->setDelegate(&delegate);
        scroll->setDocumentView(view);
        scroll->resize(size);
        scroll->show();
        QApplication::processEvents();
    }
    // A view holding plain text with a selection.
    void makeViewSelecting(const QString& plain, int from, int to) {
        QTextDocument text;
        text.setPlainText(plain);
        makeView(QSize(300, 200), &text);
        QTextCursor c = view->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        view->setTextCursor(c);
    }
    void TearDown() override {
        scroll.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    platform::ScopedManualScheduler clock_;
    RecordingDelegate delegate;
    std::unique_ptr<KXNoteScrollView> scroll;
    KXNoteTextView* view = nullptr;
};

} // namespace editor_test
