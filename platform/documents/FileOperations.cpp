/*
 * Creates, copies, moves, links, trashes and deletes items on disk, and repairs a folder after a
 * save that was cut short. Names are claimed with exclusive system calls, and when one turns out
 * to be occupied the folder operations go on to the next numbered name. Moves try a rename first
 * and fall back to copy, sync and delete across file systems. Failures come back through an
 * optional DocumentError, whose domain and code the callers here test to choose between retrying
 * and giving up. Replacement marks and temporary names share one naming scheme:
 * siblingTemporaryPath writes it, and settleInterruptedWrites later parses it to finish or undo
 * the work.
 */
#include "platform/documents/FileOperations.h"
#include "platform/documents/FileSystemFaults.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/documents/FileSystemPrivate.h"
#include "platform/documents/FileWrapper.h"
#include "platform/documents/ItemContents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

// Joins the step and the system's text for the code: 13 with “Reading “/a/b”” gives “Reading
// “/a/b”: Permission denied”.
DocumentError DocumentError::posix(int err, const QString& what) {
    return {QString::fromLatin1(kPosixErrorDomain), err,
            what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err))};
}

namespace detail {

// Loops because write may accept fewer bytes than it was given: if 40000 of 65536 go out, the next
// pass starts 40000 further on with 25536 left. An interrupted call is repeated. On false, errno
// still holds the failed write's reason, which callers read. Empty input succeeds without a write.
bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Makes changes to the folder's entries (a new name, a rename, a removal) durable; syncing a file
// does not by itself promise that its name survives a power loss. Answers 0 or an errno value. The
// calls below ignore it, so a failed folder sync does not fail their operation.
int syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Keeps errno before close, which may overwrite it.
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// The name stays in the target's folder so that a later rename does not cross file systems. For
// “/d/a.rtf” and the tag “old” it is like “/d/.a.rtf.old-1f.tmp”. The random part is a 32-bit
// number in hex, so 1 to 8 digits, which the pattern in settleInterruptedWrites relies on: change
// both together.
QString siblingTemporaryPath(const QString& target, const char* tag) {
    const QFileInfo info(target);
    const QString random = QString::number(QRandomGenerator::global()->generate(), 16);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QString::fromLatin1(tag) +
           QLatin1Char('-') + random + QStringLiteral(".tmp");
}

DocumentError existsError(const QString& path) {
    return DocumentError::cocoa(kFileWriteFileExistsError,
                                QStringLiteral("An item named “%1” already exists.").arg(path));
}

bool renameNoReplace(const QString& from, const QString& to, DocumentError* error) {
    const QByteArray nativeFrom = QFile::encodeName(from);
    const QByteArray nativeTo = QFile::encodeName(to);
    // The kernel checks for the destination and renames in one step, so an item that appears at
    // the last moment is not replaced.
    if (::renameat2(AT_FDCWD, nativeFrom.constData(), AT_FDCWD, nativeTo.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        setError(error, existsError(to));
        return false;
    }
    // These three codes can mean that the flag is not supported, and lead to the plain rename
    // below. EINVAL also comes from moving a folder into itself; the plain rename then fails too
    // and reports it. EXDEV leaves here as a POSIX error, which moveToFreePath looks for.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Moving “%1” to “%2”").arg(from, to)));
        return false;
    }
    // A file system without RENAME_NOREPLACE: check, then rename.
    if (itemExistsAtPath(to)) {
        setError(error, existsError(to));
        return false;
    }
    if (::rename(nativeFrom.constData(), nativeTo.constData()) != 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Moving “%1” to “%2”").arg(from, to)));
        return false;
    }
    return true;
}

} // namespace detail

