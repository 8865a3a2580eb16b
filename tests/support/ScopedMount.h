#pragma once
// A mount for the length of a test, where the test may mount (the superuser,
// or a user namespace that allows it): a small tmpfs that a test can fill, or
// a folder bound read-only over itself. Unmounted (lazily) at the end of the
// scope. Without the right to mount, isMounted() is false and error() says
// why; the test skips.
//
//   testing_support::ScopedMount disk = testing_support::ScopedMount::tmpfs(folder, 64 * 1024);
//   if (!disk.isMounted()) GTEST_SKIP() << disk.error().toStdString();
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace testing_support {

class ScopedMount {
public:
    // A tmpfs of `bytes` over the folder (made when missing).
    static ScopedMount tmpfs(const QString& folder, qint64 bytes) {
        QDir().mkpath(folder);
        ScopedMount m(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", m.native().constData(), "tmpfs", 0, options.constData()) == 0) m.mounted_ = true;
        else
            m.error_ =
                QStringLiteral("a tmpfs cannot be mounted here: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return m;
    }
    // The folder bound over itself, read-only: nothing inside can be written.
    static ScopedMount readOnly(const QString& folder) {
        ScopedMount m(folder);
        const QByteArray path = m.native();
        if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m.error_ = QStringLiteral("a folder cannot be bound here: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return m;
        }
        m.mounted_ = true;
        if (::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            m.error_ = QStringLiteral("a bound folder cannot be made read-only: %1")
                           .arg(QString::fromLocal8Bit(strerror(errno)));
            m.unmount();
        }
        return m;
    }

    ScopedMount(ScopedMount&& other) noexcept
        : folder_(std::move(other.folder_)), error_(std::move(other.error_)), mounted_(other.mounted_) {
        other.mounted_ = false;
    }
    ScopedMount& operator=(ScopedMount&&) = delete;
    ~ScopedMount() { unmount(); }

    bool isMounted() const { return mounted_; }
    QString error() const { return error_; }
    void unmount() {
        if (mounted_) ::umount2(native().constData(), MNT_DETACH);
        mounted_ = false;
    }

private:
    explicit ScopedMount(const QString& folder) : folder_(folder) {}
    QByteArray native() const { return QFile::encodeName(folder_); }

    QString folder_;
    QString error_;
    bool mounted_ = false;
};

} // namespace testing_support
