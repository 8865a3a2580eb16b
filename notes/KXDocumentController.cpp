/*
 * Keeps the open notes in step with two folders on disk: it opens what they hold, creates, saves
 * and versions notes, moves the documents folder, and reacts when other programs change files.
 * Startup settles the folder paths, opens what is there and starts the watch. After that, folder
 * events and finished saves lead to one rescan, which compares names and dates and then follows
 * renames, reverts, closes or opens. Saves, rescans and document removal share a path index, a set
 * of notes whose failure was already shown, and one versioning timer. Work that must not run
 * inside the current call is queued with a zero delay.
 */
#include "notes/KXDocumentController.h"

#include "docked/KXWindowController.h"

#include "settings/Settings.h"
#include "windowstate/Bookmark.h"
#include "framework/KXPath.h"
#include "platform/ApplicationState.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/VersionStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

#include <cerrno>
#include <dirent.h>

using platform::DocumentError;
using platform::logLine;

QString DefaultDocumentsFolderPath() { return platform::defaultDocumentsFolder(); }
QString DefaultFolderDocumentsFolderPath() { return platform::folderRecordsFolder(); }
QString CustomThemesFolderPath() { return platform::customThemesFolder(); }

namespace {

// Shows alerts in Qt message boxes when a QApplication exists and writes them to the log when
// there is none, so the controller also works in a process without widgets.
class MessageBoxAlerts : public AlertPresenter {
public:
    KXAlertResponse runAlert(const KXAlert& alert) override {
        // A QMessageBox needs a QApplication. Without one nobody can answer, and Alternate is the
        // answer that changes nothing: the import question, for instance, then counts as cancelled
        // and the file stays where it is.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            logLine(QStringLiteral("** %1: %2 **").arg(alert.messageText, alert.informativeText));
            return KXAlertResponse::Alternate;
        }
        QMessageBox box;
        box.setText(alert.messageText);
        box.setInformativeText(alert.informativeText);
        QPushButton* defaultButton = box.addButton(alert.defaultButton, QMessageBox::AcceptRole);
        if (!alert.alternateButton.isEmpty()) box.addButton(alert.alternateButton, QMessageBox::RejectRole);
        box.setDefaultButton(defaultButton);
        box.exec();
        return box.clickedButton() == defaultButton ? KXAlertResponse::Default : KXAlertResponse::Alternate;
    }
    // Returns at once, unlike runAlert(): the box is not modal and deletes itself when closed, so
    // no pointer to it is kept. The text is logged first, so it is on record even where no box can
    // be shown.
    void showNotice(const KXAlert& alert) override {
        logLine(QStringLiteral("** %1: %2 **").arg(alert.messageText, alert.informativeText));
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        auto* box = new QMessageBox;
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setText(alert.messageText);
        box->setInformativeText(alert.informativeText);
        box->addButton(alert.defaultButton, QMessageBox::AcceptRole);
        box->setModal(false);
        box->show();
    }
};

// Built on first use and kept until the process ends, so the reference handed out stays valid for
// the service lookup.
MessageBoxAlerts& messageBoxAlerts() {
    static MessageBoxAlerts alerts;
    return alerts;
}

// Thin wrapper over readdir() behind a replaceable interface. An implementation has to report a
// failure as readdir() does, with a null entry and a nonzero errno, because listFolder() tells an
// error from the end of the folder by that alone.
class SystemFolderEntries : public FolderEntryReader {
public:
    struct dirent* readEntry(DIR* folder) override {
        return ::readdir(folder);
    }
};

SystemFolderEntries& systemFolderEntries() {
    static SystemFolderEntries entries;
    return entries;
}

// Adds a slash only where one is missing: "/a" and "/a/" joined with "b" both give "/a/b", and the
// root "/" gives "/b".
QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QUIVER_DEFINE_SERVICE(AlertPresenter, messageBoxAlerts())
QUIVER_DEFINE_SERVICE(FolderEntryReader, systemFolderEntries())

// ---------------------------------------------------------------- hooks

KXAlertResponse KXDocumentController::runAlert(const KXAlert& alert) {
    return AlertPresenter::instance().runAlert(alert);
}

bool KXDocumentController::isApplicationActive() { return platform::ApplicationState::instance().isActive(); }

void KXDocumentController::showError(const DocumentError& error) {
    if (quitting_) { // nobody is asked while quitting
        logLine(QStringLiteral("** %1 **").arg(error.description));
        return;
    }
    runAlert({error.description, platform::localizedString(QStringLiteral("OK")), {}, {}});
}

// ---------------------------------------------------------------- creation

KXDocumentController::KXDocumentController(QObject* parent) : platform::DocumentController(parent) {
    // The extensions here and in supportedExtensions() must agree: a type added only here would be
    // skipped by the folder listings, and one added only there would be listed with no type to
    // open it as.
    setDocumentTypes({{kRTFDocumentType, {QStringLiteral("rtf")}},
                      {kRTFDDocumentType, {QStringLiteral("rtfd")}},
                      {kFolderDocumentType, {QStringLiteral("kxqvr")}}});
    setDocumentFactory([](const QString&) { return std::make_unique<KXDocument>(); });
    // Each document enters the path index when it is added and again whenever its URL changes, so
    // documentForPath() also finds a note after a rename. The cast leaves documents of other
    // classes out of the index.
    connect(this, &platform::DocumentController::documentAdded, this, [this](platform::Document* document) {
        auto* kx = qobject_cast<KXDocument*>(document);
        if (!kx) return;
        indexDocument(kx);
        connect(kx, &KXDocument::fileURLChanged, this, [this, kx] { indexDocument(kx); });
        // The other half of the wait in fileModifiedAtPath(): a rescan put off because a note was
        // being saved is taken up here. It is queued rather than called, since the document stores
        // its new date after this signal.
        connect(kx, &platform::Document::saveFinished, this, [this] {
            // After the save's completion has stored the new date.
            if (rescanAfterSaves_)
                platform::runAfter(0, this, [this] {
                    // Checked a second time because several saves can finish before the first
                    // queued call runs. That call clears the flag when no save is left, and the
                    // others then do nothing.
                    if (rescanAfterSaves_) fileModifiedAtPath(documentsFolderPath_);
                });
        });
    });
    connect(this, &platform::DocumentController::documentRemoved, this, [this](platform::Document* document) {
        auto* kx = qobject_cast<KXDocument*>(document);
        saveFailureShown_.remove(kx);
        const QString path = pathOfDocument_.take(kx);
        // The entry is removed only while it still points to this document. Another document may
        // have been indexed under the same path since, and its entry has to stay.
        if (documentsByPath_.value(path) == kx) documentsByPath_.remove(path);
        if (kx) disconnect(kx, nullptr, this, nullptr);
    });
}

