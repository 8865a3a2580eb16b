/*
 * Makes signed path records and checks them again. create() turns the path into an absolute one,
 * takes its device and inode, gets the key, and appends a signature to the packed bytes;
 * resolveSignedRecord() goes the other way, testing lengths, then the signature, and only then
 * asking the file system what stands at the path. Both sides share the key file, which create()
 * may make and resolving only reads. Calls to resolve() pass through the BookmarkResolver service,
 * so an installed resolver can answer instead. Failures inside the key helpers travel in errno
 * until keyCreatingIfNeeded() turns them into text.
 */
#include "windowstate/Bookmark.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Four characters without a terminating zero, so every use gives the length 4 explicitly.
constexpr char kMagic[4] = {'Q', 'V', 'R', 'B'};
constexpr quint8 kVersion = 1;
constexpr int kSignatureLength = 32;
// Magic, version and path length, so the path starts at offset 9.
constexpr int kHeaderLength = 4 + 1 + 4;
constexpr int kIdentityLength = 8 + 8;

class SignedRecordResolver : public BookmarkResolver {
public:
    std::optional<Bookmark::Resolution> resolve(const QByteArray& record) override {
        return Bookmark::resolveSignedRecord(record);
    }
};

SignedRecordResolver& signedRecordResolver() {
    static SignedRecordResolver resolver;
    return resolver;
}

// The key in the file, or nothing: when the file is missing or holds no key,
// or when it could not be read, which *unreadable then tells apart (errno
// says why).
std::optional<QByteArray> readKey(const QString& path, bool* unreadable = nullptr) {
    // Cleared first, so that a missing or wrongly sized file leaves it false and the caller may
    // make a key.
    if (unreadable) *unreadable = false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (unreadable) *unreadable = errno != ENOENT;
        return std::nullopt;
    }
    // One byte more than a key: a longer file then fills 33 bytes and fails the length test below
    // instead of passing as its first 32.
    char buf[Bookmark::kKeyLength + 1];
    qsizetype total = 0;
    int readError = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf + total, sizeof buf - size_t(total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError = errno;
        if (n <= 0) break;
        total += n;
        if (total == qsizetype(sizeof buf)) break;
    }
    ::close(fd);
    if (readError) {
        if (unreadable) *unreadable = true;
        // close() may have changed errno, and the caller builds its message from it, so the error
        // of the read is put back.
        errno = readError;
        return std::nullopt;
    }
    if (total != Bookmark::kKeyLength) return std::nullopt;
    return QByteArray(buf, Bookmark::kKeyLength);
}

// Writes the whole array, going on after short or interrupted writes. True also requires fsync()
// to succeed, so a key is not handed out before the system has accepted it for storage.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

QByteArray freshKey() {
    QByteArray key(Bookmark::kKeyLength, Qt::Uninitialized);
    // Filled from the operating system's generator as eight 32-bit words, which covers the 32
    // bytes exactly.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()),
                                          Bookmark::kKeyLength / sizeof(quint32));
    return key;
}

// The key of the installation, made when there is none (or when the file
// holds no key, which makes every earlier record unusable anyway). A key file
// that could not be read is never replaced: that would void every record.
std::optional<QByteArray> keyCreatingIfNeeded(QString* error) {
    const QString path = Bookmark::keyPath();
    const auto unreadableKey = [&] {
        if (error)
            *error = QStringLiteral("cannot read the bookmark key %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    };
    bool unreadable = false;
    if (std::optional<QByteArray> key = readKey(path, &unreadable)) return key;
    if (unreadable) return unreadableKey();
    if (!platform::ensureFolder(QFileInfo(path).absolutePath())) {
        if (error) *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return std::nullopt;
    }
    const QByteArray key = freshKey();
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open fail with EEXIST when the file is already there, so an existing key is
    // never truncated here.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const bool ok = writeAll(fd, key);
        ::close(fd);
        if (ok) return key;
        ::unlink(native.constData());
    } else if (errno == EEXIST) {
        // Made meanwhile by another process, or a file that holds no key.
        if (std::optional<QByteArray> existing = readKey(path, &unreadable)) return existing;
        if (unreadable) return unreadableKey();
        // The new key is written beside the old file and renamed over it, so the path never holds
        // a half-written replacement. A leftover temporary has to go first, or the O_EXCL open
        // would fail on it.
        const QByteArray temporary = native + ".new";
        ::unlink(temporary.constData());
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool ok = writeAll(fd, key);
            ::close(fd);
            if (ok && ::rename(temporary.constData(), native.constData()) == 0) return key;
            ::unlink(temporary.constData());
        }
    }
    if (error)
        *error = QStringLiteral("cannot write the bookmark key %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return std::nullopt;
}

// Qt takes the message first and the key second, the reverse of the order here.
QByteArray signature(const QByteArray& key, const QByteArray& body) {
    return QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256);
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell where two signatures part.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Most significant byte first: 300 in 4 bytes becomes 00 00 01 2C.
void appendBigEndian(QByteArray& out, quint64 v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xFF));
}

