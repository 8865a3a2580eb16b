/*
 * Works out the application's folders from the XDG environment variables, with fallbacks under the
 * home folder or, for runtime files, the temporary folder. The path functions create nothing;
 * ensureFolder() does that.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {
namespace {
QString envPath(const char* name, const QString& fallbackUnderHome) {
    const QString v = qEnvironmentVariable(name);
    // An unset, empty or relative value counts as absent: XDG_DATA_HOME=data gives ~/.local/share,
    // not a folder under the working directory.
    if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}
} // namespace

QString applicationName() { return QStringLiteral("Quiver"); }
QString dataHome() { return envPath("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString configFolder() {
    return envPath("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + applicationName();
}
QString defaultDocumentsFolder() { return dataHome() + QLatin1Char('/') + applicationName(); }
QString folderRecordsFolder() { return dataHome() + QLatin1Char('/') + applicationName() + QStringLiteral(" Folders"); }
QString customThemesFolder() {
    return dataHome() + QLatin1Char('/') + applicationName() + QStringLiteral(" Custom Themes");
}
QString versionsFolder() { return dataHome() + QLatin1Char('/') + applicationName() + QStringLiteral(" Versions"); }
QString recoveryFolder() { return dataHome() + QLatin1Char('/') + applicationName() + QStringLiteral(" Recovered"); }

QString runtimeFolder() {
    const QString v = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!v.isEmpty() && QDir(v).exists()) return v;
    return QDir::tempPath();
}

bool ensureFolder(const QString& path) {
    if (path.isEmpty()) return false;
    QDir d(path);
    // The path "." makes mkpath() create d itself along with its missing parents; an existing
    // folder is left as it is.
    return d.exists() || d.mkpath(QStringLiteral("."));
}

} // namespace platform