namespace {
// Gives two spellings of one file the same key, with links resolved. A canonical path exists only
// for an existing item, so a missing one falls back to its cleaned absolute path: "/n/x/../a.rtf"
// becomes "/n/a.rtf".
QString comparablePath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}
} // namespace

void KXDocumentController::indexDocument(KXDocument* document) {
    // The old key comes from the stored map and is not worked out again: once the file has been
    // renamed or removed, comparablePath() could give a different string and the stale entry would
    // stay behind.
    const QString old = pathOfDocument_.take(document);
    if (documentsByPath_.value(old) == document) documentsByPath_.remove(old);
    if (document->filePath().isEmpty()) return;
    const QString path = comparablePath(document->filePath());
    pathOfDocument_.insert(document, path);
    // The latest document indexed under a path wins. An earlier holder keeps its own entry in
    // pathOfDocument_, which is why removals compare the pointer before they delete.
    documentsByPath_.insert(path, document);
}

// Looks up the index and not the disk. A document that is closed but still indexed counts as not
// open, so callers never get one back.
KXDocument* KXDocumentController::documentForPath(const QString& path) const {
    KXDocument* document = documentsByPath_.value(comparablePath(path));
    return document && !document->isClosed() ? document : nullptr;
}

// The timer and the watcher both call back into this object, so they are stopped before its
// members are torn down.
KXDocumentController::~KXDocumentController() {
    versioningTimer_.stop();
    stream_.reset();
}

// The order matters: both folder paths must be known before interrupted writes are settled, and
// those must be settled before openDocuments() lists the folders, or leftovers could be read as
// notes. The notice of recovered notes comes last, when the notes are already open.
bool KXDocumentController::init() {
    const QString defaultFolder = DefaultDocumentsFolderPath();
    if (!QFileInfo::exists(defaultFolder)) QDir().mkpath(defaultFolder);

    QString folder;
    if (const auto resolved = Bookmark::resolve(
            settings::store().dataForKey(Settings::KXDocumentControllerDocumentsFolderPath));
        resolved && !resolved->path.isEmpty()) {
        const QFileInfo info(resolved->path);
        // A chosen folder that is gone is created again. If that fails, or if the path now names
        // something other than a folder, this run uses the default folder. The stored setting is
        // not rewritten here, so the next start tries the chosen folder again.
        if (!platform::itemExistsAtPath(resolved->path)) {
            folder = QDir().mkpath(resolved->path) ? resolved->path : defaultFolder;
        } else {
            folder = info.isDir() ? resolved->path : defaultFolder;
        }
    } else {
        folder = defaultFolder;
    }
    // Stored in cleaned form, because later checks compare it as plain text with QDir::cleanPath()
    // of another path: "/notes/" and "/notes" must come out equal.
    documentsFolderPath_ = QDir::cleanPath(folder);

    qvrFolderPath_ = DefaultFolderDocumentsFolderPath();
    if (!QFileInfo::exists(qvrFolderPath_)) QDir().mkpath(qvrFolderPath_);

    setHeaderSize(double(settings::integerValue(QLatin1String(Settings::HeaderWindowSize))));

    // A save cut short by a crash leaves hidden temporary items; settle them
    // before anything is read (no save of ours is under way yet).
    for (const QString& settledFolder : {documentsFolderPath_, qvrFolderPath_})
        platform::settleInterruptedWrites(settledFolder);

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        wasActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            const bool active = state == Qt::ApplicationActive;
            // Only the step from active to not active counts. A change between two inactive
            // states, such as inactive to hidden, finds wasActive_ already false and collapses
            // nothing a second time.
            if (wasActive_ && !active) applicationWillResignActive();
            wasActive_ = active;
        });
    }
    openDocuments();
    announceRecoveredNotes();
    return true;
}

QStringList KXDocumentController::supportedExtensions() {
    return {QStringLiteral("rtf"), QStringLiteral("rtfd"), QStringLiteral("kxqvr")};
}

// The name is lowercased first, so "Note.RTF" is accepted like "note.rtf".
bool KXDocumentController::hasSupportedExtension(const QString& name) {
    const QString lower = name.toLower();
    for (const QString& extension : supportedExtensions())
        if (lower.endsWith(extension)) return true;
    return false;
}

// Fills names with the direct entries of the folder, hidden ones included, in whatever order the
// system gives them. On false the list must not be used, and errno tells the reason.
bool KXDocumentController::listFolder(const QString& folder, QStringList* names) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return false;
    names->clear();
    FolderEntryReader& reader = FolderEntryReader::instance();
    // readdir() returns null both at the end and on an error, and only a changed errno tells them
    // apart. It therefore has to be zero before each read.
    errno = 0;
    while (const dirent* entry = reader.readEntry(dir)) {
        const char* name = entry->d_name;
        // Skips just "." and "..". A name such as ".hidden" fails the test at its second
        // character, and "..a" at its third, so both are listed.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            errno = 0;
            continue;
        }
        names->append(QFile::decodeName(name));
        // Decoding and appending the name may allocate and leave errno set, which after the last
        // entry would look like a failed read.
        errno = 0;
    }
    // A listing cut short is no listing: the notes it missed are not gone.
    const int listError = errno;
    ::closedir(dir);
    if (listError != 0) {
        names->clear();
        // closedir() may change errno, so the reason of the failed read is put back for the
        // caller: the folder move builds its error message from it.
        errno = listError;
        return false;
    }
    return true;
}

