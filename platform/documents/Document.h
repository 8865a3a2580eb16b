#pragma once
// The base of every document: one file (or package) on disk, its type, and
// the reading, atomic saving and reverting of its contents. Subclasses supply
// the contents through readFromFileWrapper() and fileWrapperOfType().
//
// Threading: main thread only. Saves are serialised per document, in one
// queue: a save asked for while another one is queued or running waits for
// it. Where a save writes is decided when it reaches the front of the queue
// (at once when the queue is empty, else when the save before it has
// completed): a Save to the document's own file follows the document to the
// place an earlier save gave it, and a subclass may redirect it (willSave).
// Its contents are produced when it is written, from the event loop. A
// completion handler is never called inside saveToURL(); it runs later from
// the event loop (through the Scheduler, with the document as context), in
// the order the saves were asked.
//
// The document keeps one date of its file: fileModificationDate(), the date
// of the file whose contents it holds, as it last read or wrote it. Saving
// compares it with the disk to notice another program's change.
#include "platform/documents/DocumentError.h"
#include "platform/documents/FileWrapper.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <list>
#include <functional>

namespace platform {

class DocumentController;

enum class SaveOperation {
    Save = 0,   // to the document's own place; the document keeps its URL and type
    SaveAs = 1, // to a new place; the document takes the new URL and type
    SaveTo = 2, // a copy elsewhere; the document keeps its URL and type
};

class Document : public QObject {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(const DocumentError& error)>;

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // The file of the document (a local file URL) and its path.
    QUrl fileURL() const { return fileURL_; }
    virtual void setFileURL(const QUrl& url);
    QString filePath() const { return fileURL_.toLocalFile(); }

    // The document type name ("RTFDocumentType", ...).
    QString fileType() const { return fileType_; }
    virtual void setFileType(const QString& type) { fileType_ = type; }

    // The file name without its extension ("Untitled" before there is a file).
    QString displayName() const;

    // The file's modification date as this document last read or wrote it
    // (a successful read or write moves it, nothing else). A Save that finds
    // another date on disk keeps a version of that file before replacing it.
    QDateTime fileModificationDate() const { return fileModificationDate_; }
    void setFileModificationDate(const QDateTime& date) { fileModificationDate_ = date; }

    // Sets URL and type, then reads the contents (readFromURL). Used to open.
    bool initWithContentsOfURL(const QUrl& url, const QString& type, DocumentError* error = nullptr);

    // Reads the item at url into a FileWrapper and hands it to
    // readFromFileWrapper(). A failure to read the item fails the read.
    virtual bool readFromURL(const QUrl& url, const QString& type, DocumentError* error);

    // The subclass reads its contents from the wrapper.
    virtual bool readFromFileWrapper(const FileWrapper& wrapper, const QString& type, DocumentError* error);
    // The subclass produces its contents; an invalid wrapper with no error
    // means "nothing to write" and the save fails with kFileWriteUnknownError.
    virtual FileWrapper fileWrapperOfType(const QString& type, DocumentError* error);

    // Queues a save of the contents of `type` to url. The write is atomic (the
    // old file stays whole if it fails) and keeps the replaced file's user
    // extended attributes. Save and SaveAs then take url and type as the
    // document's own and store the new modification date. The completion
    // receives the error, or a null error on success. A file this document
    // could not read (see setFileUnreadable) is never replaced, neither
    // written over nor removed as the item a save takes the place of
    // (SaveTarget::replacedPath). A Save to the
    // document's own URL and type writes, when its turn comes, to the
    // document's URL and type as they are then.
    virtual void saveToURL(const QUrl& url, const QString& type, SaveOperation operation,
                           CompletionHandler completionHandler);
    // Reads the file again; answers false (document unchanged) when the file
    // cannot be read. Subclasses refresh their views after calling the base.
    virtual bool revertToContentsOfURL(const QUrl& url, const QString& type, DocumentError* error);

    // Makes and shows the document's windows; empty in the base.
    virtual void makeWindowControllers() {}
    virtual void showWindows() {}

    // Closes the document: it leaves its controller's list (which deletes it
    // later from the event loop). Saves already queued run first. Closing
    // does not save; a subclass that wants to save does so before.
    virtual void close();
    bool isClosed() const { return closed_; }
    bool isSaving() const { return !saveQueue_.empty(); }

    // Runs every queued save now, completions included, instead of from the
    // event loop: for quitting, when the event loop will not run again.
    void flushPendingSaves();

    // Marks the file at the document's URL as one whose contents could not be
    // read (a subclass calls this when it could not make sense of them). While
    // set, no save replaces an existing item at the document's own URL; a
    // successful read clears it.
    void setFileUnreadable(bool unreadable) { fileUnreadable_ = unreadable; }
    bool isFileUnreadable() const { return fileUnreadable_; }

    // The controller that lists this document, if any.
    DocumentController* documentController() const;

    // Wall clock of the files' modification dates, read from disk. For a
    // package, the newest date of the folder and everything inside it.
    static QDateTime modificationDateOfItem(const QString& path);

protected:
    // A save as its turn comes: where and how it writes.
    struct SaveTarget {
        QUrl url;
        QString type;
        SaveOperation operation = SaveOperation::Save;
        bool mustBeNew = false; // create the item; never replace one
        QString attributesFrom; // the item whose attributes a new item takes
        // An item that the written one takes the place of under another name:
        // removed once the write succeeded. When its date on disk is no longer
        // replacedDate (another program changed it), a version of it is kept
        // first, and it stays where it is if none can be kept.
        QString replacedPath;
        QDateTime replacedDate;
    };
    // Called when a save reaches the front of the queue, before it is
    // written; the subclass may change the target. An error refuses the
    // save: nothing is written and the completion receives the error.
    // Base: nothing.
    virtual DocumentError willSave(SaveTarget& target);
    // Called once the save has run (or was refused), before its completion
    // handler, with its outcome. Base: nothing.
    virtual void didSave(const SaveTarget& target, const DocumentError& error);

signals:
    // After each save, with its outcome (before its completion handler runs).
    void saveFinished(const platform::DocumentError& error);
    void documentClosed();

private:
    friend class DocumentController;
    struct PendingSave {
        SaveTarget target; // as asked; where it writes once decided
        CompletionHandler completion;
        bool followsDocument = false; // a Save to the document's own file, wherever it is then
        bool decided = false;         // target and refusal are set
        DocumentError refusal = {};
        bool written = false; // the write has run; its completion is due
        DocumentError result = {};
    };
    void decideFront();
    void enqueue(PendingSave save);
    void scheduleWrite();
    void writeFront();    // runs the first save's write, if not yet run
    bool completeFront(); // calls the first save's completion, if written
    DocumentError performSave(const SaveTarget& save);
    void removeReplacedItem(const SaveTarget& save);
    void finishClose();

    QUrl fileURL_;
    QString fileType_;
    QDateTime fileModificationDate_;
    // Front: the save running or due next. A list: an empty one takes no
    // memory (a deque sets a block aside for each of the many documents).
    std::list<PendingSave> saveQueue_;
    bool closeRequested_ = false;
    bool closed_ = false;
    bool fileUnreadable_ = false;
    QPointer<DocumentController> controller_;
};

} // namespace platform
