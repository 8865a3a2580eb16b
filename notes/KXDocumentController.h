#pragma once
// The application's one document controller: where notes and folder records
// live, opening all of them at start, importing files from elsewhere (the user
// is asked to move them in), the New command, saving one document and adding
// file versions later, moving the documents folder, the commands on all
// documents, and the watch of the documents folder for outside changes.
//
// Set-up is two-phase: construct, then init() (init calls setHeaderSize,
// which a subclass overrides).
//
// Safety rules kept here:
// - "Inside the documents folder" compares whole path components.
// - A failed save keeps the model dirty and its text, logs, and shows one
//   alert (not again for that document until a save of it succeeds), so the
//   retries of a note's own saves (KXDocument) do not repeat it.
// - Quitting never waits on a person: from prepareForQuit() on, failures go
//   to the log only. A note whose text could not be saved at quit keeps it in
//   a new file beside its own, else in the recovery folder
//   (platform::recoveryFolder(), never replacing a file there); the next
//   start tells the user once what went there.
// - Moving the documents folder: every document is closed (saving its live
//   text) first; when one cannot be saved nothing moves; on any failure the
//   entries already moved are moved back and the documents of the folder in
//   use are opened again.
// - The watch skips a rescan whose listing fails (or is cut short), and waits
//   while a note is being saved; a vanished note with unsaved text keeps
//   its text in a new file beside where it was, and when even that cannot be
//   written it stays open and dirty (one alert) until its text is written
//   somewhere. Only notes directly in the documents folder are compared. A
//   note reverted with only its window state unsaved is saved again.
// - A new date on the bytes a note last read or wrote (touch, a sync service
//   setting dates) is no change. A note whose file another program renamed
//   follows it (the file's identity is kept by a rename, and so are its
//   contents; a new file on a deleted note's inode is not it): no copy, no
//   second tab. Whenever unsaved text is kept in another file (a real change, a
//   deleted file), the user is told which files, once the look is over.
// - Notes arriving without a window state, and notes arriving while the
//   program runs on the very place of a shown tab, dock on the nearest free
//   place of their edge (the next screen's when it is full).
// - A document whose file could not be read is never saved (its window state
//   stays in memory), and neither is one on its way to the trash.
//
// Threading: main thread only. Alerts go through the AlertPresenter service.
#include "notes/KXDocument.h"
#include "platform/Scheduler.h"
#include "platform/Service.h"
#include "platform/documents/DocumentController.h"
#include "platform/documents/FolderWatcher.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <dirent.h>
#include <functional>
#include <memory>

class QMenu;

// The application's default folders (they are only computed here).
QString DefaultDocumentsFolderPath();
QString DefaultFolderDocumentsFolderPath();
QString CustomThemesFolderPath();

// A modal alert: a message, one or two buttons and an informative text.
struct KXAlert {
    QString messageText;
    QString defaultButton;
    QString alternateButton; // empty: only the default button
    QString informativeText;
};
enum class KXAlertResponse { Default, Alternate };

// Shows an alert and answers the button chosen: a process-wide service. The
// program's instance shows a QMessageBox, and without a widget application
// logs the alert and answers Alternate (nothing is moved). Tests install
// their own answerer.
class AlertPresenter {
    QUIVER_SERVICE(AlertPresenter)
public:
    virtual ~AlertPresenter() = default;
    virtual KXAlertResponse runAlert(const KXAlert& alert) = 0;
    // An alert that only tells (one button) and waits for no answer: the
    // program's shows it without a modal loop. Base: runAlert.
    virtual void showNotice(const KXAlert& alert) { runAlert(alert); }
};

// Reads a folder's next entry (readdir(3) in the program): a process-wide
// service, so that a test can cut a listing short with an error.
class FolderEntryReader {
    QUIVER_SERVICE(FolderEntryReader)
public:
    virtual ~FolderEntryReader() = default;
    // The next entry, or null at the end or on an error (errno tells).
    virtual struct dirent* readEntry(DIR* folder) = 0;
};

class KXDocumentController : public platform::DocumentController {
    Q_OBJECT
public:
    // Shows an alert through the AlertPresenter and answers the button chosen.
    static KXAlertResponse runAlert(const KXAlert& alert);
    // Whether the application is active (versions are added only while it is
    // not): platform::ApplicationState.
    static bool isApplicationActive();

    // The one version timer's delay, and the watch's latency.
    static constexpr double kVersioningDelay = 20.0;

    explicit KXDocumentController(QObject* parent = nullptr);
    ~KXDocumentController() override;

    // The shared document controller when it is one of ours, else null.
    static KXDocumentController* shared() { return qobject_cast<KXDocumentController*>(sharedDocumentController()); }

    // Creation: the folders, the header size, every document opened, the watch.
    virtual bool init();

    static QStringList supportedExtensions();
    // Whether a directory entry name takes part (a plain suffix test).
    static bool hasSupportedExtension(const QString& name);