// Returns a list of its own, so callers can close documents while they loop over it. Closed
// documents are left out, and closeAllDocuments() relies on that for its result.
QList<KXDocument*> KXDocumentController::kxDocuments() const {
    QList<KXDocument*> result;
    for (platform::Document* document : documents())
        if (auto* kx = qobject_cast<KXDocument*>(document); kx && !kx->isClosed()) result.append(kx);
    return result;
}

// ---------------------------------------------------------------- opening

void KXDocumentController::openDocuments() {
    // The paths of both folders are gathered before the first document opens. A folder that cannot
    // be listed is passed over, and the other one still opens.
    QStringList paths;
    for (const QString& folder : {documentsFolderPath_, qvrFolderPath_}) {
        QStringList names;
        if (!listFolder(folder, &names)) continue;
        for (const QString& name : names)
            if (hasSupportedExtension(name)) paths.append(joinPath(folder, name));
    }
    // Every tab is set up with the screen updates held back, and the windows
    // are shown and stacked once, together, at the end: the tabs as their
    // pictures first, their full windows following from the event loop.
    platform::Window::setShowsPicturesFirst(true);
    {
        // Updates resume where this scope ends, before the pictures-first setting is switched off,
        // so the windows come up together while that setting still holds.
        platform::ScopedScreenUpdatesDisabled suspended;
        for (const QString& path : paths) {
            // Read before the open on purpose. If the file changes while it is being opened, the
            // stored date is the older one and the next rescan sees the difference; a date read
            // afterwards would hide that change.
            const QDateTime date = platform::Document::modificationDateOfItem(path);
            openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                          [date](platform::Document* document, bool, const DocumentError&) {
                                              if (auto* kx = qobject_cast<KXDocument*>(document))
                                                  kx->setModificationDate(date);
                                          });
        }
    }
    platform::Window::setShowsPicturesFirst(false);
    // Notes without a window state of their own (files made elsewhere) would
    // all dock on the default place: each takes the nearest free one.
    QList<QPointer<KXDocument>> unplaced;
    for (KXDocument* document : kxDocuments())
        if (KXDocument::isNoteType(document->fileType()) && !document->hasStoredWindowState())
            unplaced.append(document);
    // Queued, so it runs after this method has returned. The weak pointers let placeArrivals()
    // skip a note that is gone by then.
    if (!unplaced.isEmpty()) platform::runAfter(0, this, [this, unplaced] { placeArrivals(unplaced, false); });
    // Started anew with each opening round, because the documents folder may have changed since
    // the last one.
    updateEventStream();
}

// Answers from the path index, so a URL that is not a local file never matches an open document.
platform::Document* KXDocumentController::documentForURL(const QUrl& url) const {
    return url.isLocalFile() ? documentForPath(url.toLocalFile()) : nullptr;
}

// A file inside either folder is opened where it is. One from elsewhere is first moved into the
// documents folder, after asking, and opened from its new place. A refusal, an unknown type or a
// failed move ends in the completion with a null document.
void KXDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, OpenCompletion completion) {
    const QString path = url.toLocalFile();
    if (url.isLocalFile() &&
        (platform::isInsideFolder(path, documentsFolderPath_) || platform::isInsideFolder(path, qvrFolderPath_))) {
        platform::DocumentController::openDocumentWithContentsOfURL(url, display, std::move(completion));
        return;
    }
    // Delivers from the event loop, so the caller does not get its completion in the middle of
    // this call. The lambda keeps a copy of the completion, since the final open below moves the
    // original away.
    auto deliver = [this, completion](const DocumentError& error) {
        platform::runAfter(0, this, [completion, error] {
            if (completion) completion(nullptr, false, error);
        });
    };
    // A file that is no note at all is not moved in just to fail opening.
    DocumentError typeError;
    if (!url.isLocalFile() || typeForContentsOfURL(url, &typeError).isEmpty()) {
        // For a URL that is not local the type check is not run and typeError stays empty, so the
        // general error is used. For a local file of unknown type the error from the check is
        // passed on.
        deliver(typeError ? typeError
                          : DocumentError::cocoa(platform::kFileReadUnknownError,
                                                 QStringLiteral("“%1” is not a local file.").arg(url.toString())));
        return;
    }
    const KXAlert alert{platform::localizedString(QStringLiteral("Import")),
                        platform::localizedString(QStringLiteral("Move File")),
                        platform::localizedString(QStringLiteral("Cancel")),
                        platform::localizedString(QStringLiteral("Move File Message"))};
    // Cancelling is not a failure: the completion gets no document and an empty error.
    if (runAlert(alert) != KXAlertResponse::Default) {
        deliver({});
        return;
    }
    DocumentError moveError;
    const QString moved = platform::moveItemIntoFolder(path, documentsFolderPath_, &moveError);
    if (moved.isEmpty()) {
        deliver(moveError);
        return;
    }
    platform::DocumentController::openDocumentWithContentsOfURL(QUrl::fromLocalFile(moved), display,
                                                                std::move(completion));
}

