/*
 * Gives a test its own home and XDG folders and offers helpers for fixture paths, files and small
 * pictures. TempXdg saves six environment variables, points them into its temporary folder and
 * puts them back at its end. The cached user defaults are dropped at both changes, so they are
 * never carried from one set of folders to the other.
 */
#include "TestEnvironment.h"

#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>

namespace testing_support {
namespace {
// Same order as the values in the constructor; saved_ and had_ use the same index.
const char* const kVars[6] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                              "XDG_CACHE_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};
} // namespace

// Objects that overlap must end in reverse order of creation, since each restores what it found.
TempXdg::TempXdg() {
    const QString base = dir_.path();
    const QString values[6] = {base + "/home",  base + "/config", base + "/data",
                               base + "/cache", base + "/state",  base + "/runtime"};
    for (int i = 0; i < 6; ++i) {
        // Kept apart from the value, because qgetenv gives an empty array both for an unset
        // variable and for an empty one.
        had_[i] = qEnvironmentVariableIsSet(kVars[i]);
        saved_[i] = qgetenv(kVars[i]);
        QDir().mkpath(values[i]);
        qputenv(kVars[i], values[i].toUtf8());
    }
    // The XDG specification wants the runtime folder open to its owner alone.
    QFile::setPermissions(values[5], QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    platform::UserDefaults::resetStandardUserDefaults();
}

TempXdg::~TempXdg() {
    for (int i = 0; i < 6; ++i) {
        if (had_[i]) qputenv(kVars[i], saved_[i]);
        else qunsetenv(kVars[i]);
    }
    platform::UserDefaults::resetStandardUserDefaults();
}

QString TempXdg::dataHome() const { return dir_.path() + "/data"; }
QString TempXdg::configHome() const { return dir_.path() + "/config"; }

QString sharedFixturesDir() {
    const QString d = QFileInfo(QStringLiteral(QUIVER_SHARED_FIXTURES)).absoluteFilePath();
    return QDir(d).exists() ? QDir::cleanPath(d) : QString();
}
QString projectFixturesDir() { return QStringLiteral(QUIVER_TEST_FIXTURES); }
QString buildDir() { return QStringLiteral(QUIVER_BUILD_DIR); }

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// A format Qt has no writer for leaves the array empty.
QByteArray encodedImage(QSize size, const QColor& color, const char* format) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray solidSvg(int width, int height, const QString& fill) {
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                          "<rect width='%1' height='%2' fill='%3'/></svg>")
        .arg(width)
        .arg(height)
        .arg(fill)
        .toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A short write counts as failure.
    return f.write(bytes) == bytes.size();
}

} // namespace testing_support
