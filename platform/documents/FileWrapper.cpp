/*
 * Reads files and folders into a tree of FileWrapper values and writes such trees back so that the
 * target's name goes from old contents to complete new ones. Reading walks down open folder
 * descriptors, with one ReadState carrying the byte and entry budget through the recursion.
 * Writing builds the whole item under a hidden sibling name, syncs it, gives it the old item's
 * attributes and mode, and only then moves it into place. That last step is a plain rename, an
 * exchange or a set-aside, depending on what is there. Failures on the way remove the temporary
 * item, and FileSystemFaults is asked at the marked steps.
 */
#include "platform/documents/FileWrapper.h"

#include "platform/documents/FileOperations.h"
#include "platform/documents/FileSystemFaults.h"
#include "platform/documents/FileSystemPrivate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Production: every step runs.
class NoFaults final : public FileSystemFaults {
public:
    int failure(const QString&, const QString&) const override { return 0; }
    bool exchangeSupported() const override { return true; }
};

// Allocated once and not destroyed, so it can still be asked while other static objects are being
// torn down at exit.
NoFaults& noFaults() {
    static NoFaults* faults = new NoFaults;
    return *faults;
}

// The budget of one readFromPath call, passed by reference through the whole recursion so that the
// caps hold for the tree and not for each folder. It only refers to the limits, which must outlive
// it.
struct ReadState {
    const FileWrapper::ReadLimits& limits;
    // Bytes loaded into memory so far; files left on disk and link targets are not counted.
    qint64 total = 0;
    // Entries met so far at every depth, whatever their kind.
    int entries = 0;
};

// One error for all the caps: file size, total size, folder depth and number of entries.
DocumentError tooLarge(const QString& path) {
    return DocumentError::cocoa(kFileReadTooLargeError,
                                QStringLiteral("The item “%1” is too large to be read.").arg(path));
}

// Opens name (relative to dirFd) for reading when it is a regular file,
// never through a link and never waiting on a pipe; -1 with the error
// (notRegular names the item as %1) otherwise.
int openRegularFile(int dirFd, const QByteArray& name, const QString& path, const QString& notRegular, struct stat* st,
                    DocumentError* error) {
    // O_NONBLOCK lets the open of a pipe without a writer return at once instead of hanging, and
    // O_NOFOLLOW makes a link at the last component fail. Neither flag changes how a regular file
    // is read.
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Opening “%1”").arg(path)));
        return -1;
    }
    // The type is checked on the descriptor, not on the name, so the item checked is the very one
    // read afterwards. The caller gets its size and mode in st.
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        setError(error, DocumentError::cocoa(kFileReadUnknownError, notRegular.arg(path)));
        return -1;
    }
    return fd;
}

// Reads a regular file from an open descriptor within the size caps.
bool readContents(int fd, const struct stat& st, const QString& path, ReadState& state, QByteArray* out,
                  DocumentError* error) {
    // Refuses by the reported size before anything is allocated. With maxTotalSize 100 and 90
    // bytes already loaded, a 20-byte file gives 110 and fails here, while a 10-byte one gives 100
    // and passes.
    if (st.st_size > state.limits.maxFileSize || state.total + st.st_size > state.limits.maxTotalSize) {
        setError(error, tooLarge(path));
        return false;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, DocumentError::posix(errno, QStringLiteral("Reading “%1”").arg(path)));
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
        // The size from fstat is only a snapshot, so the caps are tested again after each block. A
        // file that is being appended to thus cannot run past them by more than one buffer.
        if (bytes.size() > state.limits.maxFileSize ||
            state.total + bytes.size() > state.limits.maxTotalSize) { // grew while reading
            setError(error, tooLarge(path));
            return false;
        }
    }
    // Charged only on success and with the bytes really read, which may differ from st_size.
    state.total += bytes.size();
    *out = std::move(bytes);
    return true;
}

// Declared ahead because readEntry and readDirectory call each other, one level of the tree at a
// time.
bool readDirectory(int dirFd, const QString& path, int depth, ReadState& state, FileWrapper* out, DocumentError* error);

