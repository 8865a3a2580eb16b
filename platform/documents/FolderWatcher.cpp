#include "platform/documents/FolderWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {}

FolderWatcher::~FolderWatcher() { stop(); }

bool FolderWatcher::isPackageName(const QString& name) const {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return false;
    const QString extension = name.mid(dot + 1);
    return std::any_of(packageExtensions_.begin(), packageExtensions_.end(), [&](const QString& candidate) {
        return candidate.compare(extension, Qt::CaseInsensitive) == 0;
    });
}

bool FolderWatcher::start(const QString& folder, DocumentError* error) {
    stop();
    folder_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Watching “%1”").arg(folder_)));
        return false;
    }
    const int watch = ::inotify_add_watch(fd, QFile::encodeName(folder_).constData(), kFolderMask);
    if (watch < 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Watching “%1”").arg(folder_)));
        ::close(fd);
        return false;
    }
    fd_ = fd;
    rootWatch_ = watch;
    watches_.insert(watch, folder_);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    const QStringList subfolders = QDir(folder_).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : subfolders) {
        if (isPackageName(name)) watchPackage(folder_ + QLatin1Char('/') + name);
    }
    return true;
}

void FolderWatcher::stop() {
    batchTimer_.stop();
    pending_.clear();
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) ::close(fd_);  // closing drops every watch
    fd_ = -1;
    rootWatch_ = -1;
    watches_.clear();
}

void FolderWatcher::watchPackage(const QString& path) {
    if (fd_ < 0) return;
    const int watch = ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), kFolderMask | IN_DONT_FOLLOW);
    if (watch >= 0) watches_.insert(watch, path);  // a package that cannot be watched is still seen as a whole
}

void FolderWatcher::resyncPackage(const QString& path) {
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

void FolderWatcher::readEvents() {
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        if (fd_ < 0) return;
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                noteChange(folder_);
                continue;
            }
            const QString base = watches_.value(event->wd);
            if (base.isEmpty()) continue;
            if (event->mask & IN_IGNORED) {  // the watched folder went away
                if (event->wd != rootWatch_) watches_.remove(event->wd);
                continue;
            }
            if (event->wd != rootWatch_) {  // inside a package: the package changed
                noteChange(base);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                noteChange(folder_);
                continue;
            }
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if (name.isEmpty()) continue;
            const QString path = folder_ + QLatin1Char('/') + name;
            if ((event->mask & IN_ISDIR) && isPackageName(name)) resyncPackage(path);
            noteChange(path);
        }
    }
}

void FolderWatcher::noteChange(const QString& path) {
    pending_.insert(path);
    if (!batchTimer_.isActive()) batchTimer_.startOnce(latency_, this, [this] { deliver(); });
}

void FolderWatcher::deliver() {
    QStringList paths(pending_.begin(), pending_.end());
    pending_.clear();
    paths.sort();
    if (!paths.isEmpty()) emit pathsChanged(paths);
}

} // namespace platform
