#pragma once
// The list of open documents and the opening of files as documents. The
// application declares its document types (a name and the file name
// extensions that select it) and a factory that makes an empty document of a
// type; the controller picks the type of a file, makes and reads the document,
// and answers the open document when the file is already open.
//
// Threading: main thread only. Open completions are called from the event loop
// through the Scheduler (never inside openDocumentWithContentsOfURL).
#include "platform/documents/Document.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

namespace platform {

struct DocumentType {
    QString name;           // "RTFDocumentType"
    QStringList extensions; // "rtf"; compared without regard to case
};

class DocumentController : public QObject {
    Q_OBJECT
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>(const QString& type)>;
    using OpenCompletion =
        std::function<void(Document* document, bool documentWasAlreadyOpen, const DocumentError& error)>;

    // A controller made while none is shared becomes the shared one; it stays
    // so until it is destroyed (the application makes its own first).
    explicit DocumentController(QObject* parent = nullptr);
    ~DocumentController() override;

    // The shared controller, or null when none exists.
    static DocumentController* sharedDocumentController();

    void setDocumentTypes(const QList<DocumentType>& types) { types_ = types; }
    QList<DocumentType> documentTypes() const { return types_; }
    void setDocumentFactory(DocumentFactory factory) { factory_ = std::move(factory); }

    // The type declared for the URL's extension; an empty string with the
    // error when no declared type takes it.
    virtual QString typeForContentsOfURL(const QUrl& url, DocumentError* error = nullptr) const;

    // A new document of the type from the factory, read from the URL.
    virtual std::unique_ptr<Document> makeDocumentWithContentsOfURL(const QUrl& url, const QString& type,
                                                                    DocumentError* error);

    // The open documents, in the order they were added.
    QList<Document*> documents() const;
    // The open document whose file is the URL's item (canonical paths
    // compared, so another spelling of the same path finds it), or null.
    virtual Document* documentForURL(const QUrl& url) const;

    // Opens the file as a document, or answers the document already open for
    // it (documentWasAlreadyOpen true). With display, a new document makes
    // and shows its windows (an open one shows them). The completion gets the
    // document, or null and the error.
    virtual void openDocumentWithContentsOfURL(const QUrl& url, bool display, OpenCompletion completion);

    // Runs every document's queued saves now (see Document::flushPendingSaves).
    // Called on QCoreApplication::aboutToQuit as well; saves queued by other
    // quit handlers after that must be flushed by whoever queues them.
    void flushPendingSaves();

    // Adds a document to the list; the controller owns it from now on.
    virtual void addDocument(Document* document);
    // Takes a document off the list; it is deleted later from the event loop.
    virtual void removeDocument(Document* document);

signals:
    void documentAdded(platform::Document* document);
    void documentRemoved(platform::Document* document);

private:
    QList<DocumentType> types_;
    DocumentFactory factory_;
    QList<QPointer<Document>> documents_;
};

} // namespace platform