// Reads the entry `name` of the folder open as dirFd, following no link.
bool readEntry(int dirFd, const QByteArray& name, const QString& path, int depth, ReadState& state, FileWrapper* out,
               DocumentError* error) {
    struct stat st {};
    // Looked up relative to the open folder, so renaming a parent during the read does not lead to
    // another tree. The path argument serves error messages and files left on disk.
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Reading “%1”").arg(path)));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlinkat(dirFd, name.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Reading the link “%1”").arg(path)));
            return false;
        }
        // readlinkat adds no terminator; the length it returns is the only end of the target.
        target.truncate(n);
        *out = FileWrapper::symbolicLink(QFile::decodeName(target));
        return true;
    }
    // A negative maxLoadedFileSize turns this off, and oversized files then fail in readContents.
    // When it is on, a file above it, or one that would overrun the total, becomes a reference and
    // leaves state.total as it is. With maxLoadedFileSize 10, a 10-byte file is still loaded and
    // an 11-byte one stays on disk.
    if (S_ISREG(st.st_mode) && state.limits.maxLoadedFileSize >= 0 &&
        (st.st_size > state.limits.maxLoadedFileSize || state.total + st.st_size > state.limits.maxTotalSize)) {
        *out = FileWrapper::regularFileAtPath(path); // left on disk; carried over when written
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        // A second stat, taken from the opened descriptor: the name may stand for another item
        // since the fstatat above, and readContents must judge the size of what it reads.
        struct stat fst {};
        const int fd = openRegularFile(dirFd, name, path, QStringLiteral("“%1” changed while it was read."), &fst,
                                       error);
        if (fd < 0) return false;
        detail::FdCloser closer{fd};
        QByteArray bytes;
        if (!readContents(fd, fst, path, state, &bytes, error)) return false;
        *out = FileWrapper::regularFile(bytes);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Opening the folder “%1”").arg(path)));
            return false;
        }
        detail::FdCloser closer{fd};
        // The descriptor stays open until the subfolder is read, so a read holds one open folder
        // for each level it is in; maxDepth bounds that too.
        return readDirectory(fd, path, depth + 1, state, out, error);
    }
    // A pipe, socket or device is recorded by kind alone and is not opened. Such a wrapper can be
    // kept in the tree, but writeNewItem refuses it.
    if (state.limits.keepSpecialItems) {
        *out = FileWrapper::special();
        return true;
    }
    setError(error, DocumentError::cocoa(kFileReadUnknownError,
                                         QStringLiteral("“%1” is neither a file nor a folder.").arg(path)));
    return false;
}

bool readDirectory(int dirFd, const QString& path, int depth, ReadState& state, FileWrapper* out,
                   DocumentError* error) {
    // The item passed to readFromPath has depth 0. With maxDepth 2, root/a/b is still read, and a
    // folder root/a/b/c fails the whole read.
    if (depth > state.limits.maxDepth) {
        setError(error, tooLarge(path));
        return false;
    }
    // closedir closes the descriptor it was given, while dirFd is still needed to open the
    // entries, so the listing works on a duplicate.
    const int listFd = ::dup(dirFd);
    if (listFd < 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Listing “%1”").arg(path)));
        return false;
    }
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Listing “%1”").arg(path)));
        ::close(listFd);
        return false;
    }
    // All names are collected first, so the directory stream is closed before the recursion goes
    // deeper.
    QList<QByteArray> names;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero before each call.
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.append(name);
        // Cleared again because the work on the name may have changed errno, which would turn a
        // normal end into an error.
        errno = 0;
    }
    // Saved before closedir can overwrite it.
    const int listError = errno;
    ::closedir(dir);
    if (listError != 0) {
        setError(error, DocumentError::posix(listError, QStringLiteral("Listing “%1”").arg(path)));
        return false;
    }
    FileWrapper folder = FileWrapper::directory();
    for (const QByteArray& name : names) {
        // Counted before the comparison: with maxEntries 3 the third entry is accepted and the
        // fourth fails the read. The count runs on through subfolders.
        if (++state.entries > state.limits.maxEntries) {
            setError(error, tooLarge(path));
            return false;
        }
        const QString childName = QFile::decodeName(name);
        FileWrapper child;
        if (!readEntry(dirFd, name, path + QLatin1Char('/') + childName, depth, state, &child, error)) return false;
        folder.addFileWrapper(childName, child);
    }
    *out = std::move(folder);
    return true;
}

