/*
 * Keeps the list of open documents and opens files into it. Opening first looks for a document
 * that already has the file; otherwise it finds the type by extension, has the factory make a
 * document, reads the contents and only then lists it. The controller owns listed documents as
 * their QObject parent, while the list holds QPointers that turn null if a document is destroyed
 * elsewhere. Outcomes reach the caller later from the event loop, and saves still queued are
 * flushed when the application quits.
 */
#include "platform/documents/DocumentController.h"

#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {

QPointer<DocumentController>& sharedController() {
    static QPointer<DocumentController> shared;
    return shared;
}

QString comparablePath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

DocumentController::DocumentController(QObject* parent) : QObject(parent) {
    // The first controller becomes the shared one. Later ones leave it alone unless it has been
    // destroyed, which empties the slot.
    if (!sharedController()) sharedController() = this;
    // A save still queued when the event loop ends would never run.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DocumentController::flushPendingSaves);
}

DocumentController::~DocumentController() {
    if (sharedController() == this) sharedController() = nullptr;
    const auto documents = documents_;
    for (const QPointer<Document>& document : documents) {
        // Child documents are deleted by the QObject destructor, after this body. Clearing their
        // back pointer now keeps them from calling into a controller that is already partly
        // destroyed.
        if (document && document->parent() == this) document->controller_ = nullptr;
    }
}

DocumentController* DocumentController::sharedDocumentController() { return sharedController(); }

QString DocumentController::typeForContentsOfURL(const QUrl& url, DocumentError* error) const {
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot does not start an extension: ".rtf" has its dot at 0 and gets none, while
    // "a.tar.gz" gives "gz". If two types claim the same extension, the first in types_ wins.
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    if (!extension.isEmpty()) {
        for (const DocumentType& type : types_) {
            for (const QString& candidate : type.extensions) {
                if (candidate.compare(extension, Qt::CaseInsensitive) == 0) return type.name;
            }
        }
    }
    setError(error,
             DocumentError::cocoa(kFileReadUnknownError,
                                  QStringLiteral("“%1” is not a kind of file this application opens.").arg(name)));
    return {};
}

std::unique_ptr<Document> DocumentController::makeDocumentWithContentsOfURL(const QUrl& url, const QString& type,
                                                                            DocumentError* error) {
    std::unique_ptr<Document> document = factory_ ? factory_(type) : nullptr;
    if (!document) {
        setError(error, DocumentError::cocoa(kFileReadUnknownError,
                                             QStringLiteral("Documents of type “%1” cannot be opened.").arg(type)));
        return nullptr;
    }
    // On a failed read the unique_ptr destroys the document, which was never listed, so no
    // half-read document stays behind.
    if (!document->initWithContentsOfURL(url, type, error)) return nullptr;
    return document;
}

QList<Document*> DocumentController::documents() const {
    QList<Document*> result;
    for (const QPointer<Document>& document : documents_) {
        if (document) result.append(document);
    }
    return result;
}

Document* DocumentController::documentForURL(const QUrl& url) const {
    if (!url.isLocalFile()) return nullptr;
    // Compared by resolved path, so opening a file through a symbolic link finds the document
    // already open on its target. Documents without a file are skipped.
    const QString wanted = comparablePath(url.toLocalFile());
    for (const QPointer<Document>& document : documents_) {
        if (document && !document->filePath().isEmpty() && comparablePath(document->filePath()) == wanted)
            return document;
    }
    return nullptr;
}

void DocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, OpenCompletion completion) {
    auto deliver = [this, completion](Document* document, bool wasOpen, const DocumentError& error) {
        const QPointer<Document> guarded(document);
        // Posted even for immediate failures, so the completion never runs inside the open call.
        // hadDocument tells the two null cases apart: a failed open passes on its own error, while
        // a document destroyed in the meantime is reported as closed.
        runAfter(0, this, [completion, guarded, wasOpen, error, hadDocument = document != nullptr] {
            if (!completion) return;
            if (hadDocument && !guarded) // closed before the completion ran
                completion(nullptr, false,
                           DocumentError::cocoa(kFileReadUnknownError, QStringLiteral("The document was closed.")));
            else completion(guarded, wasOpen, error);
        });
    };
    if (!url.isLocalFile()) {
        deliver(nullptr, false,
                DocumentError::cocoa(kFileReadUnknownError,
                                     QStringLiteral("“%1” is not a local file.").arg(url.toString())));
        return;
    }
    // An open document is not read again, so its unsaved contents stay; its windows are shown but
    // not made anew.
    if (Document* open = documentForURL(url)) {
        if (display) open->showWindows();
        deliver(open, true, {});
        return;
    }
    DocumentError error;
    const QString type = typeForContentsOfURL(url, &error);
    if (type.isEmpty()) {
        deliver(nullptr, false, error);
        return;
    }
    std::unique_ptr<Document> made = makeDocumentWithContentsOfURL(url, type, &error);
    if (!made) {
        deliver(nullptr, false, error);
        return;
    }
    Document* document = made.release();
    // Ownership passes from the unique_ptr to the controller here. Listing comes before the
    // windows are made, so that code can already reach documentController().
    addDocument(document);
    if (display) {
        document->makeWindowControllers();
        document->showWindows();
    }
    deliver(document, false, {});
}

void DocumentController::flushPendingSaves() {
    // A copy is walked because a completion handler may close a document, which removes it from
    // documents_ during the loop.
    const auto documents = documents_;
    for (const QPointer<Document>& document : documents) {
        if (document) document->flushPendingSaves();
    }
}

void DocumentController::addDocument(Document* document) {
    // Adding a listed document again does nothing, so it is neither listed nor announced twice.
    if (!document || documents_.contains(document)) return;
    document->setParent(this);
    document->controller_ = this;
    documents_.append(document);
    emit documentAdded(document);
}

void DocumentController::removeDocument(Document* document) {
    if (!document) return;
    const qsizetype index = documents_.indexOf(document);
    // An unlisted document is ignored, so a repeated removal sends no second signal and schedules
    // no second deletion.
    if (index < 0) return;
    documents_.removeAt(index);
    document->controller_ = nullptr;
    emit documentRemoved(document);
    // Deferred because the call may come from the document's own finishClose(), which is still on
    // the stack. Slots of documentRemoved can still use the document too.
    document->deleteLater();
}

} // namespace platform
