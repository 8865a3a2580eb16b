#pragma once
// Shared pieces of the notes tests: a window controller stand-in that records
// what the documents ask of it, note files made and read through the rich
// text codec, and a fixture with the clock, the alerts and the application's
// active state in the test's hands.
#include "TestEnvironment.h"
#include "FakeFolderEvents.h"
#include "fixtures/notes/NoteServiceFakes.h"
#include "windowstate/DataModel.h"
#include "windowstate/DocumentWindowController.h"
#include "notes/KXDocument.h"
#include "notes/KXDocumentController.h"
#include "notes/KXEdgeDocumentController.h"
#include "notes/KXTextViewWindowController.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/rtf/Rtf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <map>
#include <memory>
#include <optional>

#include <sys/time.h>

namespace notes_test {

// Records every call; "close" tears the text view down as the real windows do.
class RecordingWindowController : public DocumentWindowController {
public:
    explicit RecordingWindowController(KXDocument* document) : document_(document) {}

    KXDocument* document() const override { return document_; }
    void expand(QObject*) override { record("expand", true); }
    void expandWithoutMakingKeyWindow(bool) override { record("expandWithoutMakingKeyWindow", true); }
    void collapeWithRefreshing() override { record("collapse", false); }
    void close(QObject*) override {
        calls.append("close");
        textView.reset();
    }
    void hide(QObject*) override { calls.append("hide"); }
    void unhide(QObject*) override { calls.append("unhide"); }
    void scaleChanged() override { calls.append("scaleChanged"); }
    void updateLayout() override { calls.append("updateLayout"); }
    void updateHeaderWindow() override { calls.append("updateHeaderWindow"); }
    void orderFront() override { calls.append("orderFront"); }
    void updateWindowLevel() override { calls.append("updateWindowLevel"); }
    void themeDidChange() override { calls.append("themeDidChange"); }
    void setBackgroundColor(const QColor&) override { calls.append("setBackgroundColor"); }
    QTextDocument* textStorage() const override { return textView.get(); }
    void setText(const QTextDocument& text) override {
        calls.append("setText");
        if (textView) textView.reset(text.clone());
    }
    void showFindIndicatorForRange(int location, int length) override {
        calls.append(QStringLiteral("find %1 %2").arg(location).arg(length));
    }
    void save() override { calls.append("save"); }

    // Loads a text view holding the text (the note is open).
    void openTextView(const QString& text) {
        // As the note's window does, the view starts from the model's text,
        // which reads it from the file first.
        (void)document_->model()->attributedString();
        textView = std::make_unique<QTextDocument>();
        textView->setPlainText(text);
    }

    // Loads a text view holding the note's text as read (opened, not edited).
    void openTextViewOnModel() { textView.reset(document_->model()->attributedString()->clone()); }

    QStringList calls;
    std::unique_ptr<QTextDocument> textView;

private:
    void record(const char* call, bool expanded) {
        calls.append(QString::fromLatin1(call));
        if (document_->model()) document_->model()->setExpanded(expanded);
    }
    KXDocument* document_;
};

inline RecordingWindowController* recorder(KXDocument* document) {
    return document ? dynamic_cast<RecordingWindowController*>(document->windowController()) : nullptr;
}

// The window state Quiver writes into its own notes (a note without one is
// another program's file, of which the first save keeps a version).
inline const QByteArray kOwnWindowState = "{\"anchor\":0,\"windowWidth\":300,\"windowHeight\":400}";

// A note file written by the codec: text, optional window-state JSON and colour.
inline QByteArray noteRtf(const QString& text, const QByteArray& json = {}, const QColor& color = {}) {
    QTextDocument doc;
    doc.setPlainText(text);
    platform::rtf::RtfDocumentInfo info;
    if (!json.isEmpty()) {
        info.documentComment = QString::fromUtf8(json);
        info.hasDocumentComment = true;
    }
    if (color.isValid()) info.backgroundColor = color;
    return platform::rtf::writeRtf(doc, info);
}

struct ReadNote {
    bool ok = false;
    QString text;
    platform::rtf::RtfDocumentInfo info;
    bool hasPictures = false;
};
inline ReadNote readNote(const QString& path) {
    ReadNote note;
    QTextDocument doc;
    QString error;
    note.ok = platform::rtf::readRichTextFile(path, &doc, &note.info, &error);
    note.text = doc.toPlainText();
    note.hasPictures = platform::rtf::documentHasAttachments(doc);
    return note;
}

// Adds a small picture at the end of the text.
inline void appendPicture(QTextDocument* doc) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString name = QStringLiteral("picture-%1.png").arg(doc->characterCount());
    doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
}

