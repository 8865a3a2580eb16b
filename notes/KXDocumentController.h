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
//   alert (not again for that document until a save of it succeeds).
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
    void versioning();
    // Keeps a version of the document's file, unless the newest version kept
    // holds the same note but for its window state (a save after a moved tab
    // keeps nothing new, so it pushes no older text out of the store).
    void addVersionThisDocument(KXDocument* document);
    bool isVersioningTimerActive() const { return versioningTimer_.isActive(); }

    void moveDocumentsFolderPathTo(const QString& path);
    void moveDocumentsFolderPathToMoveDocuments(const QString& path, bool moveDocuments);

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
    // Closes (and so saves) every document; false when one stays open.
    bool closeAllDocuments();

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
    // A look at the folder waits until no note is being saved.
    bool rescanAfterSaves_ = false;
};