namespace {

// Works on the text of the path and resolves no links, so a path that names a link goes on naming
// the link and not its target. It also drops a trailing slash, which would leave fileName() empty.
QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Expects cleaned paths. The character after the prefix must be a slash, so “/a/bc” is not inside
// “/a/b”. Reading it stays in range because a path that starts with the folder and differs from it
// is longer. The root needs its own case, as it already ends in the slash.
bool lexicallyInside(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty() || path == folder) return false;
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// Splits a file name into base and extension; a leading dot is no extension.
void splitName(const QString& name, QString* base, QString* extension) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0): “.profile” stays whole, while “a.tar.gz”
    // splits into “a.tar” and “gz”.
    if (dot <= 0) {
        *base = name;
        extension->clear();
    } else {
        *base = name.left(dot);
        *extension = name.mid(dot + 1);
    }
}

// Number 1 stands for the plain name, so loops can start at 1: “a.rtf” gives “a.rtf”, then
// “a-2.rtf”, “a-3.rtf”. The number goes before the extension to keep the file's type.
QString numberedPath(const QString& folder, const QString& name, int number) {
    if (number < 2) return folder + QLatin1Char('/') + name;
    QString base, extension;
    splitName(name, &base, &extension);
    QString numbered = base + QLatin1Char('-') + QString::number(number);
    if (!extension.isEmpty()) numbered += QLatin1Char('.') + extension;
    return folder + QLatin1Char('/') + numbered;
}

// Exclusive bound that makes the search for a name end; the last number tried is 99999.
constexpr int kMaxFreeNameAttempts = 100000;

// Reads by path and writes through fd when one is given. copyItemExclusively ignores the result,
// so a destination that cannot store the attributes does not fail the copy.
bool copyUserAttributes(const QString& from, const QString& to, int fd = -1) {
    return writeUserExtendedAttributes(to, readUserExtendedAttributes(from), fd);
}

// Copies an item to a path where nothing exists, never following links.
// *created tells whether the item at `to` was made here (and may be removed).
bool copyItemExclusively(const QString& from, const QString& to, DocumentError* error, bool* created) {
    *created = false;
    const QByteArray nativeFrom = QFile::encodeName(from);
    const QByteArray nativeTo = QFile::encodeName(to);
    struct stat st {};
    // lstat describes a link itself, so links are copied as links below and a link to a folder is
    // not entered.
    if (::lstat(nativeFrom.constData(), &st) != 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Reading “%1”").arg(from)));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray linkText(4096, '\0');
        const ssize_t n = ::readlink(nativeFrom.constData(), linkText.data(), size_t(linkText.size()));
        // readlink adds no terminating zero, so the text is cut to the n bytes it returned, and
        // the new QByteArray supplies the zero that symlink needs.
        if (n < 0 || ::symlink(QByteArray(linkText.constData(), n).constData(), nativeTo.constData()) != 0) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Copying the link “%1”").arg(from)));
            return false;
        }
        *created = true;
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        // Owner-only but writable at first: a source folder with mode 0555 could not be filled if
        // its mode were set now. The real mode follows once the children and attributes are in.
        // mkdir fails on an occupied name, which leaves *created false.
        if (::mkdir(nativeTo.constData(), 0700) != 0) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Creating “%1”").arg(to)));
            return false;
        }
        *created = true;
        const QStringList names = QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            bool childCreated = false;
            // childCreated is not passed up: this folder's own *created is already true, so the
            // outermost caller removes the whole partial tree.
            if (!copyItemExclusively(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name, error,
                                     &childCreated))
                return false;
        }
        copyUserAttributes(from, to);
        ::chmod(nativeTo.constData(), st.st_mode & 07777);
        return true;
    }
    // FIFOs, sockets and devices are refused, since reading one could block or never end. One such
    // item inside a folder fails the whole folder's copy.
    if (!S_ISREG(st.st_mode)) {
        setError(error, DocumentError::cocoa(kFileReadUnknownError,
                                             QStringLiteral("“%1” is neither a file nor a folder.").arg(from)));
        return false;
    }
    // The item may have changed since lstat. O_NOFOLLOW refuses a link put there meanwhile, and
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer.
    const int in = ::open(nativeFrom.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Reading “%1”").arg(from)));
        return false;
    }
    detail::FdCloser inCloser{in};
    // O_EXCL fails with EEXIST before *created is set, so callers do not delete an item somebody
    // else made. Mode 0600 keeps the contents private until the source's mode is applied at the
    // end.
    const int out = ::open(nativeTo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Creating “%1”").arg(to)));
        return false;
    }
    *created = true;
    detail::FdCloser outCloser{out};
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && !detail::writeAll(out, QByteArray::fromRawData(buffer, n)))) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Copying “%1”").arg(from)));
            return false;
        }
        if (n == 0) break;
    }
    // Attributes go on before the mode: Linux checks user attributes against the file's permission
    // bits, so a copy already set to 0444 could refuse them.
    copyUserAttributes(from, to, out);
    ::fchmod(out, st.st_mode & 07777);
    // A move deletes the source after this copy succeeds, so the contents must have reached the
    // disk before true is answered.
    if (::fsync(out) != 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Copying “%1”").arg(from)));
        return false;
    }
    return true;
}

} // namespace

