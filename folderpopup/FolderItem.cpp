/*
 * Reads a directory into entries, turns entries into shared items, and keeps a shown item list in
 * step with the disk. Paths flow from readdir through FolderEntry and makeFolderItem into a
 * FolderItem; readDetails adds dates, kind and label on the way. Hidden names pass through the
 * listing and are dropped in the merge by isListedName. A merge appends its new items at the end,
 * so the list has to go through sortFolderItems afterwards to be in order again.
 */
#include "folderpopup/FolderItem.h"

#include "windowstate/DataModel.h"
#include "folderpopup/FolderIcons.h"
#include "platform/Resources.h"
#include "themes/TitleTheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

bool isListedName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && name != QLatin1String("Icon\r");
}

namespace {

QDateTime dateOf(const struct statx_timestamp& t) {
    // UTC: local-time conversion would cost more than the whole listing.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

// Fills the entry's values from the item `name` in the folder open as dirFd.
void readDetails(int dirFd, const char* name, FolderEntry& entry) {
    struct statx st {};
    const unsigned mask = STATX_TYPE | STATX_MTIME | STATX_BTIME;
    // The entry itself is examined, so a link shows its own dates, while the second call follows
    // it to learn whether it leads to a folder. A dangling link counts as a file. When statx
    // fails, the kind taken from readdir stays and the dates stay empty.
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, mask, &st) == 0) {
        bool isDir = S_ISDIR(st.stx_mode);
        if (S_ISLNK(st.stx_mode)) {
            struct stat target {};
            isDir = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        entry.isDirectory = isDir;
        // File systems may leave out a field that was asked for; stx_mask tells which ones were
        // really filled in, so a missing date isn't taken for 1970.
        if (st.stx_mask & STATX_MTIME) entry.modDate = dateOf(st.stx_mtime);
        if (st.stx_mask & STATX_BTIME) entry.creationDate = dateOf(st.stx_btime);
    }
    entry.labelNumber = labelNumberOfPath(entry.path);
}

} // namespace

namespace {
quint64 gFolderListings = 0;
} // namespace

quint64 folderListingCount() { return gFolderListings; }