// The errno the step fails with in this run (FileSystemFaults), or 0.
int fault(const char* step, const QString& path) {
    // The service is looked up at each step rather than kept, so the current instance answers.
    return FileSystemFaults::instance().failure(QString::fromLatin1(step), path);
}

DocumentError injectedFailure(int err, const QString& path) {
    return DocumentError::posix(err, QStringLiteral("Writing “%1”").arg(path));
}

// Creates path as the regular file at source, which is never followed
// through a link: a hard link where the file system allows one (the file
// stays the very same), else a copy with the same permissions and dates.
bool carryFile(const QString& source, const QString& path, DocumentError* error) {
    // The source is opened before linking, even though a link needs no descriptor: st then
    // identifies the file to keep, and the descriptor remains a sure source for the copy if the
    // name changes.
    struct stat st {};
    const int in = openRegularFile(AT_FDCWD, QFile::encodeName(source), source,
                                   QStringLiteral("“%1” is no longer a regular file."), &st, error);
    if (in < 0) return false;
    detail::FdCloser inCloser{in};
    if (const int err = fault("carry", path)) {
        setError(error, injectedFailure(err, path));
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    // A "link" fault is no error here; it skips linkat and goes on to the copy, as a file system
    // without hard links would.
    if (!fault("link", path) &&
        ::linkat(AT_FDCWD, QFile::encodeName(source).constData(), AT_FDCWD, native.constData(), 0) == 0) {
        // The link is of the item at the path now; keep it only when that is
        // still the file checked above.
        struct stat linked {};
        if (::lstat(native.constData(), &linked) == 0 && linked.st_dev == st.st_dev && linked.st_ino == st.st_ino)
            return true;
        ::unlink(native.constData());
    }
    // Reached when linking failed, whatever the reason, or when the link turned out to be another
    // file. O_EXCL makes an occupied name fail with EEXIST. The umask may trim the mode given to
    // open, which is why fchmod sets it again.
    const int out = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 0777);
    if (out < 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Creating “%1”").arg(path)));
        return false;
    }
    detail::FdCloser outCloser{out};
    ::fchmod(out, st.st_mode & 0777);
    int err = 0;
    for (;;) {
        // With null offsets both descriptors advance their own positions. If the kernel copy gives
        // up part way, the loop below therefore continues from the byte reached instead of
        // starting over. Up to 1 GiB is asked for per call, and 0 means the end of the source.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR) continue;
        // These four errors mean that this kind of copy is not available for the two files, so the
        // copy goes on by hand. Others, such as ENOSPC, are real failures.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            err = errno;
            break;
        }
        char buffer[65536]; // no in-kernel copy here: by hand
        for (;;) {
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) err = errno;
            if (got <= 0) break;
            // fromRawData wraps the buffer without copying it, which holds only because writeAll
            // is done with it before the next read.
            if (!detail::writeAll(out, QByteArray::fromRawData(buffer, got))) {
                err = errno;
                break;
            }
        }
        break;
    }
    // The dates go on after the last byte, as each write would set the modification time anew, and
    // before fsync.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (err == 0) ::futimens(out, times); // the copy keeps the file's dates
    if (err == 0 && ::fsync(out) != 0) err = errno;
    // A partial copy stays at path; writeSiblingTemporary removes it together with the rest of the
    // temporary item.
    if (err != 0) {
        setError(error, DocumentError::posix(err, QStringLiteral("Copying “%1”").arg(source)));
        return false;
    }
    return true;
}