// Compares twice. The cleaned text also works for items that do not exist yet; the canonical paths
// see through links, so with “/tmp/l” linking to “/data/b”, “/data/b/x” is inside “/tmp/l”.
// canonicalFilePath is empty for a missing item, which makes the second test false. A folder is
// not inside itself.
bool isInsideFolder(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    if (lexicallyInside(cleanAbsolute(path), cleanAbsolute(folder))) return true;
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalPath.isEmpty() && !canonicalFolder.isEmpty() && lexicallyInside(canonicalPath, canonicalFolder);
}

// A link whose target is gone counts as existing, because its name is taken. Any failure of lstat,
// such as a folder that may not be searched, reads as absent.
bool itemExistsAtPath(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Only looks and reserves nothing: another process can take the name before it is used, so the
// creating call must still be exclusive. The search starts at 2 because the plain name was just
// found taken. Answers an empty string when the numbers run out.
QString freePathFor(const QString& path) {
    if (!itemExistsAtPath(path)) return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = info.fileName();
    for (int number = 2; number < kMaxFreeNameAttempts; ++number) {
        const QString candidate = numberedPath(folder, name, number);
        if (!itemExistsAtPath(candidate)) return candidate;
    }
    return {};
}

bool createFileExclusively(const QString& path, const QByteArray& bytes, DocumentError* error) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, errno == EEXIST ? detail::existsError(path)
                                        : DocumentError::posix(errno, QStringLiteral("Creating “%1”").arg(path)));
        return false;
    }
    const FileSystemFaults& faults = FileSystemFaults::instance();
    // faults.failure is asked after the real step has succeeded, and a nonzero answer is treated
    // as that step's errno. Each later step runs only while err is 0, so the first failure is the
    // one reported.
    int err = detail::writeAll(fd, bytes) ? faults.failure(QStringLiteral("write"), path) : errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (err == 0) err = faults.failure(QStringLiteral("sync"), path);
    ::close(fd);
    if (err != 0) {
        ::unlink(native.constData()); // our own, incomplete file
        setError(error, DocumentError::posix(err, QStringLiteral("Writing “%1”").arg(path)));
        return false;
    }
    detail::syncFolder(QFileInfo(path).absolutePath());
    return true;
}

QString createNewItemInFolder(const QString& folder, const QString& name, const FileWrapper& contents,
                              DocumentError* error) {
    const QString cleanFolder = cleanAbsolute(folder);
    // The existence test saves a pointless attempt; the exclusive creation is what settles who
    // gets the name. If “a.rtf” is taken, “a-2.rtf” is tried.
    for (int number = 1; number < kMaxFreeNameAttempts; ++number) {
        const QString candidate = numberedPath(cleanFolder, name, number);
        if (itemExistsAtPath(candidate)) continue;
        DocumentError attemptError;
        bool created = false;
        if (contents.isRegularFile())
            created = createFileExclusively(candidate, contents.regularFileContents(), &attemptError);
        else created = contents.writeToNewPath(candidate, &attemptError);
        if (created) return candidate;
        // Only an occupied name is worth another number. A full disk or a missing folder would
        // fail the same way for each, so any other error ends the search and is handed back.
        if (attemptError.domain == QLatin1String(kCocoaErrorDomain) && attemptError.code == kFileWriteFileExistsError)
            continue; // taken meanwhile: the next number
        setError(error, attemptError);
        return {};
    }
    setError(error, DocumentError::cocoa(kFileWriteUnknownError,
                                         QStringLiteral("No free name for “%1” in “%2”.").arg(name, folder)));
    return {};
}