    QString documentsFolderPath() const { return documentsFolderPath_; }
    void setDocumentsFolderPath(const QString& path) { documentsFolderPath_ = path; }
    QString qvrFolderPath() const { return qvrFolderPath_; }
    void setQvrFolderPath(const QString& path) { qvrFolderPath_ = path; }
    double headerSize() const { return headerSize_; }
    virtual void setHeaderSize(double size) { headerSize_ = size; }
    static int maximumRecentDocumentCount() { return 0; }

    // The open KXDocuments, in the order of the list.
    QList<KXDocument*> kxDocuments() const;

    void openDocuments();
    // Files outside the documents folder and the folder-records folder are
    // moved in first when the user agrees ("Import"), under a free name.
    void openDocumentWithContentsOfURL(const QUrl& url, bool display, OpenCompletion completion) override;

    void newDocument(QObject* sender);
    void saveThisDocument(KXDocument* document);
    // Saves the document as saveThisDocument does, but keeps no version of
    // it: the version timer and the document's shouldAddVersion are left as
    // they are. For the saves a note makes by itself after edits.
    void autosaveThisDocument(KXDocument* document);
    void versioning();
    // Keeps a version of the document's file, unless the newest version kept
    // holds the same note but for its window state (a save after a moved tab
    // keeps nothing new, so it pushes no older text out of the store).
    void addVersionThisDocument(KXDocument* document);
    bool isVersioningTimerActive() const { return versioningTimer_.isActive(); }

    void moveDocumentsFolderPathTo(const QString& path);
    void moveDocumentsFolderPathToMoveDocuments(const QString& path, bool moveDocuments);

    // The program is quitting: no alert is shown from now on (failures are
    // logged), so that nothing waits for a person.
    void prepareForQuit() { quitting_ = true; }
    // At quit, once the saves have run: every note whose text is still unsaved
    // keeps it in a new file beside its own, else in the recovery folder, and
    // what went to the recovery folder is recorded for the next start's
    // notice. Logs every outcome; shows nothing.
    void keepUnsavedTextAtQuit();
    // Tells the user once (a notice, not a modal alert) which notes the last
    // quit put into the recovery folder, and where it is.
    void announceRecoveredNotes();
    // The record of the notes put into the recovery folder and not yet told.
    static QString recoveryRecordPath();

    void findNotes(const QString& string);
    void expandAll(QObject* sender);
    void alignAll(QObject* sender);
    void applicationWillResignActive();

    // The watch of the documents folder.
    void updateEventStream();
    void fileModifiedAtPath(const QString& path);
    platform::FolderWatcher* folderWatcher() const { return stream_.get(); }

    // Lists a folder's entry names (through FolderEntryReader); false when it
    // cannot be listed, or the listing was cut short by an error.
    static bool listFolder(const QString& folder, QStringList* names);

    // The tab menu of a document's item (the one its tab shows), or null
    // when it has no window controller; owned by that controller.
    static QMenu* contextualMenuForDocument(KXDocument* document);

    // The open document of the file (canonical paths compared), or null.
    KXDocument* documentForPath(const QString& path) const;
    // Open documents are found through the path index, so opening a folder of
    // many notes does not resolve every open document's path at each open.
    platform::Document* documentForURL(const QUrl& url) const override;

protected:
    // One alert with the error's description.
    void showError(const platform::DocumentError& error);

private:
    void indexDocument(KXDocument* document);
    // The name among newNames under which the note's file now lies (renamed
    // by another program), or an empty string.
    QString renamedFileOf(KXDocument* document, const QStringList& newNames) const;
    // A save of a note whose file was renamed before the watch saw it (its
    // batch takes 3 seconds) follows the rename first, so the text goes to
    // the new name and nothing comes back under the old one.
    void followPendingRename(KXDocument* document);
    // Notes that arrived (in this order) and dock on a place no other tab
    // covers, saving it: those without a window state of their own, and,
    // whileRunning, those on the very place of a tab shown (a copy of a note,
    // a sync service's conflict file). Tabs placed over each other by the user
    // stay.
    void placeArrivals(const QList<QPointer<KXDocument>>& arrived, bool whileRunning);
    // Closes (and so saves) every document; false when one stays open.
    bool closeAllDocuments();
    void saveDocument(KXDocument* document, bool keepVersion);

    std::unique_ptr<platform::FolderWatcher> stream_;
    platform::Timer versioningTimer_;
    double headerSize_ = 100.0;
    QString documentsFolderPath_;
    QString qvrFolderPath_;
    QSet<const KXDocument*> saveFailureShown_;
    // Open documents by the canonical path of their file, so that opening a
    // folder of n notes does not compare every path with every other.
    QHash<QString, QPointer<KXDocument>> documentsByPath_;
    QHash<const KXDocument*, QString> pathOfDocument_;
    bool wasActive_ = false;
    bool quitting_ = false;
    // A look at the folder waits until no note is being saved.
    bool rescanAfterSaves_ = false;
};
