#pragma once
// Bookmarks of files and folders: signed path records that stand in for the
// system's security-scoped bookmarks.
//
// A record names a path together with the device and inode the file had when
// the record was made, and carries an HMAC-SHA256 signature under a random key
// of this installation (kept in the config folder as "bookmark.key", mode
// 0600, made at the first use). A record whose signature does not check does
// not resolve. A record resolves to its path; it is stale when the path is
// gone or now holds another file (another device or inode), and its path is
// still answered then. Nothing is searched for. The resolution also tells
// what stands at the path now and whether it is on the recorded device, so
// that a caller can tell a file replaced in place (written as a sibling and
// renamed over the old one, which gives it a new inode) from a file that is
// gone.
//
// Layout (all integers big-endian):
//   "QVRB" | version 1 (1 byte) | path length (4 bytes, at most 4096)
//   | path (UTF-8, absolute) | device (8 bytes) | inode (8 bytes)
//   | HMAC-SHA256 of everything before (32 bytes)
// Records come from files the user may have changed: every length is checked
// before it is used.
#include "platform/Service.h"

#include <QByteArray>
#include <QString>
#include <optional>

class Bookmark {
public:
    // What stands at a record's path now.
    enum class Kind { Nothing, RegularFile, Directory, Other };

    struct Resolution {
        QString path;
        bool stale = false;
        Kind kind = Kind::Nothing;
        // Something stands at the path on the device the record names, but
        // with another inode (stale is then set too).
        bool replacedOnSameDevice = false;
    };

    // The record of the file or folder at the path (made absolute), or an empty
    // array when there is nothing there or the key cannot be had; the reason
    // goes to *error then.
    static QByteArray create(const QString& path, QString* error = nullptr);
    // The path of a record, or nothing when the record is malformed or its
    // signature does not check (through BookmarkResolver).
    static std::optional<Resolution> resolve(const QByteArray& record);
    // The signed-record reading itself: what the program's resolver does.
    static std::optional<Resolution> resolveSignedRecord(const QByteArray& record);

    // Where the installation's key lives.
    static QString keyPath();

    static constexpr int kKeyLength = 32;
    static constexpr int kMaximumPathLength = 4096;
};

// What resolves records: a process-wide service whose program instance reads
// the signed record (Bookmark::resolveSignedRecord). Tests install one that
// answers as a slow or failing file system would.
class BookmarkResolver {
    QUIVER_SERVICE(BookmarkResolver)
public:
    virtual ~BookmarkResolver() = default;
    virtual std::optional<Bookmark::Resolution> resolve(const QByteArray& record) = 0;
};
