#pragma once
// What a file or package on disk is, apart from its name and dates: its
// identity (device and inode, which a rename keeps) and a digest of its
// contents (which a change of its dates alone, as `touch` makes, keeps).
// Used to tell an outside change of a note's bytes from a bare new date, and
// a renamed note from a new one.
//
// Threading: any thread; each call reads the disk afresh.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

class FileWrapper;

// The item's device and inode, not following a final symbolic link; invalid
// when nothing is there.
struct ItemIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool isValid() const { return inode != 0; }
    bool operator==(const ItemIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const ItemIdentity& other) const { return !(*this == other); }
};
ItemIdentity identityOfItem(const QString& path);

// A digest of everything the item holds: a regular file's bytes; a folder's
// entry names with their digests, in name order; a symbolic link's target
// (never followed); for anything else its kind. Empty when the item, or
// anything inside it, cannot be read.
QByteArray contentDigestOfItem(const QString& path);

// The same digest of an item just read into a wrapper from path: contents
// held in memory are taken from the wrapper, the rest is read from path.
QByteArray contentDigestOfItem(const FileWrapper& wrapper, const QString& path);

// The same digest of contents in a wrapper about to be written (or just
// read): what it holds in memory, and each file whose bytes were left on
// disk from where it lies. Empty when part of it can only be told from the
// disk (a special item).
QByteArray contentDigestOfWrapper(const FileWrapper& wrapper);

} // namespace platform