// A new note starts as a file, not as an unsaved document. An empty RTF carrying the default model
// as JSON in its document comment is written first and then opened by the usual route, so the
// document has a path from the start.
void KXDocumentController::newDocument(QObject*) {
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(kRTFDocumentType);
    platform::rtf::RtfDocumentInfo info;
    info.documentComment = QString::fromUtf8(model->jsonData());
    info.hasDocumentComment = true;
    const QTextDocument empty;
    const QByteArray rtf = platform::rtf::writeRtf(empty, info);
    // Created with "fail if it exists": a file that appears meanwhile is never replaced.
    DocumentError error;
    const QString path = platform::createNewItemInFolder(documentsFolderPath_, QStringLiteral("Untitled.rtf"),
                                                         platform::FileWrapper::regularFile(rtf), &error);
    if (path.isEmpty()) {
        logLine(QStringLiteral("** New note: %1 **").arg(error.description));
        return;
    }
    const QDateTime date = platform::Document::modificationDateOfItem(path);
    openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                  [date](platform::Document* document, bool, const DocumentError&) {
                                      if (auto* kx = qobject_cast<KXDocument*>(document)) {
                                          // Creating the file can itself trigger the folder watch.
                                          // With the file's date stored in the document, that
                                          // rescan finds equal dates and leaves the note alone.
                                          kx->setModificationDate(date);
                                          kx->expand(nullptr);
                                      }
                                  });
}

// ---------------------------------------------------------------- saving

void KXDocumentController::saveThisDocument(KXDocument* document) { saveDocument(document, true); }

// An autosave writes the file but neither starts nor stops the versioning timer, so a version
// already due stays due.
void KXDocumentController::autosaveThisDocument(KXDocument* document) { saveDocument(document, false); }

// Both kinds of save end here. A closed document or one on its way to the trash is not written,
// because the save would put its file back.
void KXDocumentController::saveDocument(KXDocument* document, bool keepVersion) {
    if (!document || document->isClosed() || document->isBeingTrashed()) return;
    // Must come before the save takes the URL. If another program has just renamed the file, a
    // save to the old path would create a second file beside the renamed one.
    followPendingRename(document);
    if (keepVersion) {
        // Saves in quick succession push the version back, so it is taken once, a full delay after
        // the last of them. One timer serves all notes, and the flag on each document tells which
        // are due.
        versioningTimer_.stop();
        document->setShouldAddVersion(false);
    }
    // The model is marked clean by the document when the contents are taken
    // and dirty again when the write fails.
    const QPointer<KXDocument> guarded(document);
    // The completion may run after the document is gone, so it holds a weak pointer and does
    // nothing when that is empty.
    document->saveToURL(document->fileURL(), document->fileType(), platform::SaveOperation::Save,
                        [this, guarded, keepVersion](const DocumentError& error) {
                            if (!guarded) return;
                            if (error) {
                                logLine(QStringLiteral("** saveThisDocument error %1").arg(error.description));
                                // Without this set a folder that cannot be written to would bring
                                // up an alert on every save. Each failure is logged, but one alert
                                // is shown per note until a save succeeds or the document is
                                // removed. The rescan uses the same set for notes whose file is
                                // gone.
                                if (!saveFailureShown_.contains(guarded)) {
                                    saveFailureShown_.insert(guarded);
                                    showError(error);
                                }
                                return;
                            }
                            saveFailureShown_.remove(guarded);
                            if (!keepVersion) return;
                            // The document stored the date its write left as
                            // the one the watch compares with.
                            guarded->setShouldAddVersion(true);
                            // Counted from the finished write and not from the request, so the
                            // file that gets copied as a version is complete.
                            versioningTimer_.startOnce(kVersioningDelay, this, [this] { versioning(); });
                        });
}

// ---------------------------------------------------------------- quitting

QString KXDocumentController::recoveryRecordPath() {
    return platform::recoveryFolder() + QStringLiteral("/.recovered-at-quit");
}

// Last resort for notes that still hold unsaved text at quit. Each is copied beside its own file
// or, if that fails, into the recovery folder. Only copies of the second kind go into the record
// shown at the next start, as they lie where the user would not look.
void KXDocumentController::keepUnsavedTextAtQuit() {
    QByteArray record;
    for (KXDocument* document : kxDocuments()) {
        if (!KXDocument::isNoteType(document->fileType()) || !document->hasUnsavedTextEdits()) continue;
        const QString path = document->filePath();
        DocumentError besideError;
        QString copy = document->writeCopyBesideFile(&besideError);
        if (!copy.isEmpty()) {
            logLine(QStringLiteral("** %1 could not be saved at quit; its text is in %2 **").arg(path, copy));
            continue;
        }
        // The note's own folder takes nothing: the recovery folder does.
        const QString folder = platform::recoveryFolder();
        DocumentError recoveryError;
        if (platform::ensureFolder(folder)) copy = document->writeCopyInFolder(folder, &recoveryError);
        else
            recoveryError = DocumentError::cocoa(platform::kFileWriteUnknownError,
                                                 QStringLiteral("“%1” could not be created.").arg(folder));
        if (copy.isEmpty()) {
            logLine(QStringLiteral("** %1 could not be saved at quit, nor kept beside it (%2) nor in the recovery "
                                   "folder (%3) **")
                        .arg(path, besideError.description, recoveryError.description));
            continue;
        }
        logLine(QStringLiteral("** %1 could not be saved at quit (%2); its text is in %3 **")
                    .arg(path, besideError.description, copy));
        // One line per note: the note's file name, a tab, the copy's file name and a line break.
        // announceRecoveredNotes() splits on exactly these characters, so the two must change
        // together.
        record += (QFileInfo(path).fileName() + QLatin1Char('\t') + QFileInfo(copy).fileName()).toUtf8() + '\n';
    }
    if (record.isEmpty()) return;
    // Added to what earlier quits recorded and no start has told yet.
    QFile earlier(recoveryRecordPath());
    // The whole record is written again with the older lines first. If there is no earlier record
    // the open fails and the new lines stand alone.
    if (earlier.open(QIODevice::ReadOnly)) record.prepend(earlier.readAll());
    DocumentError error;
    if (!platform::FileWrapper::regularFile(record).writeToPath(recoveryRecordPath(), &error))
        logLine(QStringLiteral("** The notice of the recovered notes cannot be kept: %1 **").arg(error.description));
}