// Writes a new item at path; fails when anything exists there.
bool writeNewItem(const FileWrapper& wrapper, const QString& path, DocumentError* error) {
    // Works recursively and does not clean up after itself: on failure, whatever was created stays
    // for the caller to remove. Each item is created with a call that fails on an existing name,
    // so nothing is overwritten.
    const QByteArray native = QFile::encodeName(path);
    switch (wrapper.kind()) {
    case FileWrapper::Kind::RegularFile: {
        // Contents left on disk at reading time are fetched only now, so the source file must
        // still exist when the tree is written.
        if (!wrapper.isContentsLoaded()) return carryFile(wrapper.contentsSourcePath(), path, error);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Creating “%1”").arg(path)));
            return false;
        }
        // The fault is asked for only after the real write succeeded; otherwise errno from
        // writeAll is taken at once, before another call can change it.
        int err = detail::writeAll(fd, wrapper.regularFileContents()) ? fault("write", path) : errno;
        if (err == 0 && ::fsync(fd) != 0) err = errno;
        if (err == 0) err = fault("sync", path);
        ::close(fd);
        if (err != 0) {
            setError(error, DocumentError::posix(err, QStringLiteral("Writing “%1”").arg(path)));
            return false;
        }
        return true;
    }
    case FileWrapper::Kind::Directory: {
        if (::mkdir(native.constData(), 0777) != 0) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Creating the folder “%1”").arg(path)));
            return false;
        }
        // Children come before the folder's own sync, which then covers all their entries. The
        // first child that fails ends the write.
        for (const auto& [name, child] : wrapper.fileWrappers()) {
            if (!writeNewItem(child, path + QLatin1Char('/') + name, error)) return false;
        }
        int err = detail::syncFolder(path);
        if (err == 0) err = fault("folder", path);
        if (err != 0) {
            setError(error, DocumentError::posix(err, QStringLiteral("Writing the folder “%1”").arg(path)));
            return false;
        }
        return true;
    }
    case FileWrapper::Kind::SymbolicLink:
        if (::symlink(QFile::encodeName(wrapper.symbolicLinkDestination()).constData(), native.constData()) != 0) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Creating the link “%1”").arg(path)));
            return false;
        }
        return true;
    case FileWrapper::Kind::Special:
        setError(error, DocumentError::cocoa(
                            kFileWriteUnknownError,
                            QStringLiteral("“%1” would be a pipe or device, which is never written.").arg(path)));
        return false;
    case FileWrapper::Kind::None: break;
    }
    setError(error, DocumentError::cocoa(kFileWriteUnknownError,
                                         QStringLiteral("There is nothing to write to “%1”.").arg(path)));
    return false;
}

// Writes into a fresh sibling temporary item; answers its path or empty.
QString writeSiblingTemporary(const FileWrapper& wrapper, const QString& target, DocumentError* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temporary = detail::siblingTemporaryPath(target, "new");
        // Errors are gathered locally, so a clash followed by a successful retry leaves nothing in
        // the caller's error.
        DocumentError writeError;
        if (writeNewItem(wrapper, temporary, &writeError)) return temporary;
        // With EEXIST the item at that name may belong to someone else, so it is left alone and a
        // new name is drawn. Other failures fall through to the removal of our partial item.
        if (itemExistsAtPath(temporary) && writeError.code == EEXIST) continue; // name clash: retry
        removeItemRecursively(temporary);
        // The user knows the item by its own name, not the temporary one.
        writeError.description.replace(temporary, target);
        setError(error, writeError);
        return {};
    }
    setError(error, DocumentError::cocoa(kFileWriteUnknownError,
                                         QStringLiteral("No temporary name is free beside “%1”.").arg(target)));
    return {};
}

// The final path a write replaces: a symbolic link at path is resolved.
QString resolveFinalPath(const QString& path) {
    // absoluteFilePath does not resolve links, so lstat still sees a link at the last component.
    // Without resolving it, the final rename would replace the link itself and leave the file it
    // points to unchanged.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    if (::lstat(QFile::encodeName(absolute).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // canonicalFilePath is empty when the link leads to nothing that exists.
        const QString canonical = QFileInfo(absolute).canonicalFilePath();
        if (!canonical.isEmpty()) return canonical;
        return QFileInfo(absolute).symLinkTarget(); // a dangling link: write its target
    }
    return absolute;
}

