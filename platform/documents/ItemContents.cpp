#include "platform/documents/ItemContents.h"

#include "platform/documents/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// SHA-256 through OpenSSL's libcrypto: several times the speed of Qt's own
// (opening a folder of notes digests every one of them).
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        ok_ = context_ && algorithm && EVP_DigestInit_ex(context_, algorithm, nullptr) == 1;
    }
    ~Sha256() { EVP_MD_CTX_free(context_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView data) {
        ok_ = ok_ && EVP_DigestUpdate(context_, data.data(), size_t(data.size())) == 1;
    }
    // Empty when the digest could not be taken.
    QByteArray result() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_, digest, &length) != 1) return {};
        return QByteArray(reinterpret_cast<const char*>(digest), int(length));
    }

private:
    EVP_MD_CTX* context_;
    bool ok_ = false;
};

QByteArray digestOfBytes(char kind, const QByteArray& bytes) {
    Sha256 hash;
    hash.addData(QByteArrayView(&kind, 1));
    hash.addData(bytes);
    return hash.result();
}

// A regular file's bytes, read in pieces; never opens anything else (a pipe
// put in the file's place meanwhile would block the read).
QByteArray digestOfRegularFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    Sha256 hash;
    const char kind = 'F';
    hash.addData(QByteArrayView(&kind, 1));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        hash.addData(QByteArrayView(buffer, n));
    }
    ::close(fd);
    return hash.result();
}

QByteArray digestOfEntries(const QList<QPair<QString, QByteArray>>& entries) {
    Sha256 hash;
    const char kind = 'D';
    hash.addData(QByteArrayView(&kind, 1));
    for (const auto& [name, digest] : entries) {
        if (digest.isEmpty()) return {};
        hash.addData(name.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(digest);
    }
    return hash.result();
}

QByteArray digestOnDisk(const QString& path, bool followLink, int depth) {
    if (depth > 64) return {};
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if ((followLink ? ::stat(encoded.constData(), &st) : ::lstat(encoded.constData(), &st)) != 0) return {};
    if (S_ISREG(st.st_mode)) {
        // A final link was followed: read the file it leads to.
        if (followLink) {
            const QString target = QFileInfo(path).canonicalFilePath();
            return target.isEmpty() ? QByteArray() : digestOfRegularFile(QFile::encodeName(target));
        }
        return digestOfRegularFile(encoded);
    }
    if (S_ISLNK(st.st_mode)) { // the link's own text, as a package keeps it
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(encoded.constData(), target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size()) return {};
        target.truncate(n);
        return digestOfBytes('L', target);
    }
    if (!S_ISDIR(st.st_mode)) return digestOfBytes('O', QByteArray::number(uint(st.st_mode & S_IFMT)));
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::NoSort);
    std::sort(names.begin(), names.end()); // plain code-unit order, whatever the locale
    QList<QPair<QString, QByteArray>> entries;
    for (const QString& name : names)
        entries.append({name, digestOnDisk(path + QLatin1Char('/') + name, false, depth + 1)});
    return digestOfEntries(entries);
}

} // namespace

ItemIdentity identityOfItem(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

QByteArray contentDigestOfItem(const QString& path) { return digestOnDisk(path, true, 0); }

namespace {

// The digest of a wrapper: what it holds in memory, and a file whose bytes
// were left on disk from where it lies. Empty when part of it can only be
// told from the disk as a whole (a special file inside).
QByteArray digestOfWrapper(const FileWrapper& wrapper, int depth) {
    if (depth > 64) return {};
    if (wrapper.isRegularFile())
        return wrapper.isContentsLoaded() ? digestOfBytes('F', wrapper.regularFileContents())
                                          : digestOfRegularFile(QFile::encodeName(wrapper.contentsSourcePath()));
    if (wrapper.isSymbolicLink()) return digestOfBytes('L', QFile::encodeName(wrapper.symbolicLinkDestination()));
    if (!wrapper.isDirectory()) return {};
    QList<QPair<QString, QByteArray>> entries;
    for (const auto& [name, child] : wrapper.fileWrappers()) // in name order
        entries.append({name, digestOfWrapper(child, depth + 1)});
    return digestOfEntries(entries);
}

} // namespace

QByteArray contentDigestOfItem(const FileWrapper& wrapper, const QString& path) {
    const QByteArray digest = digestOfWrapper(wrapper, 0);
    return digest.isEmpty() ? contentDigestOfItem(path) : digest;
}

QByteArray contentDigestOfWrapper(const FileWrapper& wrapper) { return digestOfWrapper(wrapper, 0); }

} // namespace platform