void KXDocumentController::announceRecoveredNotes() {
    QFile recordFile(recoveryRecordPath());
    if (!recordFile.open(QIODevice::ReadOnly)) return;
    const QString record = QString::fromUtf8(recordFile.readAll());
    recordFile.close();
    QStringList lines;
    for (const QString& line : record.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList names = line.split(QLatin1Char('\t'));
        // A line without exactly two fields is skipped and the others are still shown.
        if (names.size() != 2) continue;
        lines << QStringLiteral("“%1” → “%2”").arg(names.at(0), names.at(1));
    }
    // Told once: the record goes whether or not it held anything readable.
    if (!recordFile.remove())
        logLine(QStringLiteral("** %1 cannot be removed: %2 **").arg(recoveryRecordPath(), recordFile.errorString()));
    if (lines.isEmpty()) return;
    // The localized text marks the place of the folder path with "%@", which QString::arg() would
    // not fill in, so it is replaced by hand.
    const QString message = platform::localizedString(QStringLiteral("Recovered Notes Message"))
                                .replace(QStringLiteral("%@"), platform::recoveryFolder());
    // Uses showNotice() and not runAlert(), because this runs within init(), which should not wait
    // for an answer.
    AlertPresenter::instance().showNotice({platform::localizedString(QStringLiteral("Recovered Notes")),
                                           platform::localizedString(QStringLiteral("OK")),
                                           {},
                                           message + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))});
}

// Returns null when there is no document or when its window controller is of another class.
QMenu* KXDocumentController::contextualMenuForDocument(KXDocument* document) {
    auto* controller = document ? dynamic_cast<KXWindowController*>(document->windowController()) : nullptr;
    return controller ? controller->contextualMenu() : nullptr;
}

// Versions are taken only while the application is not active. If it is active when the timer
// fires, the wait starts over with all flags kept, so notes that are due stay due.
void KXDocumentController::versioning() {
    if (isApplicationActive()) {
        versioningTimer_.startOnce(kVersioningDelay, this, [this] { versioning(); });
        return;
    }
    for (KXDocument* document : kxDocuments()) {
        if (!document->shouldAddVersion()) continue;
        // Cleared before the attempt, so a version that fails is logged once and tried again only
        // after another save asks for it.
        document->setShouldAddVersion(false);
        addVersionThisDocument(document);
    }
}

void KXDocumentController::addVersionThisDocument(KXDocument* document) {
    if (!document) return;
    // Every moved, flicked or resized tab saves its note: a save that changed
    // only the window state adds no version, so it pushes no older text out
    // of the versions kept.
    // The note's side of that comparison is what it last wrote, and the
    // newest version's is read once: the note is read only to be copied.
    const platform::VersionStore store;
    const QList<platform::FileVersion> kept = store.versionsOfItem(document->filePath());
    // The last entry of the list is taken as the newest version. With no versions yet there is
    // nothing to compare, and the first one is always attempted.
    if (!kept.isEmpty() && document->newestVersionHoldsThisNote(kept.last())) return;
    DocumentError error;
    platform::FileWrapper copied;
    const QString version = store.addVersionOfItem(document->filePath(), &error, &copied);
    if (version.isEmpty())
        logLine(QStringLiteral("** No version of %1: %2 **").arg(document->filePath(), error.description));
    else document->versionAdded(version, copied);
}

// ---------------------------------------------------------------- documents folder

bool KXDocumentController::closeAllDocuments() {
    // True only if every document could be closed. The loop runs over a copy of the list because
    // closing changes the original, and the result comes from asking again after the pending saves
    // have run.
    const QList<KXDocument*> open = kxDocuments();
    for (KXDocument* document : open) document->close();
    // The closing saves run now: the files are about to move.
    flushPendingSaves();
    // A document whose text could be written neither to its file nor beside
    // it stays open, holding that text.
    return kxDocuments().isEmpty();
}

void KXDocumentController::moveDocumentsFolderPathTo(const QString& path) {
    // A null path asks for the default folder and is resolved further down, so it passes this
    // check. Choosing the present folder does nothing.
    if (!path.isNull() && QDir::cleanPath(path) == documentsFolderPath_) return;
    moveDocumentsFolderPathToMoveDocuments(path, false);
}

