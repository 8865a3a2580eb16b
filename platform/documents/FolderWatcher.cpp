/*
 * Gathers the paths reported by the event stream in a set and emits them as one sorted list when
 * the batch timer ends.
 */
#include "platform/documents/FolderWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {}

FolderWatcher::~FolderWatcher() { stop(); }

bool FolderWatcher::start(const QString& folder, DocumentError* error) {
    stop();
    folder_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    stream_ = FolderEventSource::instance().watch(
        folder_, packageExtensions_, this, [this](const QString& path) { noteChange(path); }, error);
    return stream_ != nullptr;
}

void FolderWatcher::stop() {
    batchTimer_.stop();
    pending_.clear();
    stream_.reset();
}

void FolderWatcher::noteChange(const QString& path) {
    pending_.insert(path);
    // Later changes do not restart the timer, so steady activity cannot put delivery off: at a
    // latency of 3 seconds, changes at 0, 1 and 2.9 go out together at 3.
    if (!batchTimer_.isActive()) batchTimer_.startOnce(latency_, this, [this] { deliver(); });
}

void FolderWatcher::deliver() {
    QStringList paths(pending_.begin(), pending_.end());
    // Emptied before the signal, so a change noted during it joins a new batch.
    pending_.clear();
    paths.sort();
    if (!paths.isEmpty()) emit pathsChanged(paths);
}

} // namespace platform