// The permission bits an item of the other kind takes over from `st`: a
// package made from a file can be entered wherever the file could be read,
// and a file made from a package is not executable.
mode_t carriedMode(const struct stat& st, FileWrapper::Kind newKind) {
    const mode_t mode = st.st_mode & 07777;
    const bool wasDirectory = S_ISDIR(st.st_mode);
    const bool isDirectory = newKind == FileWrapper::Kind::Directory;
    // Between items of the same kind all twelve bits pass unchanged, setuid, setgid and sticky
    // included; a change of kind drops those three.
    if (wasDirectory == isDirectory) return mode;
    // Each read bit (4) shifted right by two gives the execute bit (1) of the same class. A file
    // with 0640 has read bits 0440, which become 0110, so the package gets 0750.
    if (isDirectory) return (mode & 0777) | ((mode & 0444) >> 2);
    // A package with 0755 gives a file with 0644.
    return mode & 0666;
}

// Gives the new item what belongs to the item rather than to its contents:
// the user extended attributes and the permission bits of `from`.
void carryItemAttributes(const QString& from, const struct stat& st, const QString& to, FileWrapper::Kind newKind) {
    // Attributes come before the mode: setting user attributes needs write permission on the item,
    // which a read-only mode would take away. An attribute that cannot be set does not stop the
    // write.
    writeUserExtendedAttributes(to, readUserExtendedAttributes(from));
    // Skipped when the old item is a link, whose own mode bits say nothing about access.
    if (!S_ISLNK(st.st_mode)) ::chmod(QFile::encodeName(to).constData(), carriedMode(st, newKind));
}

// Puts the complete temporary file in the place of the regular file target.
bool renameOver(const QString& temporary, const QString& target, DocumentError* error) {
    // rename replaces the old file in one step, so a reader finds either the old or the new one.
    // It works because the temporary item is a sibling on the same file system.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0) return true;
    setError(error, DocumentError::posix(errno, QStringLiteral("Replacing “%1”").arg(target)));
    return false;
}

// Puts the complete temporary item in the place of the existing target.
bool swapIntoPlace(const QString& temporary, const QString& target, DocumentError* error) {
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    const QByteArray nativeTarget = QFile::encodeName(target);
    if (const int err = fault("exchange", target)) {
        setError(error, injectedFailure(err, target));
        return false;
    }
    if (FileSystemFaults::instance().exchangeSupported()) {
        // A plain rename cannot put a folder over a file or over a folder with contents. The
        // exchange swaps both names at once, so target is not missing at any moment.
        if (::renameat2(AT_FDCWD, nativeTemporary.constData(), AT_FDCWD, nativeTarget.constData(), RENAME_EXCHANGE) ==
            0) {
            removeItemRecursively(temporary); // now holds the old item
            return true;
        }
        // These errors mean that the kernel or file system lacks the exchange, and the code falls
        // through to the two renames. Any other error ends here with both items where they were.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            setError(error, DocumentError::posix(errno, QStringLiteral("Replacing “%1”").arg(target)));
            return false;
        }
    }
    // Without an exchange: the old item aside, the new one in, the old removed.
    const QString aside = detail::siblingTemporaryPath(target, "old");
    if (::rename(nativeTarget.constData(), QFile::encodeName(aside).constData()) != 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Replacing “%1”").arg(target)));
        return false;
    }
    // Asked while target is empty, so a test can exercise the way back.
    int err = fault("aside", target);
    if (err == 0 && ::rename(nativeTemporary.constData(), nativeTarget.constData()) != 0) err = errno;
    if (err != 0) {
        ::rename(QFile::encodeName(aside).constData(), nativeTarget.constData()); // put the old one back
        setError(error, DocumentError::posix(err, QStringLiteral("Replacing “%1”").arg(target)));
        return false;
    }
    // Only now, with the new item in place, is the old one given up.
    removeItemRecursively(aside);
    return true;
}

} // namespace