// Closes all notes, moves the files if asked, makes the bookmark, and only then switches to the
// new folder and reopens. Until that switch documentsFolderPath_ still names the old folder, so
// any failure can move the files back and reopen the notes there.
void KXDocumentController::moveDocumentsFolderPathToMoveDocuments(const QString& path, bool moveDocuments) {
    if (!path.isNull() && QDir::cleanPath(path) == documentsFolderPath_) return;
    if (!closeAllDocuments()) {
        // Moving its file away now would part the unsaved text from it.
        const QStringList names = [this] {
            QStringList list;
            for (KXDocument* document : kxDocuments()) list.append(QFileInfo(document->filePath()).fileName());
            return list;
        }();
        showError(DocumentError::cocoa(platform::kFileWriteUnknownError,
                                       QStringLiteral("The documents folder was not changed, because %1 could not be "
                                                      "saved.")
                                           .arg(names.join(QStringLiteral(", ")))));
        // Notes that did close have to come back, since the folder stays the same.
        openDocuments();
        return;
    }
    const QString newPath = QDir::cleanPath(path.isNull() ? DefaultDocumentsFolderPath() : path);
    const QString oldPath = documentsFolderPath_;

    QList<QPair<QString, QString>> moved; // from, to
    // Moves files back in the reverse of the order they went. One that cannot be moved back is
    // logged and the rest still go. When no file was moved it only shows the error and reopens the
    // old folder.
    auto undo = [&](const DocumentError& error) {
        showError(error);
        for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
            DocumentError backError;
            // The old name may have been taken in the meantime, so the file goes back under a free
            // one instead of replacing what is there.
            const QString back = platform::freePathFor(it->first);
            if (!platform::moveItemToPath(it->second, back, &backError))
                logLine(QStringLiteral("** %1 could not be moved back: %2 **").arg(it->second, backError.description));
        }
        openDocuments();
    };

    if (!platform::itemExistsAtPath(newPath)) QDir().mkpath(newPath);
    // Everything the listing returns is moved, not only notes, so other files and hidden items go
    // along.
    if (moveDocuments && QDir::cleanPath(newPath) != QDir::cleanPath(oldPath)) {
        QStringList names;
        if (!listFolder(oldPath, &names)) {
            // errno still holds the reason here, because listFolder() restores it after closing
            // the folder.
            undo(DocumentError::posix(errno, QStringLiteral("listing “%1”").arg(oldPath)));
            return;
        }
        for (const QString& name : names) {
            const QString from = joinPath(oldPath, name);
            // The new folder may already hold an item of this name. The path really used is what
            // goes into moved, so undo looks for the file where it is.
            const QString to = platform::freePathFor(joinPath(newPath, name));
            DocumentError error;
            if (!platform::moveItemToPath(from, to, &error)) {
                undo(error);
                return;
            }
            moved.append({from, to});
        }
    }
    QString bookmarkError;
    // Made last, when the folder is sure to have been created if it could be. Without a bookmark
    // the next start could not find the folder again, so an empty one undoes the move.
    const QByteArray bookmark = Bookmark::create(newPath, &bookmarkError);
    if (bookmark.isEmpty()) {
        undo(DocumentError::cocoa(platform::kFileWriteUnknownError,
                                  QStringLiteral("The folder “%1” cannot be used: %2").arg(newPath, bookmarkError)));
        return;
    }
    documentsFolderPath_ = newPath;
    // Stored right away: the files may already lie in the new folder, and init() finds that folder
    // only through this setting.
    settings::store().setObject(bookmark, Settings::KXDocumentControllerDocumentsFolderPath);
    settings::store().synchronize();
    openDocuments();
}

// ---------------------------------------------------------------- commands

void KXDocumentController::findNotes(const QString& string) {
    for (KXDocument* document : kxDocuments())
        if (KXDocument::isNoteType(document->fileType())) document->findNotes(string);
}

// Works as a switch. With three notes of which two are expanded, the first call expands the third
// and the next call collapses all three. A document without a model counts as not expanded.
// Detached notes are not expanded by this command.
void KXDocumentController::expandAll(QObject*) {
    const QList<KXDocument*> all = kxDocuments();
    bool allExpanded = true;
    for (KXDocument* document : all)
        if (!document->model() || !document->model()->isExpanded()) allExpanded = false;
    for (KXDocument* document : all) {
        if (allExpanded) {
            document->collapse(nullptr);
        } else if (document->model() && !document->model()->isExpanded() && !document->model()->isDetached()) {
            document->expand(nullptr);
        }
    }
}

// Gives each note the command for the state it is already in, expand for an expanded one and
// collapse for a collapsed one. Detached notes are left out.
void KXDocumentController::alignAll(QObject*) {
    for (KXDocument* document : kxDocuments()) {
        DataModel* model = document->model();
        if (!model) continue;
        if (model->isExpanded() && !model->isDetached()) document->expand(nullptr);
        if (!model->isExpanded() && !model->isDetached()) document->collapse(nullptr);
    }
}

// Acts only when the setting asks for it. Detached notes stay expanded while the user works in
// another application.
void KXDocumentController::applicationWillResignActive() {
    if (!settings::boolValue(QLatin1String(Settings::KXCloseWhenInactive))) return;
    for (KXDocument* document : kxDocuments()) {
        DataModel* model = document->model();
        if (model && model->isExpanded() && !model->isDetached()) document->collapse(nullptr);
    }
}

// ---------------------------------------------------------------- watch

void KXDocumentController::updateEventStream() {
    // The old watcher goes first, and its connection with it, so events of a folder no longer in
    // use cannot start a rescan.
    stream_.reset();
    stream_ = std::make_unique<platform::FolderWatcher>();
    stream_->setLatency(platform::FolderWatcher::kDocumentsFolderLatency);
    // Connected before start(), so no event can arrive without a receiver.
    connect(stream_.get(), &platform::FolderWatcher::pathsChanged, this, [this](const QStringList& paths) {
        // Every rescan compares the whole folder, so one per batch does.
        if (!paths.isEmpty()) fileModifiedAtPath(paths.first());
    });
    DocumentError error;
    // A failed start does not stop the program. The notes work as before, but changes by other
    // programs are no longer reported.
    if (!stream_->start(documentsFolderPath_, &error)) {
        logLine(QStringLiteral("** The documents folder is not watched: %1 **").arg(error.description));
        runAlert({platform::localizedString(QStringLiteral("Unable to watch your document folder")),
                  platform::localizedString(QStringLiteral("OK")),
                  {},
                  platform::localizedString(QString())});
    }
}