quint64 readBigEndian(const char* p, int bytes) {
    quint64 v = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended, which would set all the higher
    // bits of the result.
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

} // namespace

QUIVER_DEFINE_SERVICE(BookmarkResolver, signedRecordResolver())

QString Bookmark::keyPath() { return platform::configFolder() + QStringLiteral("/bookmark.key"); }

QByteArray Bookmark::create(const QString& path, QString* error) {
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("no path to bookmark");
        return {};
    }
    // A relative path would mean another file once the working directory changes. Symbolic links
    // are kept in the path, while stat() below follows them, so the recorded identity is that of
    // the target.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray utf8 = absolute.toUtf8();
    // Counted in UTF-8 bytes, not characters, as the resolving side counts it.
    if (utf8.size() > kMaximumPathLength) {
        if (error) *error = QStringLiteral("the path %1 is too long to bookmark").arg(absolute);
        return {};
    }
    struct stat st;
    if (::stat(QFile::encodeName(absolute).constData(), &st) != 0) {
        if (error)
            *error =
                QStringLiteral("cannot bookmark %1: %2").arg(absolute, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // Asked for after the path has passed its checks, so a failed bookmark does not leave a new
    // key file behind.
    const std::optional<QByteArray> key = keyCreatingIfNeeded(error);
    if (!key) return {};

    // The order and widths here must match the offsets used in resolveSignedRecord(), and the
    // signature covers everything appended before it.
    QByteArray body(kMagic, 4);
    body.append(char(kVersion));
    appendBigEndian(body, quint64(utf8.size()), 4);
    body.append(utf8);
    appendBigEndian(body, quint64(st.st_dev), 8);
    appendBigEndian(body, quint64(st.st_ino), 8);
    return body + signature(*key, body);
}

std::optional<Bookmark::Resolution> Bookmark::resolve(const QByteArray& record) {
    return BookmarkResolver::instance().resolve(record);
}

std::optional<Bookmark::Resolution> Bookmark::resolveSignedRecord(const QByteArray& record) {
    constexpr int fixed = kHeaderLength + kIdentityLength + kSignatureLength;
    // The fixed parts take 9 + 16 + 32 = 57 bytes, so a record has between 57 and 4153 bytes; this
    // keeps the header reads below within the array.
    if (record.size() < fixed || record.size() > fixed + kMaximumPathLength) return std::nullopt;
    const char* p = record.constData();
    if (std::memcmp(p, kMagic, 4) != 0 || static_cast<quint8>(p[4]) != kVersion) return std::nullopt;
    const quint64 pathLength = readBigEndian(p + 5, 4);
    // The stated length must account for the record exactly: a 10-byte path needs 67 bytes. The
    // later offsets rely on this.
    if (pathLength == 0 || pathLength > quint64(kMaximumPathLength) || qsizetype(pathLength) + fixed != record.size())
        return std::nullopt;

    // Read without creating: a key made now could not match a signature made earlier.
    const std::optional<QByteArray> key = readKey(keyPath());
    if (!key) return std::nullopt;
    const qsizetype bodyLength = record.size() - kSignatureLength;
    if (!equalInConstantTime(signature(*key, record.left(bodyLength)), record.mid(bodyLength))) return std::nullopt;

    const QByteArray utf8 = record.mid(kHeaderLength, qsizetype(pathLength));
    const quint64 device = readBigEndian(p + kHeaderLength + pathLength, 8);
    const quint64 inode = readBigEndian(p + kHeaderLength + pathLength + 8, 8);

    Resolution r;
    r.path = QString::fromUtf8(utf8);
    struct stat st;
    if (::stat(QFile::encodeName(r.path).constData(), &st) != 0) {
        // Any failure of stat() counts as stale, and kind stays Nothing, but the path is still
        // returned.
        r.stale = true;
        return r;
    }
    r.kind = S_ISREG(st.st_mode) ? Kind::RegularFile : S_ISDIR(st.st_mode) ? Kind::Directory : Kind::Other;
    const bool sameDevice = quint64(st.st_dev) == device;
    // On the recorded device, inode 10 turned into 12 sets both flags; on another device only
    // stale is set, whatever the inode.
    r.stale = !sameDevice || quint64(st.st_ino) != inode;
    r.replacedOnSameDevice = sameDevice && r.stale;
    return r;
}
