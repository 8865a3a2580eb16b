#pragma once
// A watch of one folder for changes made by anyone, like a file-system event
// stream: inotify events on the folder itself and, for packages (folders
// whose extension is one of the package extensions, "rtfd" by default), on
// their contents one level down. Changes are gathered: the first change of a
// batch starts the latency (through the Scheduler); every change until it
// ends joins the batch; then pathsChanged() delivers the changed paths once.
// A change inside a package is reported as the package's path; a change of
// the watched folder itself (deleted, moved, or too many events to tell) as
// the folder's path. The changes come from the FolderEventSource in use
// (platform/documents/FolderEventSource.h).
//
// Threading: main thread; changes arrive from the event loop.
#include "platform/Scheduler.h"
#include "platform/documents/DocumentError.h"
#include "platform/documents/FolderEventSource.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>

namespace platform {

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr double kDocumentsFolderLatency = 3.0;

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    void setLatency(double seconds) { latency_ = seconds; }
    double latency() const { return latency_; }
    void setPackageExtensions(const QStringList& extensions) { packageExtensions_ = extensions; }

    // Starts watching the folder (stopping any earlier watch). Answers false
    // with the error when the watch cannot be set up (no such folder, no
    // inotify instance, the watch limit reached); nothing is retried.
    bool start(const QString& folder, DocumentError* error = nullptr);
    // Stops the watch; a batch being gathered is dropped.
    void stop();
    bool isWatching() const { return stream_ != nullptr; }
    QString folder() const { return folder_; }

signals:
    // One batch of changed paths, sorted, each once.
    void pathsChanged(const QStringList& paths);

private:
    void noteChange(const QString& path);
    void deliver();

    QString folder_;
    double latency_ = kDocumentsFolderLatency;
    QStringList packageExtensions_{QStringLiteral("rtfd")};
    std::unique_ptr<FolderEventStream> stream_;
    QSet<QString> pending_;
    Timer batchTimer_;
};

} // namespace platform