// The path is ignored, since one rescan covers the whole folder. It compares the dates stored in
// the open notes with those on disk and sorts the names into gone, changed and new. A gone name
// that matches a new one is a rename. What remains is reverted, closed or opened, in that order,
// and messages follow at the end.
void KXDocumentController::fileModifiedAtPath(const QString&) {
    // Notes only, matched by file name.
    QHash<QString, KXDocument*> documentByName;
    QHash<QString, QDateTime> documentDate;
    // Only notes whose file lies directly in the documents folder can vanish
    // from its listing; a note opened from a folder inside it is left alone.
    const QString folder = comparablePath(documentsFolderPath_);
    for (KXDocument* document : kxDocuments()) {
        if (!KXDocument::isNoteType(document->fileType())) continue;
        const QFileInfo file(document->filePath());
        // Both sides go through comparablePath(), so a documents folder reached through a link
        // still matches.
        if (comparablePath(file.absolutePath()) != folder) continue;
        const QString name = file.fileName();
        documentByName.insert(name, document);
        // A note without a valid date is missing from documentDate. It is then judged neither gone
        // nor changed, and its name on disk counts as new below, which is why every open route
        // here stores a date.
        if (document->modificationDate().isValid()) documentDate.insert(name, document->modificationDate());
    }
    // A save under way has written, or is about to write, a file whose date
    // it stores only when it completes (and a switch between RTF and RTFD has
    // both names on disk for that while): look once every save is done.
    for (KXDocument* document : std::as_const(documentByName)) {
        if (document->isSaving()) {
            // Nothing is lost by leaving: the flag makes the saveFinished handler start the rescan
            // again. One note being saved holds back the whole comparison.
            rescanAfterSaves_ = true;
            return;
        }
    }
    rescanAfterSaves_ = false;
    QStringList names;
    // A failed listing must not pass for an empty folder, or every open note would be taken as
    // gone and closed.
    if (!listFolder(documentsFolderPath_, &names)) {
        logLine(QStringLiteral("** %1 cannot be listed; changes are looked at later **").arg(documentsFolderPath_));
        return;
    }
    QHash<QString, QDateTime> diskDate;
    for (const QString& name : names) {
        if (!hasSupportedExtension(name)) continue;
        const QDateTime date = platform::Document::modificationDateOfItem(joinPath(documentsFolderPath_, name));
        // An item that vanished after the listing gives no valid date and is treated as not there.
        if (date.isValid()) diskDate.insert(name, date);
    }

    QList<KXDocument*> toRevert, toClose;
    QStringList newNames;
    // Suppose A is stored with 10:00 and is 10:05 on disk, B is stored but not on disk, and C is
    // only on disk: A is reverted, B closed and C opened. Any difference counts, an older date
    // too, as when a file is restored from a backup.
    for (auto it = documentDate.cbegin(); it != documentDate.cend(); ++it) {
        KXDocument* document = documentByName.value(it.key());
        const auto disk = diskDate.constFind(it.key());
        if (disk == diskDate.cend()) toClose.append(document);
        else if (disk.value() != it.value()) toRevert.append(document);
    }
    for (auto it = diskDate.cbegin(); it != diskDate.cend(); ++it)
        if (!documentDate.contains(it.key())) newNames.append(it.key());

    // A note whose name is gone while a new name holds its file (the same
    // identity, a rename keeps it, and the same contents) was renamed: it
    // follows, keeping its text, its place and its unsaved changes, and the
    // new name opens nothing new.
    for (auto it = toClose.begin(); it != toClose.end();) {
        const QString renamed = renamedFileOf(*it, newNames);
        if (renamed.isEmpty()) {
            ++it;
            continue;
        }
        KXDocument* document = *it;
        it = toClose.erase(it);
        // Taken off the list so that no second note can claim the same file and the loop below
        // does not open it.
        newNames.removeOne(renamed);
        document->followRenameTo(joinPath(documentsFolderPath_, renamed));
        // The file may have been renamed and given another date as well. It then also goes through
        // the check for changed contents.
        if (diskDate.value(renamed) != document->modificationDate()) toRevert.append(document);
    }

    QStringList notices;
    for (KXDocument* document : toRevert) {
        if (document->isRevertingDocumentToSaved()) continue;
        const QString name = QFileInfo(document->filePath()).fileName();
        // A new date on the very bytes last read or written (a touch, a sync
        // service or a backup tool setting dates) is no change.
        if (document->fileHoldsRecordedContents()) {
            // Both stored dates take the new value. Otherwise each later rescan would find the
            // same difference and compare the contents again.
            document->setModificationDate(diskDate.value(name));
            document->setFileModificationDate(diskDate.value(name));
            continue;
        }
        // The revert can end with the document gone, so it is reached only through the weak
        // pointer from here on.
        const QPointer<KXDocument> guarded(document);
        document->revertDocumentToSaved(nullptr);
        if (!guarded) continue;
        if (const QString copy = guarded->takeKeptCopyPath(); !copy.isEmpty())
            notices.append(QStringLiteral("“%1” was changed by another program while it had unsaved changes. The "
                                          "note now shows the changed file; your changes are kept in “%2”.")
                               .arg(name, QFileInfo(copy).fileName()));
        // This is the date seen when the folder was listed, not a fresh one. A change that came
        // after the listing still differs from it and is found by the next rescan.
        guarded->setModificationDate(diskDate.value(name));
        // A window state kept through the revert (a moved tab) is written
        // with the new text, once that text was read.
        if (guarded->needsSave() &&
            guarded->fileModificationDate() == platform::Document::modificationDateOfItem(guarded->filePath()))
            saveThisDocument(guarded);
    }
    for (KXDocument* document : toClose) {
        // Only unsaved text is worth a copy: a moved tab alone is not.
        if (document->hasUnsavedTextEdits()) {
            DocumentError error;
            const QString copy = document->writeCopyBesideFile(&error);
            if (copy.isEmpty()) {
                // It stays open and dirty, its text on the screen, until the
                // text is written somewhere (a later look, or a save).
                logLine(QStringLiteral("** The unsaved text of %1 could not be kept: %2 **")
                            .arg(document->filePath(), error.description));
                // Each later rescan tries the copy again, since the note is still open and its
                // file still missing, but the alert appears once.
                if (!saveFailureShown_.contains(document)) {
                    saveFailureShown_.insert(document);
                    showError(DocumentError::cocoa(
                        platform::kFileWriteUnknownError,
                        QStringLiteral("The file of the note “%1” is gone, and its unsaved text could not be kept "
                                       "beside it: %2. The note stays open.")
                            .arg(QFileInfo(document->filePath()).fileName(), error.description)));
                }
                continue;
            }
            logLine(QStringLiteral("** %1 is gone; its unsaved text is kept in %2 **").arg(document->filePath(), copy));
            notices.append(QStringLiteral("The file of the note “%1” was removed by another program while the note "
                                          "had unsaved changes. Its text was saved again as “%2”.")
                               .arg(QFileInfo(document->filePath()).fileName(), QFileInfo(copy).fileName()));
        }
        document->delete_(nullptr);
    }
    QList<QPointer<KXDocument>> arrived;
    for (const QString& name : std::as_const(newNames)) {
        const QString path = joinPath(documentsFolderPath_, name);
        const QDateTime date = platform::Document::modificationDateOfItem(path);
        openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                      [date](platform::Document* document, bool, const DocumentError&) {
                                          if (auto* kx = qobject_cast<KXDocument*>(document))
                                              kx->setModificationDate(date);
                                      });
        // Finds the document only if the open has already entered it in the index. One that failed
        // to open is not in the index and needs no place.
        if (KXDocument* document = documentForPath(path)) arrived.append(document);
    }
    // Once the opens have completed, each after the documents opened before.
    if (!arrived.isEmpty()) platform::runAfter(0, this, [this, arrived] { placeArrivals(arrived, true); });
    // Told once the look is over, never in the middle of it.
    if (!notices.isEmpty())
        platform::runAfter(0, this, [this, notices] {
            // A message box runs an event loop of its own, in which a folder event could start
            // another rescan. The texts are therefore copied into this queued call, and the boxes
            // appear one after another.
            for (const QString& notice : notices)
                runAlert({notice, platform::localizedString(QStringLiteral("OK")), {}, {}});
        });
}

