/*
 * Reads, saves and closes one document, running its saves as a small state machine over
 * saveQueue_. The front entry is first decided (its target settled), then written, then popped and
 * reported, which starts the next entry or a postponed close. These steps normally come from the
 * event loop, but a flush can run them directly, so each one checks the entry's flags before
 * acting. Reading and saving meet in the stored URL, file date and unreadable mark: a read sets
 * them, and a save consults them before it replaces anything on disk.
 */
#include "platform/documents/Document.h"

#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/documents/DocumentController.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/VersionStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace platform {
namespace {

// The path by which two URLs of one item compare equal.
QString comparablePath(const QString& path) {
    // The canonical path resolves symbolic links but is empty for an item that does not exist. A
    // file not yet written therefore falls back to its cleaned absolute path: "/a/x/../b.rtf"
    // becomes "/a/b.rtf".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

DocumentController* Document::documentController() const { return controller_; }

Document::Document(QObject* parent) : QObject(parent) {}

Document::~Document() = default;

void Document::setFileURL(const QUrl& url) { fileURL_ = url; }

QString Document::displayName() const {
    if (fileURL_.isEmpty()) return QStringLiteral("Untitled");
    // Only the last extension is dropped: "notes.v2.rtf" shows as "notes.v2".
    return QFileInfo(filePath()).completeBaseName();
}

QDateTime Document::modificationDateOfItem(const QString& path) {
    const QFileInfo info(path);
    // A missing item answers an invalid date, which differs from the date of an existing one.
    if (!info.exists()) return {};
    QDateTime newest = info.lastModified();
    if (info.isDir()) {
        // A file rewritten in place inside a package leaves the package
        // folder's own date alone: the newest date inside counts as well.
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QDateTime date = it.fileInfo().lastModified();
            if (date > newest) newest = date;
        }
    }
    return newest.toUTC();
}

// The URL must be set before the read: readFromURL() stores the file date only when the path it
// reads is the document's own. URL and type stay set even if the read fails.
bool Document::initWithContentsOfURL(const QUrl& url, const QString& type, DocumentError* error) {
    setFileURL(url);
    setFileType(type);
    return readFromURL(url, type, error);
}

bool Document::readFromURL(const QUrl& url, const QString& type, DocumentError* error) {
    const QString path = url.toLocalFile();
    const QDateTime date = modificationDateOfItem(path); // before reading: a change meanwhile shows later
    const FileWrapper wrapper = FileWrapper::readFromPath(path, error);
    if (!wrapper.isValid()) return false;
    // Contents may also come from another file, for instance when reverting to a different URL.
    // Such a read leaves the date and the unreadable mark alone, since both describe the
    // document's own file.
    const bool ownFile = comparablePath(path) == comparablePath(filePath());
    const bool wasUnreadable = fileUnreadable_;
    if (ownFile) fileUnreadable_ = false; // the subclass sets it again when it cannot use the contents
    if (!readFromFileWrapper(wrapper, type, error)) {
        // A mark the subclass sets while reading therefore lasts only if it answers true; a failed
        // read puts the earlier value back.
        if (ownFile) fileUnreadable_ = wasUnreadable;
        return false;
    }
    if (ownFile) fileModificationDate_ = date;
    return true;
}

bool Document::readFromFileWrapper(const FileWrapper&, const QString& type, DocumentError* error) {
    setError(error, DocumentError::cocoa(kFileReadUnknownError,
                                         QStringLiteral("Documents of type “%1” cannot be read.").arg(type)));
    return false;
}

FileWrapper Document::fileWrapperOfType(const QString&, DocumentError*) { return {}; }

bool Document::revertToContentsOfURL(const QUrl& url, const QString& type, DocumentError* error) {
    return readFromURL(url, type, error);
}

void Document::saveToURL(const QUrl& url, const QString& type, SaveOperation operation,
                         CompletionHandler completionHandler) {
    PendingSave save;
    save.target.url = url;
    save.target.type = type;
    save.target.operation = operation;
    save.completion = std::move(completionHandler);
    // Settled when the save is asked for, by comparing with the document as it is now. If a SaveAs
    // from A to B is queued and a Save to A follows, that Save is flagged here and later goes to
    // B.
    save.followsDocument = operation == SaveOperation::Save && url == fileURL_ && type == fileType_;
    enqueue(std::move(save));
}

void Document::enqueue(PendingSave save) {
    saveQueue_.push_back(std::move(save));
    // With other saves ahead, nothing is started here: completeFront() decides and schedules this
    // one when its turn comes.
    if (saveQueue_.size() != 1) return;
    decideFront();
    scheduleWrite();
}

void Document::decideFront() {
    if (saveQueue_.empty() || saveQueue_.front().decided) return;
    // References into a std::list survive push_back, so a hook that queues another save does not
    // invalidate this one.
    PendingSave& save = saveQueue_.front();
    if (save.followsDocument) { // an earlier save may have moved the document
        save.target.url = fileURL_;
        save.target.type = fileType_;
    }
    // Set before the hook runs, so that a nested call during willSave() returns at once instead of
    // deciding the same save twice.
    save.decided = true;
    save.refusal = willSave(save.target);
    // Whatever the subclass decided: a file that could not be read is not
    // removed to make room for the written one.
    const QString replaced = save.target.replacedPath;
    if (!save.refusal && fileUnreadable_ && !replaced.isEmpty() && !filePath().isEmpty() &&
        comparablePath(replaced) == comparablePath(filePath()) && itemExistsAtPath(replaced))
        save.refusal = DocumentError::cocoa(
            kFileWriteUnknownError, QStringLiteral("“%1” could not be read, so it is not replaced.").arg(replaced));
}

DocumentError Document::willSave(SaveTarget&) { return {}; }

void Document::didSave(const SaveTarget&, const DocumentError&) {}

// A save goes in two steps from the event loop: the write, then the
// completion. Either step does nothing when it finds the queue moved on (a
// flush ran it already), so stale steps are harmless.
void Document::scheduleWrite() {
    runAfter(0, this, [this] { writeFront(); });
}

// Runs the front save up to, but not including, its completion. A refusal from decideFront() takes
// the place of the write's result: nothing is marked, written or removed, yet didSave() still
// hears the outcome.
void Document::writeFront() {
    if (saveQueue_.empty() || saveQueue_.front().written) return;
    decideFront();
    PendingSave& save = saveQueue_.front();
    const SaveTarget target = save.target;
    const QPointer<Document> alive(this);
    DocumentError result = save.refusal;
    // A write in the place of an item under another name is marked, so that
    // a crash before the old item is gone never leaves both.
    const bool replacing = !result && !target.replacedPath.isEmpty() && itemExistsAtPath(target.replacedPath) &&
                           comparablePath(target.replacedPath) != comparablePath(target.url.toLocalFile());
    // The order matters: mark, write the new item, remove the old one, then drop the mark.
    // Removing the old item before the write succeeded could lose the only copy.
    const QString mark = replacing ? markReplacement(target.url.toLocalFile(), target.replacedPath) : QString();
    if (!result) result = performSave(target);
    if (!result) removeReplacedItem(target);
    removeReplacementMark(mark);
    didSave(target, result);
    // didSave() is subclass code and may delete the document; no member may be touched after that.
    if (!alive) return;
    save.result = result;
    save.written = true;
    runAfter(0, this, [this] { completeFront(); });
}

// Answers false when there was no written save to complete or when the document was deleted on the
// way, which tells flushPendingSaves() to stop.
bool Document::completeFront() {
    if (saveQueue_.empty() || !saveQueue_.front().written) return false;
    PendingSave done = std::move(saveQueue_.front());
    // Popped before anyone is told, so a handler that asks for another save or checks isSaving()
    // no longer finds this one in the queue.
    saveQueue_.pop_front();
    const QPointer<Document> alive(this);
    emit saveFinished(done.result);
    if (!alive) return false;
    if (done.completion) done.completion(done.result);
    if (!alive) return false;
    if (!saveQueue_.empty()) {
        decideFront();
        if (!alive) return false;
        scheduleWrite();
    } else if (closeRequested_ && !closed_) finishClose();
    return true;
}

void Document::flushPendingSaves() {
    const QPointer<Document> alive(this);
    // The queue is tested anew each round, so saves added by completion handlers are run as well.
    while (alive && !saveQueue_.empty()) {
        writeFront();
        if (!completeFront()) break;
    }
}

DocumentError Document::performSave(const SaveTarget& save) {
    const QString path = save.url.toLocalFile();
    DocumentError error;
    if (!save.url.isLocalFile() || path.isEmpty())
        return DocumentError::cocoa(kFileWriteUnknownError,
                                    QStringLiteral("“%1” is not a local file.").arg(save.url.toString()));
    const bool ownFile = !filePath().isEmpty() && comparablePath(path) == comparablePath(filePath());
    const bool exists = itemExistsAtPath(path);
    if (ownFile && exists && fileUnreadable_)
        return DocumentError::cocoa(kFileWriteUnknownError,
                                    QStringLiteral("“%1” could not be read, so it is not replaced.").arg(path));
    // The contents are produced before the disk is touched, so a subclass that fails here leaves
    // the existing file as it was.
    const FileWrapper wrapper = fileWrapperOfType(save.type, &error);
    if (!wrapper.isValid()) {
        if (!error)
            error = DocumentError::cocoa(kFileWriteUnknownError,
                                         QStringLiteral("The contents of “%1” could not be produced.").arg(path));
        return error;
    }
    // Applies only to a plain Save over the document's own file with a known date. If the file was
    // read at 10:00 and the disk now says 10:05, the 10:05 contents go to the version store first;
    // if that fails, the save is given up.
    if (save.operation == SaveOperation::Save && ownFile && exists && fileModificationDate_.isValid() &&
        modificationDateOfItem(path) != fileModificationDate_) {
        // Another program changed the file since we read it: keep its version.
        DocumentError versionError;
        if (VersionStore().addVersionOfItem(path, &versionError).isEmpty()) {
            logLine(QStringLiteral("** %1 changed on disk and no version of it could be kept: %2 **")
                        .arg(path, versionError.description));
            return DocumentError::cocoa(kFileWriteUnknownError,
                                        QStringLiteral("“%1” was changed by another program and is not replaced, "
                                                       "because no version of it could be kept: %2")
                                            .arg(path, versionError.description));
        }
        logLine(QStringLiteral("** %1 changed on disk since it was read; a version of it was kept **").arg(path));
    }
    if (!(save.mustBeNew ? wrapper.writeToNewPath(path, &error, save.attributesFrom)
                         : wrapper.writeToPath(path, &error)))
        return error;
    if (save.operation != SaveOperation::SaveTo) {
        setFileURL(save.url);
        setFileType(save.type);
        // Read back after the write, so the next Save compares against our own write and does not
        // take it for another program's change.
        fileModificationDate_ = modificationDateOfItem(path);
        fileUnreadable_ = false;
    }
    return {};
}

// Called only after a successful write. When the old item has to stay, that is logged and the save
// still counts as successful, leaving both items on disk.
void Document::removeReplacedItem(const SaveTarget& save) {
    const QString replaced = save.replacedPath;
    if (replaced.isEmpty() || !itemExistsAtPath(replaced) ||
        comparablePath(replaced) == comparablePath(save.url.toLocalFile()))
        return;
    if (modificationDateOfItem(replaced) != save.replacedDate) {
        // Changed by another program since we read it: keep that too.
        DocumentError versionError;
        if (VersionStore().addVersionOfItem(replaced, &versionError).isEmpty()) {
            logLine(QStringLiteral("** %1 changed on disk; it is left in place: %2 **")
                        .arg(replaced, versionError.description));
            return;
        }
    }
    removeItemRecursively(replaced);
}

void Document::close() {
    if (closed_) return;
    if (!saveQueue_.empty()) { // let the saves already asked for finish first
        // completeFront() picks this up once the queue is empty.
        closeRequested_ = true;
        return;
    }
    finishClose();
}

void Document::finishClose() {
    // Set before the signal, so a slot that calls close() again returns at once.
    closed_ = true;
    emit documentClosed();
    // The controller schedules the deletion; a document without one is left to its owner.
    if (controller_) controller_->removeDocument(this);
}

} // namespace platform