QUIVER_DEFINE_SERVICE(FileSystemFaults, noFaults())

FileWrapper::FileWrapper() = default;
FileWrapper::~FileWrapper() = default;
FileWrapper::FileWrapper(const FileWrapper&) = default;
FileWrapper& FileWrapper::operator=(const FileWrapper&) = default;
FileWrapper::FileWrapper(FileWrapper&&) noexcept = default;
FileWrapper& FileWrapper::operator=(FileWrapper&&) noexcept = default;

FileWrapper FileWrapper::regularFile(const QByteArray& contents) {
    FileWrapper w;
    w.kind_ = Kind::RegularFile;
    w.contents_ = contents;
    return w;
}

FileWrapper FileWrapper::directory() {
    FileWrapper w;
    w.kind_ = Kind::Directory;
    return w;
}

FileWrapper FileWrapper::regularFileAtPath(const QString& sourcePath) {
    FileWrapper w;
    w.kind_ = Kind::RegularFile;
    // Made absolute at once, so a later change of the working directory does not make it mean
    // another file. Nothing is opened or checked until the wrapper is written.
    w.sourcePath_ = QFileInfo(sourcePath).absoluteFilePath();
    return w;
}

FileWrapper FileWrapper::special() {
    FileWrapper w;
    w.kind_ = Kind::Special;
    return w;
}

FileWrapper FileWrapper::symbolicLink(const QString& target) {
    FileWrapper w;
    w.kind_ = Kind::SymbolicLink;
    w.linkTarget_ = target;
    return w;
}

// The pointer leads into this wrapper's own children, so it must not be used after that child is
// removed or the wrapper is gone. Null when the name is absent.
const FileWrapper* FileWrapper::child(const QString& name) const {
    const auto it = children_.find(name);
    return it == children_.end() ? nullptr : &it->second;
}

bool FileWrapper::addFileWrapper(const QString& name, const FileWrapper& wrapper) {
    // Names later become path components in writeNewItem, so anything that could lead out of the
    // folder or cut the path short is refused: "../x" fails on the slash, ".." by itself. An empty
    // wrapper is refused too, as it could not be written.
    if (kind_ != Kind::Directory || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QChar(0)) || !wrapper.isValid())
        return false;
    // The child is a copy that carries the key as its filename; the caller's wrapper keeps its
    // own. A child already under that name is replaced.
    FileWrapper copy = wrapper;
    copy.filename_ = name;
    children_[name] = std::move(copy);
    return true;
}

bool FileWrapper::addRegularFile(const QString& name, const QByteArray& contents) {
    return addFileWrapper(name, regularFile(contents));
}

void FileWrapper::removeFileWrapper(const QString& name) { children_.erase(name); }

FileWrapper FileWrapper::readFromPath(const QString& path, DocumentError* error) {
    return readFromPath(path, ReadLimits{}, error);
}

FileWrapper FileWrapper::readFromPath(const QString& path, const ReadLimits& limits, DocumentError* error) {
    ReadState state{limits};
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // No O_NOFOLLOW here: a link given as the path itself is followed, while links inside a folder
    // are kept as links by readEntry.
    const int fd = ::open(QFile::encodeName(absolute).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Kept aside because building the messages may change errno.
        const int err = errno;
        if (err == ENOENT)
            setError(error, DocumentError::cocoa(kFileReadNoSuchFileError,
                                                 QStringLiteral("The file “%1” doesn’t exist.").arg(absolute)));
        else setError(error, DocumentError::posix(err, QStringLiteral("Opening “%1”").arg(absolute)));
        return {};
    }
    detail::FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        setError(error, DocumentError::posix(errno, QStringLiteral("Reading “%1”").arg(absolute)));
        return {};
    }
    FileWrapper result;
    // maxLoadedFileSize does not apply at the top: a file read directly is loaded or fails on the
    // size caps, and is not left on disk as a reference.
    if (S_ISREG(st.st_mode)) {
        QByteArray bytes;
        if (!readContents(fd, st, absolute, state, &bytes, error)) return {};
        result = regularFile(bytes);
    } else if (S_ISDIR(st.st_mode)) {
        if (!readDirectory(fd, absolute, 0, state, &result, error)) return {};
    } else {
        setError(error, DocumentError::cocoa(kFileReadUnknownError,
                                             QStringLiteral("“%1” is neither a file nor a folder.").arg(absolute)));
        return {};
    }
    // The name is taken from the path as given, so for a link it is the link's name and not that
    // of its target. Children got theirs in addFileWrapper.
    result.filename_ = QFileInfo(absolute).fileName();
    return result;
}

