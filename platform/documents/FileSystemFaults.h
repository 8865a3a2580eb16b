#pragma once
// The steps of a write that can fail on their own (a full disk, a failing
// device, a file system without hard links or without RENAME_EXCHANGE), asked
// of one service so that tests can make each of them fail with the error a
// system call would give. Production lets every step run.
//
// The steps of FileWrapper's writes: "write" (a file's contents written),
// "sync" (its fsync), "folder" (the fsync of a new package's folder, before
// it takes its place), "commit" (before the new item takes the old one's
// place by a rename), "carry" (a file left on disk is about to be linked or
// copied), "link" (its hard link: a failure makes it a copy), "exchange"
// (before a package swap), "aside" (after the old package was renamed aside,
// on the path without RENAME_EXCHANGE). createFileExclusively: "write" and
// "sync" as well. VersionStore: "version" (before a version's copy is
// written).
//
// Threading: asked on the thread that writes.
#include "platform/Service.h"

#include <QString>

namespace platform {

class FileSystemFaults {
public:
    virtual ~FileSystemFaults() = default;

    QUIVER_SERVICE(FileSystemFaults)

    // The errno the step fails with (ENOSPC, EIO, ...) as a failed system
    // call would, writing the item at path; 0 when the step runs.
    virtual int failure(const QString& step, const QString& path) const = 0;
    // False: renameat2(RENAME_EXCHANGE) is taken as unsupported, as on file
    // systems without it.
    virtual bool exchangeSupported() const = 0;
};

} // namespace platform