bool listFolderEntries(const QString& folder, QList<FolderEntry>* entries, bool details, QString* error) {
    ++gFolderListings;
    entries->clear();
    const QByteArray native = QFile::encodeName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The descriptor belongs to the DIR stream and goes with closedir; closing it separately would
    // break the stream.
    const int dirFd = ::dirfd(dir);
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    while (dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        FolderEntry entry;
        entry.path = base + QFile::decodeName(d->d_name);
        entry.isDirectory = d->d_type == DT_DIR;
        // Some file systems report no kind, and a link's kind depends on its target, so these two
        // are examined even when details are off.
        if (details || d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) readDetails(dirFd, d->d_name, entry);
        entries->append(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

FolderEntry readFolderEntry(const QString& path) {
    FolderEntry entry;
    entry.path = path;
    const QFileInfo info(path);
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Without a parent descriptor the whole path is used instead. The encoded name is a temporary
    // that lives until the call returns, which is long enough for its pointer.
    readDetails(dirFd < 0 ? AT_FDCWD : dirFd, QFile::encodeName(dirFd < 0 ? path : info.fileName()).constData(), entry);
    if (dirFd >= 0) ::close(dirFd);
    return entry;
}

std::optional<QColor> labelColorForNumber(int label) {
    const QGradientStops stops = TitleTheme::gradientForLabel(label);
    if (stops.size() < 2) return std::nullopt;
    return stops.at(1).second;
}

FolderItemPtr makeFolderItem(const FolderEntry& entry) {
    auto item = std::make_shared<FolderItem>();
    item->path = entry.path;
    item->name = QFileInfo(entry.path).fileName();
    if (entry.labelNumber) item->color = labelColorForNumber(*entry.labelNumber);
    item->isDirectory = entry.isDirectory;
    item->modDate = entry.modDate;
    item->creationDate = entry.creationDate;
    item->special = 0;
    return item;
}

FolderItemPtr makeRevealItem() {
    auto item = std::make_shared<FolderItem>();
    item->path = kRevealInFinderPath;
    item->name = platform::localizedString(QStringLiteral("Reveal in Finder"));
    item->special = 1;
    item->icon = FolderIcons::revealInFinderIcon();
    return item;
}

void completeFiletype(FolderItem& item) {
    if (item.filetype || item.special) return;
    item.filetype = FolderIcons::typeDescription(FolderIcons::typeIdentifierForName(item.name, item.isDirectory));
}

namespace {

// -1, 0, 1 for two present values of the key.
int compareValues(const FolderItem& a, const FolderItem& b, const QString& key) {
    // Both items must hold a value for the key, which the sort checks with hasValue first; reading
    // an empty optional would be undefined. Only the sign of the result counts.
    if (key == kFolderSortName) return QString::compare(a.name, b.name, Qt::CaseInsensitive);
    if (key == kFolderSortFileType) return QString::compare(*a.filetype, *b.filetype, Qt::CaseSensitive);
    const QDateTime& x = key == kFolderSortCreationDate ? *a.creationDate : *a.modDate;
    const QDateTime& y = key == kFolderSortCreationDate ? *b.creationDate : *b.modDate;
    return x < y ? -1 : (y < x ? 1 : 0);
}

bool hasValue(const FolderItem& item, const QString& key) {
    if (key == kFolderSortName) return true;
    if (key == kFolderSortFileType) return item.filetype.has_value();
    if (key == kFolderSortCreationDate) return item.creationDate.has_value() && item.creationDate->isValid();
    return item.modDate.has_value() && item.modDate->isValid();
}

} // namespace

void sortFolderItems(FolderItemList& items, const QString& sortKey, bool ascending) {
    QString key = sortKey;
    if (key != kFolderSortName && key != kFolderSortCreationDate && key != kFolderSortFileType)
        key = kFolderSortModDate;
    if (key == kFolderSortFileType)
        for (const FolderItemPtr& item : std::as_const(items)) completeFiletype(*item);
    std::stable_sort(items.begin(), items.end(), [&](const FolderItemPtr& a, const FolderItemPtr& b) {
        if (a->special != b->special) return a->special < b->special;
        const bool ha = hasValue(*a, key), hb = hasValue(*b, key);
        if (ha != hb) return ha; // a value before none, in either direction
        // Two items without a value are equal; answering true for both orders would break the
        // strict weak ordering that std::stable_sort requires.
        if (!ha) return false;
        const int c = compareValues(*a, *b, key);
        // Ties answer false in both directions, so equal items keep their earlier order; simply
        // negating the ascending result would break that.
        return ascending ? c < 0 : c > 0;
    });
}

bool pathIsWithin(const QString& path, const QString& folder) {
    if (folder.isEmpty() || path.isEmpty()) return false;
    if (path == folder) return true;
    // A folder ending in a slash, such as "/", already carries the separator; the test below would
    // look at index 1 of "/etc", find "e" and refuse it.
    if (folder.endsWith(QLatin1Char('/'))) return path.startsWith(folder);
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

FolderMergeResult mergeFolderListing(FolderItemList& items, const QList<FolderEntry>& fresh) {
    FolderMergeResult result;
    QSet<QString> freshPaths;
    freshPaths.reserve(fresh.size());
    for (const FolderEntry& e : fresh)
        if (isListedName(QFileInfo(e.path).fileName())) freshPaths.insert(e.path);
    QSet<QString> shownPaths;
    shownPaths.reserve(items.size());
    for (const FolderItemPtr& item : items) shownPaths.insert(item->path);

    for (const FolderEntry& e : fresh) {
        if (!freshPaths.contains(e.path) || shownPaths.contains(e.path)) continue;
        result.added.append(makeFolderItem(readFolderEntry(e.path)));
        shownPaths.insert(e.path); // an entry listed twice is added once
    }
    const qsizetype before = items.size();
    // Example: shown A, B and the reveal item, fresh B and D. A goes, so removed is 1, and D lands
    // after the reveal item. The count is taken before the append, which would otherwise distort
    // it.
    items.removeIf([&](const FolderItemPtr& item) { return !item->special && !freshPaths.contains(item->path); });
    result.removed = int(before - items.size());
    items.append(result.added);
    return result;
}
