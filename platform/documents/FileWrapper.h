#pragma once
// The contents of a file system item held in memory: a regular file (its
// bytes), a folder package (named children, recursively) or a symbolic link
// inside a package (its target text, never followed). Read from disk with
// size caps; written to disk atomically, so a crash or a failed write leaves
// the old item or the new one, never neither and never a mix.
//
// A regular file may also stand for a file on disk whose bytes were never
// read (a large file inside a package): writing it carries that file over
// as it is, by a hard link where the file system allows one, else by a copy.
#include "platform/documents/DocumentError.h"

#include <QByteArray>
#include <QString>
#include <map>

namespace platform {

class FileWrapper {
public:
    // Special: a FIFO, device or socket met inside a package when the read
    // keeps such items (ReadLimits::keepSpecialItems); never opened, and a
    // write that holds one fails.
    enum class Kind { None, RegularFile, Directory, SymbolicLink, Special };

    // Limits of a read; an item beyond them is not read (kFileReadTooLargeError).
    struct ReadLimits {
        qint64 maxFileSize = qint64(512) * 1024 * 1024;   // one regular file
        qint64 maxTotalSize = qint64(1024) * 1024 * 1024; // all files together
        int maxEntries = 20000;                           // items inside a package
        int maxDepth = 32;                                // package nesting
        // Inside a package, a regular file larger than this, or one that would
        // take the files read past maxTotalSize, is not read: it is kept as a
        // reference to the file on disk (isContentsLoaded() false).
        // Negative: every file is read (up to the caps above).
        qint64 maxLoadedFileSize = -1;
        // Inside a package, FIFOs, devices and sockets become Special children
        // instead of failing the read.
        bool keepSpecialItems = false;
    };

    FileWrapper(); // Kind::None
    ~FileWrapper();
    FileWrapper(const FileWrapper&);
    FileWrapper& operator=(const FileWrapper&);
    FileWrapper(FileWrapper&&) noexcept;
    FileWrapper& operator=(FileWrapper&&) noexcept;

    static FileWrapper regularFile(const QByteArray& contents);
    static FileWrapper directory();
    static FileWrapper symbolicLink(const QString& target);
    // A regular file whose bytes stay on disk at sourcePath until the wrapper
    // is written. The write fails when sourcePath then is no regular file.
    static FileWrapper regularFileAtPath(const QString& sourcePath);
    static FileWrapper special();

    // Reads the item at path. A symbolic link at path itself is followed (the
    // user may link a note into the folder); links inside a package are kept as
    // links and never followed. Sockets, devices and pipes are not read.
    // Answers a None wrapper with the error on failure.
    static FileWrapper readFromPath(const QString& path, DocumentError* error = nullptr);
    static FileWrapper readFromPath(const QString& path, const ReadLimits& limits, DocumentError* error);

    Kind kind() const { return kind_; }
    bool isValid() const { return kind_ != Kind::None; }
    bool isRegularFile() const { return kind_ == Kind::RegularFile; }
    bool isDirectory() const { return kind_ == Kind::Directory; }
    bool isSymbolicLink() const { return kind_ == Kind::SymbolicLink; }
    bool isSpecial() const { return kind_ == Kind::Special; }
    // False for a regular file whose bytes were left on disk; its contents
    // then read as empty.
    bool isContentsLoaded() const { return sourcePath_.isEmpty(); }
    QString contentsSourcePath() const { return sourcePath_; }

    // The name the item had on disk, or the one given when it was added.
    QString filename() const { return filename_; }
    void setFilename(const QString& name) { filename_ = name; }

    QByteArray regularFileContents() const { return contents_; }
    QString symbolicLinkDestination() const { return linkTarget_; }

    // Children of a directory by name (empty for the other kinds).
    const std::map<QString, FileWrapper>& fileWrappers() const { return children_; }
    const FileWrapper* child(const QString& name) const;
    // Adds or replaces a child; a name with "/" or "." / ".." is refused.
    bool addFileWrapper(const QString& name, const FileWrapper& wrapper);
    bool addRegularFile(const QString& name, const QByteArray& contents);
    void removeFileWrapper(const QString& name);

    // Writes the wrapper at path atomically. An existing item there is replaced
    // only once the new one is complete: a regular file through QSaveFile; a
    // package (or a change between file and package) by writing a sibling
    // temporary item and exchanging the two with renameat2(RENAME_EXCHANGE)
    // (or, where that is unsupported, renaming the old aside, the new in, and
    // removing the old). The user extended attributes and the permission bits
    // of the replaced item are kept. A final symbolic link at path is resolved,
    // so the link's target is replaced and the link stays. Each step may fail
    // through FileSystemFaults (platform/documents/FileSystemFaults.h).
    bool writeToPath(const QString& path, DocumentError* error = nullptr) const;

    // Writes the wrapper at path only when nothing exists there (the check is
    // made by the creation itself). Error kFileWriteFileExistsError on a clash.
    // With attributesFrom, the new item takes over that item's user extended
    // attributes and permission bits (a package made from a file can be
    // entered wherever the file could be read), as a replacing write keeps
    // those of the item it replaces.
    bool writeToNewPath(const QString& path, DocumentError* error = nullptr,
                        const QString& attributesFrom = QString()) const;

private:
    Kind kind_ = Kind::None;
    QString filename_;
    QByteArray contents_;
    QString linkTarget_;
    QString sourcePath_; // a regular file left on disk
    std::map<QString, FileWrapper> children_;
};

} // namespace platform
