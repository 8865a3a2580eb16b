#pragma once
// Where folder watches (FolderWatcher) get their change notifications: inotify
// in production, read from the event loop. Tests install a source that also
// reports changes they name.
//
// Threading: main thread.
#include "platform/Service.h"
#include "platform/documents/DocumentError.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;

namespace platform {

// One watch of a folder; destroying it ends the watch.
class FolderEventStream {
public:
    virtual ~FolderEventStream() = default;
};

class FolderEventSource {
public:
    virtual ~FolderEventSource() = default;

    // The source in use: inotify unless a test installed another.
    QUIVER_SERVICE(FolderEventSource)

    using ChangeHandler = std::function<void(const QString& path)>;

    // Watches the folder (an absolute, clean path) and, one level down, the
    // packages in it: folders whose extension is one of packageExtensions
    // (compared without regard to case). Each change calls onChange with the
    // changed path, from the event loop and never inside watch(): a change
    // inside a package as the package's path; a change of the folder itself
    // (deleted, moved, or too many events to tell) as the folder's path. The
    // owner is the object the watch works for (onChange reaches it). Answers
    // nullptr with the error when the watch cannot be set up.
    virtual std::unique_ptr<FolderEventStream> watch(const QString& folder, const QStringList& packageExtensions,
                                                     QObject* owner, ChangeHandler onChange, DocumentError* error) = 0;
};

} // namespace platform
