#pragma once
// Copies of saved notes, kept under platform::versionsFolder()
// ("<data>/Quiver Versions"). Each note has its own folder, named by a stable
// identifier of the note: a UUID kept in the note's extended attribute
// "user.quiver.version-id" (it follows the note through renames and atomic
// saves, which keep user attributes). Where the file system takes no extended
// attributes, the identifier is "path-" and the SHA-1 of the canonical path.
// Each version is a complete copy (file, or package folder) named by the UTC
// time it was taken, "yyyyMMddTHHmmss.zzzZ" (with "-N" when that name is
// taken) followed by the note's extension; the time is the scheduler's wall
// clock. Only the newest 50 are kept.
// Files inside a package larger than kSharedFileSize are hard links to the
// note's file where the file system allows them (copies elsewhere).
#include "platform/documents/DocumentError.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace platform {

class FileWrapper;

struct FileVersion {
    QString path;   // the copy
    QDateTime date; // when it was taken (UTC)
};

class VersionStore {
public:
    static constexpr int kMaxVersionsPerItem = 50;
    static constexpr const char* kIdentifierAttribute = "user.quiver.version-id";
    static constexpr qint64 kSharedFileSize = 16LL * 1024 * 1024;

    // A store under root (the versions folder when empty).
    explicit VersionStore(const QString& root = QString());

    QString root() const { return root_; }

    // The identifier of the item, made and stored on it when it has none.
    QString identifierForItem(const QString& path) const;

    // Copies the item as a new version and prunes the oldest beyond 50.
    // Answers the copy's path, or an empty string with the error; copied
    // receives what was read from the item and copied.
    QString addVersionOfItem(const QString& path, DocumentError* error = nullptr, FileWrapper* copied = nullptr) const;

    // The versions of the item, oldest first.
    QList<FileVersion> versionsOfItem(const QString& path) const;

private:
    QString folderForIdentifier(const QString& identifier) const;
    QList<FileVersion> versionsInFolder(const QString& folder) const;
    QString root_;
};

} // namespace platform