bool FileWrapper::writeToPath(const QString& path, DocumentError* error) const {
    if (!isValid()) {
        setError(error, DocumentError::cocoa(kFileWriteUnknownError,
                                             QStringLiteral("There is nothing to write to “%1”.").arg(path)));
        return false;
    }
    const QString target = resolveFinalPath(path);
    struct stat st {};
    // Looked up once, before the write; st then decides both the mode carried over and the way the
    // new item is placed.
    const bool exists = ::lstat(QFile::encodeName(target).constData(), &st) == 0;
    const QString temporary = writeSiblingTemporary(*this, target, error);
    if (temporary.isEmpty()) return false;
    // Done on the temporary item, so the new contents do not appear at target with default
    // permissions even for a moment.
    if (exists) carryItemAttributes(target, st, temporary, kind_);
    bool placed = false;
    // Three ways into place. A free target uses a rename that fails if something has appeared
    // there meanwhile; a file over a file is renamed over it; every other pairing, such as a
    // package over a package or over a file, is swapped.
    if (const int err = fault("commit", target)) setError(error, injectedFailure(err, target));
    else if (!exists) placed = detail::renameNoReplace(temporary, target, error);
    else if (kind_ == Kind::RegularFile && S_ISREG(st.st_mode)) placed = renameOver(temporary, target, error);
    else placed = swapIntoPlace(temporary, target, error);
    if (!placed) {
        // A failed placement leaves the new item under its temporary name, so it is removed here,
        // and the old item stands.
        removeItemRecursively(temporary);
        return false;
    }
    // The new item is in place: a failed flush of the folder's entries is
    // no failed save (its contents are on disk, and a later save writes
    // them again anyway).
    detail::syncFolder(QFileInfo(target).absolutePath());
    return true;
}

bool FileWrapper::writeToNewPath(const QString& path, DocumentError* error, const QString& attributesFrom) const {
    if (!isValid()) {
        setError(error, DocumentError::cocoa(kFileWriteUnknownError,
                                             QStringLiteral("There is nothing to write to “%1”.").arg(path)));
        return false;
    }
    // Unlike writeToPath, a link at path is not resolved: it counts as an existing item, dangling
    // or not, and the write is refused.
    const QString target = QFileInfo(path).absoluteFilePath();
    // This early check only spares writing a whole package for nothing. The renameNoReplace below
    // is what decides, as something may appear in the meantime.
    if (itemExistsAtPath(target)) {
        setError(error, detail::existsError(target));
        return false;
    }
    const QString temporary = writeSiblingTemporary(*this, target, error);
    if (temporary.isEmpty()) return false;
    // Used when the new item takes over from one with another name, possibly of the other kind;
    // carriedMode then adapts the bits. If that item cannot be found, the new one keeps its
    // default mode and the write goes on.
    if (!attributesFrom.isEmpty()) {
        struct stat st {};
        if (::lstat(QFile::encodeName(attributesFrom).constData(), &st) == 0)
            carryItemAttributes(attributesFrom, st, temporary, kind_);
    }
    if (const int err = fault("commit", target)) {
        setError(error, injectedFailure(err, target));
        removeItemRecursively(temporary);
        return false;
    }
    if (!detail::renameNoReplace(temporary, target, error)) {
        removeItemRecursively(temporary);
        return false;
    }
    // As in writeToPath, the result is not a reason to fail: the item already stands at its name.
    detail::syncFolder(QFileInfo(target).absolutePath());
    return true;
}

} // namespace platform
