#pragma once
// Safe file operations for the user's notes: folder containment by whole path
// components, creation that never overwrites, free names on a clash, moves
// that never replace an existing item, the freedesktop trash, and the user
// extended attributes that follow a file through an atomic replace.
#include "platform/documents/DocumentError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace platform {

class FileWrapper;

// True when path lies strictly inside folder, comparing whole path components
// of the cleaned absolute paths ("/x/Notes Archive/a.rtf" is not inside
// "/x/Notes"; a folder is not inside itself). When both exist, their canonical
// forms (symbolic links resolved) are compared as well.
bool isInsideFolder(const QString& path, const QString& folder);

// Whether anything (a dangling symbolic link included) exists at path.
bool itemExistsAtPath(const QString& path);

// The path itself when nothing exists there; otherwise the first free path of
// the form "<path without extension>-N.<extension>" with N counting from 2
// ("<path>-N" when there is no extension). Only tests existence.
QString freePathFor(const QString& path);

// Creates a new regular file with "fail if it exists" semantics and writes the
// bytes (synced to disk). A failed write removes the file it created; an
// existing file is never touched (error kFileWriteFileExistsError).
bool createFileExclusively(const QString& path, const QByteArray& bytes, DocumentError* error = nullptr);

// Creates a new file or package named `name` in folder; when the name is taken,
// the next free name ("name-2.ext", "name-3.ext", ...) is used, the clash being
// detected by the creation itself, so a file appearing meanwhile is never
// overwritten. Answers the path created, or an empty string with the error.
QString createNewItemInFolder(const QString& folder, const QString& name, const FileWrapper& contents,
                              DocumentError* error = nullptr);

// Moves a file or package into folder under its own name made free. A rename
// that would replace something is never made; across file systems the item is
// copied (contents, mode, user extended attributes, symbolic links as links)
// and the original removed only once the copy is complete. Answers the new
// path, or an empty string with the error (the source then stays in place).
QString moveItemIntoFolder(const QString& sourcePath, const QString& folder, DocumentError* error = nullptr);

// Copies a file, folder or package into folder under its own name made free
// ("name-2.ext", ...). Every item is created exclusively, so nothing is ever
// replaced; a name taken meanwhile moves on to the next one. A partial copy is
// removed. Answers the new path, or an empty string with the error.
QString copyItemIntoFolder(const QString& sourcePath, const QString& folder, DocumentError* error = nullptr);

// Makes a symbolic link to the item (by its absolute path) in folder under
// the item's name made free; a name taken meanwhile moves on to the next one.
QString linkItemIntoFolder(const QString& sourcePath, const QString& folder, DocumentError* error = nullptr);

// Moves a file or package to exactly `destinationPath`, which must be free: an
// existing item there is never replaced (error kFileWriteFileExistsError).
// Across file systems it copies, then removes the original, as above.
bool moveItemToPath(const QString& sourcePath, const QString& destinationPath, DocumentError* error = nullptr);

// Moves the item to the freedesktop trash, creating the trash folders first.
// Answers the item's path inside the trash, or an empty string with the error.
QString moveItemToTrash(const QString& path, DocumentError* error = nullptr);

// Removes a file, or a folder with everything inside (symbolic links are
// removed, never followed). Used for our own temporary items.
bool removeItemRecursively(const QString& path);

// A write that puts a new item in the place of an old one under another name
// (a note switching between RTF and RTFD) lasts from the new item's creation
// to the old one's removal: a crash in between would leave both. Before it
// starts, markReplacement leaves a hidden note beside the new item
// (".<new name>.replaces-<hex>.tmp", naming the old item and its identity,
// synced to disk), and the writer removes it with removeReplacementMark once
// the old item is gone or kept. Answers the mark's path, or empty when it
// could not be written (the write then goes on unmarked).
QString markReplacement(const QString& newPath, const QString& oldPath);
void removeReplacementMark(const QString& markPath);

// Settles what writes interrupted by a crash or a kill left in folder, from
// our own hidden items only: ".<name>.new-<hex>.tmp" (a new version not yet
// in place) is removed; ".<name>.old-<hex>.tmp" (an old version set aside) is
// put back when its place stayed empty, so the last complete contents stand,
// and removed when its place was taken; ".<name>.replaces-<hex>.tmp" finishes
// a replacement whose new item is in place (the old item goes, when it is
// still the very item named, unchanged) and is dropped otherwise. Nothing else
// is touched. Run before the folder is opened, while no write of this process
// is under way. Answers the names it removed or put back.
QStringList settleInterruptedWrites(const QString& folder);

// User extended attributes ("user.*") of an item, not following a final
// symbolic link. An item without attributes, or a file system without them,
// gives an empty list.
using ExtendedAttributes = QList<QPair<QByteArray, QByteArray>>;
ExtendedAttributes readUserExtendedAttributes(const QString& path);
// Sets the attributes on the item (on the open descriptor when fd >= 0).
// Answers false when one could not be set.
bool writeUserExtendedAttributes(const QString& path, const ExtendedAttributes& attributes, int fd = -1);

} // namespace platform
