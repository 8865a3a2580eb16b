#pragma once
// Small POSIX helpers shared by the document sources; not part of the API.
#include "platform/documents/DocumentError.h"

#include <QByteArray>
#include <QString>
#include <unistd.h>

namespace platform::detail {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Writes every byte, retrying on interruption; false with errno set on failure.
bool writeAll(int fd, const QByteArray& bytes);

// Flushes a folder's entries to disk (after a rename or a creation); answers
// 0, or the errno of the failure.
int syncFolder(const QString& folder);

// A fresh hidden name beside target: ".<name>.<tag>-<random>.tmp". It never
// ends in the target's extension, so folder scans by extension skip it.
QString siblingTemporaryPath(const QString& target, const char* tag);

// rename(2) that fails with EEXIST instead of replacing anything at `to`.
bool renameNoReplace(const QString& from, const QString& to, DocumentError* error);

DocumentError existsError(const QString& path);

} // namespace platform::detail
