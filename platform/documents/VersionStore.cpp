/*
 * Keeps dated copies of an item in a folder of its own under root_. The folder's name is an
 * identifier stored in an extended attribute of the item, or a hash of its path where none can be
 * stored. addVersionOfItem() reads the item, writes it under a name made from the current UTC time
 * and then removes the oldest versions beyond the limit. No index is kept: versionsInFolder()
 * rebuilds the list from the file names, so their format is what orders and dates the versions.
 */
#include "platform/documents/VersionStore.h"

#include "platform/Paths.h"
#include "platform/Scheduler.h"
#include "platform/documents/FileOperations.h"
#include "platform/documents/FileSystemFaults.h"
#include "platform/documents/FileWrapper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <sys/xattr.h>

namespace platform {
namespace {

QDateTime nowUtc() { return Scheduler::instance().currentDateTime().toUTC(); }

// Each field has a fixed width, so comparing two stamps as text also compares them in time.
const QString kTimeFormat = QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'");

// "20261217T191200.123Z", "-N", ".ext": the parts of a version name.
const QRegularExpression& versionName() {
    // "20261217T191200.123Z-2.rtfd" gives the stamp as group 1 and "2" as group 2. Without a "-N"
    // part group 2 is empty.
    static const QRegularExpression re(QStringLiteral(R"(^(\d{8}T\d{6}\.\d{3}Z)(?:-(\d+))?(?:\..*)?$)"));
    return re;
}

// The identifier becomes a folder name under root_, and the attribute may hold anything. Refusing
// slashes and dots keeps the path from leading elsewhere.
bool isValidIdentifier(const QString& identifier) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9-]{1,80}$"));
    return re.match(identifier).hasMatch();
}

QString itemExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "note.tar.gz" gives "gz"; ".profile" gives nothing, as its only dot comes first.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

} // namespace

VersionStore::VersionStore(const QString& root) : root_(root.isEmpty() ? versionsFolder() : root) {}

// May write to the item: one without a valid identifier is given a fresh UUID, which stays with it
// through a rename.
QString VersionStore::identifierForItem(const QString& path) const {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Links are resolved so that a note and a link to it share one history. The canonical path is
    // empty when nothing exists there, hence the fallback.
    const QString target = canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
    const QByteArray native = QFile::encodeName(target);
    char buffer[128];
    const ssize_t n = ::getxattr(native.constData(), kIdentifierAttribute, buffer, sizeof buffer);
    if (n > 0) {
        const QString stored = QString::fromLatin1(buffer, n);
        if (isValidIdentifier(stored)) return stored;
    }
    const QByteArray fresh = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    if (::setxattr(native.constData(), kIdentifierAttribute, fresh.constData(), size_t(fresh.size()), 0) == 0)
        return QString::fromLatin1(fresh);
    // Reached when the attribute cannot be set. This identifier depends on the path, so a renamed
    // item starts a new history. versionsOfItem() builds the same string, and the two must stay
    // alike for the versions to be found.
    return QStringLiteral("path-") +
           QString::fromLatin1(QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString VersionStore::folderForIdentifier(const QString& identifier) const {
    return root_ + QLatin1Char('/') + identifier;
}

QString VersionStore::addVersionOfItem(const QString& path, DocumentError* error, FileWrapper* copied) const {
    // Large files inside a package (a film attached to a note) are not read:
    // the version shares them with the note by a hard link, as saves never
    // change a file in place, so fifty versions take their room once.
    FileWrapper::ReadLimits limits;
    limits.maxLoadedFileSize = kSharedFileSize;
    // Read before any folder is made, so an unreadable item leaves nothing behind in the store.
    const FileWrapper contents = FileWrapper::readFromPath(path, limits, error);
    if (!contents.isValid()) return {};
    const QString folder = folderForIdentifier(identifierForItem(path));
    if (!QDir().mkpath(folder)) {
        setError(error,
                 DocumentError::cocoa(kFileWriteUnknownError,
                                      QStringLiteral("The versions folder “%1” could not be created.").arg(folder)));
        return {};
    }
    if (const int err = FileSystemFaults::instance().failure(QStringLiteral("version"), path)) {
        setError(error, DocumentError::posix(err, QStringLiteral("Keeping a version of “%1”").arg(path)));
        return {};
    }
    const QString extension = itemExtension(path);
    const QString stamp = nowUtc().toString(kTimeFormat);
    QString written;
    // Versions made within the same millisecond take the suffixes "-2", "-3" and so on, up to
    // "-9999".
    for (int number = 1; number < 10000 && written.isEmpty(); ++number) {
        QString name = stamp;
        if (number > 1) name += QLatin1Char('-') + QString::number(number);
        if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
        const QString candidate = folder + QLatin1Char('/') + name;
        if (itemExistsAtPath(candidate)) continue;
        DocumentError writeError;
        // Another writer may take the name after the check above. That clash alone moves on to the
        // next number; any other error ends the attempt.
        if (contents.writeToNewPath(candidate, &writeError)) {
            written = candidate;
        } else if (!(writeError.domain == QLatin1String(kCocoaErrorDomain) &&
                     writeError.code == kFileWriteFileExistsError)) {
            setError(error, writeError);
            return {};
        }
    }
    if (written.isEmpty()) {
        setError(error, DocumentError::cocoa(kFileWriteUnknownError,
                                             QStringLiteral("No free version name in “%1”.").arg(folder)));
        return {};
    }
    const QList<FileVersion> versions = versionsInFolder(folder);
    // The list runs from oldest to newest, so with a limit of 50 and 52 versions the entries 0 and
    // 1 go. Adding to i rather than subtracting from the size keeps a short list from removing
    // anything.
    for (qsizetype i = 0; i + kMaxVersionsPerItem < versions.size(); ++i) removeItemRecursively(versions[i].path);
    if (copied) *copied = contents;
    return written;
}

QList<FileVersion> VersionStore::versionsOfItem(const QString& path) const {
    // Read the identifier without making one: an item without it has none.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString target = canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
    char buffer[128];
    const ssize_t n = ::getxattr(QFile::encodeName(target).constData(), kIdentifierAttribute, buffer, sizeof buffer);
    QString identifier;
    if (n > 0 && isValidIdentifier(QString::fromLatin1(buffer, n))) identifier = QString::fromLatin1(buffer, n);
    else
        identifier = QStringLiteral("path-") +
                     QString::fromLatin1(QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex());
    return versionsInFolder(folderForIdentifier(identifier));
}

// A folder that does not exist lists no names, so an item without versions gives an empty list.
QList<FileVersion> VersionStore::versionsInFolder(const QString& folder) const {
    struct Entry {
        FileVersion version;
        QString stamp;
        int number;
    };
    std::vector<Entry> entries;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                     QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = versionName().match(name);
        if (!match.hasMatch()) continue; // our own temporary items, strangers
        const QDateTime parsed = QDateTime::fromString(match.captured(1), kTimeFormat);
        // The quoted Z in the format is plain text to fromString(), which takes the time as local.
        // Rebuilding from the same date and time in UTC corrects the zone without shifting the
        // hour.
        const QDateTime date(parsed.date(), parsed.time(), QTimeZone::utc());
        const int number = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
        entries.push_back({{folder + QLatin1Char('/') + name, date}, match.captured(1), number});
    }
    // The suffix is compared as a number, since as text "-10" would come before "-2".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });
    QList<FileVersion> result;
    for (const Entry& entry : entries) result.append(entry.version);
    return result;
}

} // namespace platform