namespace {

// One attempt to move source to a free destination. *taken tells that the
// destination was found occupied (the caller may try another name).
bool moveToFreePath(const QString& source, const QString& destination, DocumentError* error, bool* taken) {
    *taken = false;
    DocumentError attemptError;
    if (detail::renameNoReplace(source, destination, &attemptError)) {
        detail::syncFolder(QFileInfo(destination).absolutePath());
        return true;
    }
    // The domain is checked with the code because the same number can mean something else in
    // another domain.
    if (attemptError.code == kFileWriteFileExistsError && attemptError.domain == QLatin1String(kCocoaErrorDomain)) {
        *taken = true;
        setError(error, attemptError);
        return false;
    }
    // EXDEV is the one failure that copying can get round; the others are reported as they are.
    if (!(attemptError.domain == QLatin1String(kPosixErrorDomain) && attemptError.code == EXDEV)) {
        setError(error, attemptError);
        return false;
    }
    // Another file system: copy completely, then remove the original.
    bool created = false;
    // created separates two failures. If the copy began, what it left is removed and the move
    // fails for good. If it did not and the code is EEXIST, the name was occupied, and the error
    // becomes the same “already exists” error that the rename gives.
    if (!copyItemExclusively(source, destination, &attemptError, &created)) {
        if (created) removeItemRecursively(destination); // our partial copy, never the source
        else *taken = attemptError.domain == QLatin1String(kPosixErrorDomain) && attemptError.code == EEXIST;
        setError(error, *taken ? detail::existsError(destination) : attemptError);
        return false;
    }
    // The copy's name is made durable before the source goes, so that a crash between the two
    // steps leaves at least one of them.
    detail::syncFolder(QFileInfo(destination).absolutePath());
    if (!removeItemRecursively(source)) // the copy is complete: report, lose nothing
        logLine(QStringLiteral("** “%1” was copied to “%2” but could not be removed **").arg(source, destination));
    return true;
}

} // namespace

// Moves to exactly this path: an occupied destination is an error and no number is added, so taken
// is not used. Moving an item onto its own path fails in that way too.
bool moveItemToPath(const QString& sourcePath, const QString& destinationPath, DocumentError* error) {
    const QString source = cleanAbsolute(sourcePath);
    if (!itemExistsAtPath(source)) {
        setError(error, DocumentError::cocoa(kFileReadNoSuchFileError,
                                             QStringLiteral("The file “%1” doesn’t exist.").arg(source)));
        return false;
    }
    bool taken = false;
    return moveToFreePath(source, cleanAbsolute(destinationPath), error, &taken);
}

namespace {

// Makes an item at the first free numbered name in folder with `make`, which
// answers false and sets *taken when the name it was given is occupied.
template <typename Make>
QString makeAtFreeName(const QString& sourcePath, const QString& folder, DocumentError* error, Make make) {
    // make gets absolute paths, and must report its own error when it fails for a reason other
    // than an occupied name, because the loop then returns without setting one.
    const QString source = cleanAbsolute(sourcePath);
    const QString cleanFolder = cleanAbsolute(folder);
    if (!itemExistsAtPath(source)) {
        setError(error, DocumentError::cocoa(kFileReadNoSuchFileError,
                                             QStringLiteral("The file “%1” doesn’t exist.").arg(source)));
        return {};
    }
    const QString name = QFileInfo(source).fileName();
    for (int number = 1; number < kMaxFreeNameAttempts; ++number) {
        const QString candidate = numberedPath(cleanFolder, name, number);
        if (itemExistsAtPath(candidate)) continue;
        bool taken = false;
        if (make(source, candidate, &taken)) {
            detail::syncFolder(cleanFolder);
            return candidate;
        }
        if (!taken) return {};
    }
    setError(error, DocumentError::cocoa(kFileWriteUnknownError,
                                         QStringLiteral("No free name for “%1” in “%2”.").arg(name, folder)));
    return {};
}

} // namespace