// Covers the time between a rename by another program and the watch reporting it. It acts only if
// the file is missing from its path inside the documents folder. Only files no open document holds
// are candidates, and without a match the path stays as it was.
void KXDocumentController::followPendingRename(KXDocument* document) {
    const QString path = document->filePath();
    if (path.isEmpty() || platform::itemExistsAtPath(path) || !platform::isInsideFolder(path, documentsFolderPath_))
        return;
    QStringList names;
    if (!listFolder(documentsFolderPath_, &names)) return;
    QStringList unknown;
    for (const QString& name : names)
        if (hasSupportedExtension(name) && !documentForPath(joinPath(documentsFolderPath_, name))) unknown.append(name);
    const QString renamed = renamedFileOf(document, unknown);
    if (!renamed.isEmpty()) document->followRenameTo(joinPath(documentsFolderPath_, renamed));
}

// Returns the first new name that is the file this note last read or wrote, or an empty string.
// Without a recorded identity there is nothing to compare, and no rename is assumed.
QString KXDocumentController::renamedFileOf(KXDocument* document, const QStringList& newNames) const {
    if (!document->recordedIdentity().isValid()) return {};
    // For a note "A.rtf" a new "B.RTF" is a candidate and "B.rtfd" is not. This also spares a look
    // into files that cannot match.
    const QString suffix = QFileInfo(document->filePath()).suffix();
    for (const QString& name : newNames) {
        // The same form only (a note does not turn into a package by a rename).
        if (QFileInfo(name).suffix().compare(suffix, Qt::CaseInsensitive) != 0) continue;
        if (document->isRecordedItem(joinPath(documentsFolderPath_, name))) return name;
    }
    return {};
}

// Places the notes one by one, each against the tabs already settled. If A, B and C arrive on the
// same default place, A ignores B and C, B then avoids A, and C avoids both. With whileRunning
// set, a note with a stored place is moved too if that place is taken.
void KXDocumentController::placeArrivals(const QList<QPointer<KXDocument>>& arrived, bool whileRunning) {
    QSet<const KXDocument*> waiting;
    for (const QPointer<KXDocument>& document : arrived)
        if (document) waiting.insert(document.data());
    for (const QPointer<KXDocument>& guarded : arrived) {
        KXDocument* document = guarded.data();
        if (!document || document->isClosed()) continue;
        // Taken out before the checks, so the arrivals after this one see it as a settled tab,
        // even if it is not moved itself.
        waiting.remove(document);
        DataModel* model = document->model();
        if (!model || !KXDocument::isNoteType(document->fileType()) || model->isDetached()) continue;
        // The tabs shown: every other open item, but not the arrivals still
        // waiting for their place (the first of many keeps the default one).
        QList<const DataModel*> shown;
        bool samePlace = false;
        for (KXDocument* other : kxDocuments()) {
            const DataModel* otherModel = other->model();
            if (other == document || waiting.contains(other) || !otherModel) continue;
            shown.append(otherModel);
            // Detached notes are passed on in shown like the others, but only a docked tab on the
            // same screen and location counts as taking the place.
            if (!otherModel->isDetached() && otherModel->screenIndex() == model->screenIndex() &&
                otherModel->location() == model->location())
                samePlace = true;
        }
        // At startup a stored place is kept even if two tabs share it. While running, a note with
        // a stored place moves only when another tab is already there. A note without one goes on
        // in both cases.
        if (document->hasStoredWindowState() && !(whileRunning && samePlace)) continue;
        // When the model reports no move, there is nothing to lay out or save.
        if (!model->moveToFreePlace(shown)) continue;
        logLine(QStringLiteral("** %1 docks beside the tabs on its place **").arg(document->filePath()));
        document->updateLayout();
        // The place is saved where that writes nothing but the note as it is:
        // a note whose form its name does not match (a package holding only
        // text) would be written under another name, and a folder that takes
        // no writes would only give an alert. Those keep the place in memory
        // and take it again at the next start.
        const QFileInfo file(document->filePath());
        if (!document->savesUnderItsName() || !QFileInfo(file.absolutePath()).isWritable()) continue;
        model->setDirty(true);
        saveThisDocument(document);
    }
}
