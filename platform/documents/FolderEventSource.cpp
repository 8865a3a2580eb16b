/*
 * Turns raw inotify events into changed paths. start() opens one inotify descriptor, watches the
 * folder and each package directly in it, and has a socket notifier call readEvents() when events
 * wait. readEvents() finds the path for each event's watch descriptor in watches_, gathers the
 * changes, then hands them to the handler one by one. When a package folder appears, goes or is
 * swapped, resyncPackage() renews its watch so that watches_ keeps matching what lies on disk.
 */
#include "platform/documents/FolderEventSource.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// IN_ONLYDIR makes adding a watch fail on anything but a directory. The two SELF events tell that
// the watched folder itself was deleted or moved, which no event on its entries would show.
constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// One inotify instance: a watch on the folder and one on each package in it.
class InotifyStream final : public FolderEventStream {
public:
    InotifyStream(const QString& folder, const QStringList& packageExtensions,
                  FolderEventSource::ChangeHandler onChange)
        : folder_(folder), packageExtensions_(packageExtensions), onChange_(std::move(onChange)) {}

    ~InotifyStream() override {
        // The notifier must go before the descriptor is closed, or the event loop could still poll
        // a number that is no longer ours.
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_); // closing drops every watch
    }

    // The descriptor stays in a local until the folder's own watch stands, so after a failure fd_
    // is still -1 and the destructor has nothing to close.
    bool start(DocumentError* error) {
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Watching “%1”").arg(folder_)));
            return false;
        }
        const int watch = ::inotify_add_watch(fd, QFile::encodeName(folder_).constData(), kFolderMask);
        if (watch < 0) {
            // The error is built before close(), which may overwrite errno.
            setError(error, DocumentError::posix(errno, QStringLiteral("Watching “%1”").arg(folder_)));
            ::close(fd);
            return false;
        }
        fd_ = fd;
        rootWatch_ = watch;
        watches_.insert(watch, folder_);
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
        // Listed only after the folder's watch is in place: a package made in between shows up in
        // the listing or as an event. One met both ways does no harm, as resyncPackage() drops the
        // earlier watch first.
        const QStringList subfolders = QDir(folder_).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : subfolders) {
            if (isPackageName(name)) watchPackage(folder_ + QLatin1Char('/') + name);
        }
        return true;
    }

private:
    // "Trip.RTFD" matches the extension "rtfd". ".rtfd" does not, since its only dot is at
    // position 0, and neither does a name without a dot.
    bool isPackageName(const QString& name) const {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0) return false;
        const QString extension = name.mid(dot + 1);
        return std::any_of(packageExtensions_.begin(), packageExtensions_.end(), [&](const QString& candidate) {
            return candidate.compare(extension, Qt::CaseInsensitive) == 0;
        });
    }

    void watchPackage(const QString& path) {
        // With IN_DONT_FOLLOW a symbolic link named like a package is refused as no directory, so
        // changes at its target are not reported under the link's name.
        const int watch = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), kFolderMask | IN_DONT_FOLLOW);
        if (watch >= 0) watches_.insert(watch, path); // a package that cannot be watched is still seen as a whole
    }

    // A watch follows the folder it was set on, not the name, so without this a package moved away
    // would still be reported under its old path. Events still queued for a dropped descriptor
    // find no entry in watches_ and are skipped.
    void resyncPackage(const QString& path) {
        // Whatever moved at this name (a swap puts a new folder there), watch the
        // folder that is there now, and nothing else under this name.
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (it.value() == path && it.key() != rootWatch_) {
                ::inotify_rm_watch(fd_, it.key());
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) watchPackage(path);
    }

    // Reads what is waiting; the handler may end the stream, so every change
    // is gathered before the first is told.
    void readEvents() {
        QStringList changes;
        alignas(struct inotify_event) char buffer[16384];
        for (;;) {
            // The descriptor is non-blocking, so once the queue is drained read() fails with
            // EAGAIN and ends the loop instead of hanging the event loop.
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) continue;
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
                // event->len covers the name with its null padding: a 16-byte header with a len of
                // 16 moves offset on by 32. Advancing here, before the checks, lets each continue
                // below go straight to the next event.
                offset += ssize_t(sizeof(struct inotify_event) + event->len);
                // An overflow event carries the watch descriptor -1, so it has to be caught before
                // the lookup. Events were lost, and only the folder as a whole can be named.
                if (event->mask & IN_Q_OVERFLOW) {
                    changes.append(folder_);
                    continue;
                }
                const QString base = watches_.value(event->wd);
                if (base.isEmpty()) continue;
                if (event->mask & IN_IGNORED) { // the watched folder went away
                    if (event->wd != rootWatch_) watches_.remove(event->wd);
                    continue;
                }
                // This also takes the package's own delete and move events, so the SELF check
                // below concerns the watched folder alone.
                if (event->wd != rootWatch_) { // inside a package: the package changed
                    changes.append(base);
                    continue;
                }
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    changes.append(folder_);
                    continue;
                }
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                // Events about the folder itself, such as a change of its permissions, carry no
                // name and are not reported.
                if (name.isEmpty()) continue;
                const QString path = folder_ + QLatin1Char('/') + name;
                if ((event->mask & IN_ISDIR) && isPackageName(name)) resyncPackage(path);
                changes.append(path);
            }
        }
        // The handler may destroy this stream and onChange_ with it. The loop therefore runs on a
        // local copy and touches no member.
        const FolderEventSource::ChangeHandler onChange = onChange_;
        for (const QString& path : changes) onChange(path);
    }

    const QString folder_;
    const QStringList packageExtensions_;
    const FolderEventSource::ChangeHandler onChange_;
    int fd_ = -1;
    int rootWatch_ = -1;
    QHash<int, QString> watches_; // watch descriptor -> folder path
    std::unique_ptr<QSocketNotifier> notifier_;
};

class InotifySource final : public FolderEventSource {
public:
    std::unique_ptr<FolderEventStream> watch(const QString& folder, const QStringList& packageExtensions, QObject*,
                                             ChangeHandler onChange, DocumentError* error) override {
        auto stream = std::make_unique<InotifyStream>(folder, packageExtensions, std::move(onChange));
        if (!stream->start(error)) return nullptr;
        return stream;
    }
};

InotifySource& inotifySource() {
    // Never deleted, so the source outlasts other static objects torn down at exit.
    static InotifySource* source = new InotifySource;
    return *source;
}

} // namespace

QUIVER_DEFINE_SERVICE(FolderEventSource, inotifySource())

} // namespace platform