QString moveItemIntoFolder(const QString& sourcePath, const QString& folder, DocumentError* error) {
    return makeAtFreeName(sourcePath, folder, error, [error](const QString& from, const QString& to, bool* taken) {
        return moveToFreePath(from, to, error, taken);
    });
}

// Copying into the item's own folder makes a duplicate: “/d/a.rtf” into “/d” gives “/d/a-2.rtf”.
// EEXIST counts as taken only when nothing was created, which means that the top-level name was
// occupied and not one inside the copy.
QString copyItemIntoFolder(const QString& sourcePath, const QString& folder, DocumentError* error) {
    return makeAtFreeName(sourcePath, folder, error, [error](const QString& from, const QString& to, bool* taken) {
        DocumentError attemptError;
        bool created = false;
        if (copyItemExclusively(from, to, &attemptError, &created)) return true;
        if (created) removeItemRecursively(to); // our partial copy
        else *taken = attemptError.domain == QLatin1String(kPosixErrorDomain) && attemptError.code == EEXIST;
        setError(error, attemptError);
        return false;
    });
}

QString linkItemIntoFolder(const QString& sourcePath, const QString& folder, DocumentError* error) {
    return makeAtFreeName(sourcePath, folder, error, [error](const QString& from, const QString& to, bool* taken) {
        // The source was made absolute by makeAtFreeName, so the link's text resolves from
        // whichever folder holds it.
        if (::symlink(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
        *taken = errno == EEXIST;
        setError(error, DocumentError::posix(errno, QStringLiteral("Linking “%1”").arg(to)));
        return false;
    });
}

QString moveItemToTrash(const QString& path, DocumentError* error) {
    const QString source = cleanAbsolute(path);
    if (!itemExistsAtPath(source)) {
        setError(error, DocumentError::cocoa(kFileReadNoSuchFileError,
                                             QStringLiteral("The file “%1” doesn’t exist.").arg(source)));
        return {};
    }
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/Trash");
    // The desktop trash layout keeps the items in “files” and their records in “info”; both must
    // exist before the move is tried.
    for (const char* sub : {"files", "info"}) {
        const QString folder = trash + QLatin1Char('/') + QLatin1String(sub);
        if (!QDir().mkpath(folder)) {
            setError(error,
                     DocumentError::cocoa(kFileWriteUnknownError,
                                          QStringLiteral("The trash folder “%1” could not be created.").arg(folder)));
            return {};
        }
    }
    ::chmod(QFile::encodeName(trash).constData(), 0700);
    QString pathInTrash;
    // Success is judged by the disk as well as by the return value: the source must be gone and
    // the item must stand at the reported path. An empty path counts as failure, as the caller
    // could not find the item again.
    if (!QFile::moveToTrash(source, &pathInTrash) || pathInTrash.isEmpty() || itemExistsAtPath(source) ||
        !itemExistsAtPath(pathInTrash)) {
        setError(error, DocumentError::cocoa(kFileWriteUnknownError,
                                             QStringLiteral("“%1” could not be moved to the trash.").arg(source)));
        return {};
    }
    return pathInTrash;
}

bool removeItemRecursively(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // An item that is already missing counts as removed, so cleanup can be repeated. Being lstat,
    // it also makes a link to a folder get unlinked below, with the target's contents untouched.
    if (::lstat(native.constData(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        bool ok = true;
        // Hidden and System bring in dot files, dangling links and sockets. An entry left off this
        // list would keep the folder from being empty, and rmdir would fail.
        const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                       QDir::NoDotAndDotDot);
        // The call stands before “&& ok” so that one failure does not stop the remaining entries
        // from being removed.
        for (const QString& name : names) ok = removeItemRecursively(path + QLatin1Char('/') + name) && ok;
        return ::rmdir(native.constData()) == 0 && ok;
    }
    return ::unlink(native.constData()) == 0;
}

ExtendedAttributes readUserExtendedAttributes(const QString& path) {
    ExtendedAttributes result;
    const QByteArray native = QFile::encodeName(path);
    // First asks for the size, then fetches into a buffer of that size. A failure in either call
    // gives an empty list, the same answer as for an item without attributes.
    const ssize_t size = ::llistxattr(native.constData(), nullptr, 0);
    if (size <= 0) return result;
    QByteArray names(size, '\0');
    const ssize_t got = ::llistxattr(native.constData(), names.data(), size_t(names.size()));
    if (got <= 0) return result;
    names.truncate(got);
    for (const QByteArray& name : names.split('\0')) {
        // The names arrive separated and ended by zero bytes, so split also yields an empty last
        // piece, which this test drops along with other namespaces such as “security.”.
        if (!name.startsWith("user.")) continue;
        const ssize_t valueSize = ::lgetxattr(native.constData(), name.constData(), nullptr, 0);
        // An attribute that cannot be read is skipped and the others are kept. An empty value has
        // size 0 and is kept as well.
        if (valueSize < 0) continue;
        QByteArray value(valueSize, '\0');
        const ssize_t read = ::lgetxattr(native.constData(), name.constData(), value.data(), size_t(value.size()));
        if (read < 0) continue;
        value.truncate(read);
        result.append({name, value});
    }
    return result;
}

// Adds or overwrites the listed attributes and leaves others on the item alone. It goes on after a
// failure, so false means that at least one was not written. Without an fd it sets them on a link
// itself, not on its target.
bool writeUserExtendedAttributes(const QString& path, const ExtendedAttributes& attributes, int fd) {
    bool ok = true;
    const QByteArray native = QFile::encodeName(path);
    for (const auto& [name, value] : attributes) {
        const int rc = fd >= 0 ? ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0)
                               : ::lsetxattr(native.constData(), name.constData(), value.constData(),
                                             size_t(value.size()), 0);
        ok = rc == 0 && ok;
    }
    return ok;
}

namespace {

// What identifies an item on disk, as a mark's line: its identity (device
// and inode), and for a file the date of its contents (a package's own date
// moves while its removal runs).
QByteArray itemIdentity(const QString& path) {
    const ItemIdentity item = identityOfItem(path);
    struct stat st {};
    if (!item.isValid() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    QByteArray identity = QByteArray::number(qulonglong(item.device)) + ' ' +
                          QByteArray::number(qulonglong(item.inode));
    // A file gives a line like “2049 131 90.5”, a folder just “2049 131”. With the date, a file
    // rewritten since the mark no longer matches. The nanoseconds are not padded (5 reads “.5”),
    // which is enough because lines are compared for equality and not parsed.
    if (!S_ISDIR(st.st_mode))
        identity += ' ' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
                    QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
    return identity;
}

} // namespace

// Records that newPath is to replace oldPath, so that an interrupted removal of the old item can
// be finished later. Call it while the old item still exists, since its identity is read here, and
// pass the result to removeReplacementMark once the old item is gone. An empty answer means there
// is no mark, which that function accepts.
QString markReplacement(const QString& newPath, const QString& oldPath) {
    const QFileInfo oldInfo(oldPath);
    if (QFileInfo(newPath).absolutePath() != oldInfo.absolutePath()) return {}; // settled per folder
    const QByteArray identity = itemIdentity(oldPath);
    if (identity.isEmpty()) return {};
    const QString mark = detail::siblingTemporaryPath(newPath, "replaces");
    DocumentError error;
    // Replacing “Old.rtf” by “New.rtf” makes a file like “.New.rtf.replaces-3f.tmp” holding
    // “Old.rtf” and, on the next line, its identity. The file name carries the new item, the
    // contents the old one.
    if (!createFileExclusively(mark, oldInfo.fileName().toUtf8() + '\n' + identity + '\n', &error)) {
        logLine(QStringLiteral("** No mark of the replacement of “%1”: %2 **").arg(oldPath, error.description));
        return {};
    }
    detail::syncFolder(oldInfo.absolutePath());
    return mark;
}

void removeReplacementMark(const QString& markPath) {
    if (markPath.isEmpty()) return;
    ::unlink(QFile::encodeName(markPath).constData());
    detail::syncFolder(QFileInfo(markPath).absolutePath());
}

// Treats each matching name as a leftover, whatever its age, so it must not run while a save is
// under way in the folder: that save's temporary files would be deleted. Answers the names of
// entries put back or removed.
QStringList settleInterruptedWrites(const QString& folder) {
    // “.a.rtf.old-1f.tmp” gives the target “a.rtf” and the tag “old”. Names of another form are
    // left alone.
    static const QRegularExpression temporaryName(QStringLiteral("^\\.(.+)\\.(new|old|replaces)-[0-9a-f]{1,8}\\.tmp$"));
    struct Left {
        QStringList newer, older, marks;
    };
    const QDir dir(folder);
    std::map<QString, Left> byTarget;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = temporaryName.match(name);
        if (!match.hasMatch()) continue;
        Left& left = byTarget[match.captured(1)];
        const QString tag = match.captured(2);
        (tag == QLatin1String("new") ? left.newer : tag == QLatin1String("old") ? left.older : left.marks).append(name);
    }
    QStringList settled;
    for (auto& [target, left] : byTarget) {
        const QString targetPath = dir.filePath(target);
        // A “new” item is one that had not reached its target's name and may be incomplete, so it
        // is discarded.
        QStringList remove = left.newer;
        if (!itemExistsAtPath(targetPath) && !left.older.isEmpty()) {
            // Set aside by a replace that did not finish: the old contents go
            // back in place (a second one, if any, is older still).
            // The newest one set aside goes back (the others are older still).
            std::sort(left.older.begin(), left.older.end(), [&dir](const QString& a, const QString& b) {
                return QFileInfo(dir.filePath(a)).lastModified() > QFileInfo(dir.filePath(b)).lastModified();
            });
            DocumentError error;
            // Taken out of the list because what stays in it is deleted below.
            const QString back = left.older.takeFirst();
            if (detail::renameNoReplace(dir.filePath(back), targetPath, &error)) {
                settled.append(back);
                logLine(QStringLiteral("“%1” was put back in place after an interrupted save").arg(targetPath));
            } else {
                logLine(QStringLiteral("** “%1” could not be put back: %2 **").arg(back, error.description));
                continue; // keep everything for the user
            }
        }
        // Reached when the target exists, from before or just restored, or when nothing had been
        // set aside; the remaining old copies are no longer needed.
        remove += left.older;
        for (const QString& mark : left.marks) {
            QFile file(dir.filePath(mark));
            // “Old.rtf”, a newline, the identity and a newline split into three pieces, the last
            // one empty. A mark cut off before its first newline gives fewer than two and removes
            // nothing but itself.
            const QList<QByteArray> lines = file.open(QIODevice::ReadOnly) ? file.read(4096).split('\n')
                                                                           : QList<QByteArray>();
            const QString oldName = lines.isEmpty() ? QString() : QString::fromUtf8(lines[0]);
            // The old item is deleted only if the new one is in place and the recorded identity
            // still fits, so another item since saved under the old name is kept. The name tests
            // confine the deletion to an entry of this folder; “..” would lead out of it.
            if (itemExistsAtPath(targetPath) && lines.size() >= 2 && !oldName.isEmpty() && !oldName.contains('/') &&
                oldName != QLatin1String(".") && oldName != QLatin1String("..") &&
                itemIdentity(dir.filePath(oldName)) == lines[1]) {
                // The new item took its place; the old one had yet to go.
                if (removeItemRecursively(dir.filePath(oldName))) {
                    settled.append(oldName);
                    logLine(QStringLiteral("“%1” was removed: “%2” had taken its place before a save was interrupted")
                                .arg(oldName, target));
                }
            }
            // The mark goes even when the old item was kept, so the question is not raised again
            // on the next run.
            remove.append(mark);
        }
        for (const QString& name : remove)
            if (removeItemRecursively(dir.filePath(name))) settled.append(name);
    }
    if (!settled.isEmpty()) detail::syncFolder(folder);
    return settled;
}

} // namespace platform