// Writes a package note at path: the text with a picture after it, and the
// window state in its comment.
inline void writePackageNote(const QString& path, const QString& text, const QByteArray& json = kOwnWindowState) {
    QTextDocument doc;
    doc.setPlainText(text);
    appendPicture(&doc);
    platform::rtf::RtfDocumentInfo info;
    info.documentComment = QString::fromUtf8(json);
    info.hasDocumentComment = true;
    const platform::rtf::RtfdPackage package = platform::rtf::writeRtfd(doc, info);
    ASSERT_TRUE(package.ok());
    ASSERT_TRUE(QDir().mkpath(path));
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it)
        ASSERT_TRUE(testing_support::writeFile(path + "/" + it.key(), it.value()));
}

inline void removePictures(QTextDocument* doc) {
    QTextCursor cursor(doc);
    for (int pos = doc->characterCount() - 2; pos >= 0; --pos) {
        cursor.setPosition(pos);
        cursor.setPosition(pos + 1, QTextCursor::KeepAnchor);
        if (cursor.charFormat().isImageFormat() && cursor.selectedText() == QString(QChar::ObjectReplacementCharacter))
            cursor.removeSelectedText();
    }
}

// Gives a file a modification time clearly different from now (as an outside
// program writing later would), so that second-granularity clocks differ too.
inline void setFileTime(const QString& path, int secondsFromNow) {
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec += secondsFromNow;
    times[1] = times[0];
    utimes(QFile::encodeName(path).constData(), times);
}

inline QStringList entries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Every test: private folders, the manual clock, recorded alerts, a recording
// window-controller factory, and a document controller over the folders.
class NotesTest : public testing_support::IsolatedTest {
protected:
    void SetUp() override {
        platform::ensureFolder(DefaultDocumentsFolderPath());
        platform::ensureFolder(DefaultFolderDocumentsFolderPath());
    }
    void TearDown() override {
        saveThroughController_.reset(); // the controller goes next
        controller.reset();
        clock->runPending();
    }

    // Notes get their real window controllers, which save through the
    // document controller.
    void useNoteWindows() {
        noteWindows_.emplace([](KXDocument* document) -> std::unique_ptr<DocumentWindowController> {
            return KXWindowController::create<KXTextViewWindowController>(document);
        });
        saveThroughController_.emplace([this](KXDocument* document) { controller->saveThisDocument(document); });
    }

    QString docsFolder() const { return DefaultDocumentsFolderPath(); }
    QString docPath(const QString& name) const { return docsFolder() + "/" + name; }

    // Makes the controller and opens every document (completions included).
    KXDocumentController* start() {
        controller = std::make_unique<KXDocumentController>();
        controller->init();
        clock->runPending();
        return controller.get();
    }

    // The same with the application's edge document controller.
    KXEdgeDocumentController* startEdge() {
        auto edge = std::make_unique<KXEdgeDocumentController>();
        KXEdgeDocumentController* raw = edge.get();
        controller = std::move(edge);
        raw->init();
        clock->runPending();
        return raw;
    }

    KXDocument* document(const QString& name) const {
        for (KXDocument* document : controller->kxDocuments())
            if (QFileInfo(document->filePath()).fileName() == name) return document;
        return nullptr;
    }

    QStringList documentNames() const {
        QStringList names;
        for (KXDocument* document : controller->kxDocuments()) names.append(QFileInfo(document->filePath()).fileName());
        names.sort();
        return names;
    }

    // Lets the watch see a change and its 3-second batch end.
    void outsideChangeSeen() {
        ASSERT_TRUE(folderEvents->report(controller->folderWatcher(), docsFolder()));
        clock->advance(3.0);
        clock->runPending();
    }

    platform::ScopedManualScheduler clock;
    testing_support::ScopedFakeFolderEvents folderEvents;
    std::unique_ptr<KXDocumentController> controller;
    QStringList alerts;
    KXAlertResponse alertAnswer = KXAlertResponse::Default;
    platform::ScopedFake<platform::ApplicationState, note_fakes::SetApplicationState> application;
    platform::ScopedFake<AlertPresenter, note_fakes::AnsweringAlerts> recordAlerts{[this](const KXAlert& alert) {
        alerts.append(alert.messageText);
        return alertAnswer;
    }};
    platform::ScopedFake<WindowControllerFactory, note_fakes::MakingWindowControllers> recorders{
        [](KXDocument* document) { return std::make_unique<RecordingWindowController>(document); }};
    std::optional<platform::ScopedFake<WindowControllerFactory, note_fakes::MakingWindowControllers>> noteWindows_;
    std::optional<platform::ScopedFake<DocumentSaver, note_fakes::SavingDocuments>> saveThroughController_;
};

} // namespace notes_test
