#include "platform/Autostart.h"

#include "platform/Paths.h"
#include "platform/documents/FileWrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

QString autostartFolder() { return QFileInfo(configFolder()).absolutePath() + QStringLiteral("/autostart"); }

QString autostartEntryPath(const QString& name) {
    return autostartFolder() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

QString quotedExecArgument(const QString& argument) {
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; a
    // literal '%' is written "%%" (field codes start with it).
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Then the file's own string escapes: every backslash doubled, and the
    // control characters a value cannot hold.
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\')) value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t')) value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r')) value += QStringLiteral("\\r");
        else value += c;
    }
    return value;
}

namespace {

// Whether the entry at path is one we wrote for the program: another one by
// that name (the user's own) is never replaced or removed.
bool isOwnEntry(const QString& path, const QString& program) {
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly)) return false;
    const QByteArray exec = "Exec=" + quotedExecArgument(program).toUtf8();
    // Ours: it starts this program, or it is an entry we wrote for where the
    // program lay before (our icon line).
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.trimmed() == exec || line.trimmed() == "Icon=quiver") return true;
    return false;
}

} // namespace

bool setAutostartEntry(const QString& name, bool enabled, const QString& program, const QString& displayName,
                       QString* error) {
    const QString path = autostartEntryPath(name);
    const bool exists = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    if (exists && !isOwnEntry(path, program)) {
        if (error) *error = QStringLiteral("%1 is another program's entry; it is left as it is").arg(path);
        return false;
    }
    if (!enabled) {
        if (!exists) return true;
        QFile file(path);
        if (file.remove()) return true;
        if (error) *error = file.errorString();
        return false;
    }
    if (!QFileInfo(program).isAbsolute()) {
        if (error) *error = QStringLiteral("the program's path is not absolute");
        return false;
    }
    if (!QDir().mkpath(autostartFolder())) {
        if (error) *error = QStringLiteral("cannot create %1").arg(autostartFolder());
        return false;
    }
    QString title = displayName;
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Icon=quiver\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(title, quotedExecArgument(program));
    DocumentError failure;
    if (!FileWrapper::regularFile(text.toUtf8()).writeToPath(path, &failure)) {
        if (error) *error = failure.description;
        return false;
    }
    return true;
}

bool hasAutostartEntry(const QString& name) { return QFileInfo::exists(autostartEntryPath(name)); }

} // namespace platform
