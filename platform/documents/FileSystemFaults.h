#pragma once
// The steps of a write that can fail on their own (a full disk, a file system
// without hard links or without RENAME_EXCHANGE), asked of one service so that
// tests can make each of them fail. Production lets every step run.
//
// The steps of FileWrapper's writes: "write" (contents written), "commit"
// (before the new item takes the old one's place), "carry" (a file left on
// disk is about to be linked or copied), "link" (its hard link: a failure
// makes it a copy), "exchange" (before a package swap), "aside" (after the old
// package was renamed aside, on the path without RENAME_EXCHANGE).
//
// Threading: asked on the thread that writes.
#include "platform/Service.h"

#include <QString>

namespace platform {

class FileSystemFaults {
public:
    virtual ~FileSystemFaults() = default;

    QUIVER_SERVICE(FileSystemFaults)

    // True: the step fails as a failed system call would (EIO).
    virtual bool fails(const QString& step) const = 0;
    // False: renameat2(RENAME_EXCHANGE) is taken as unsupported, as on file
    // systems without it.
    virtual bool exchangeSupported() const = 0;
};

} // namespace platform
