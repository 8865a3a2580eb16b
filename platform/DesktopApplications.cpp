/*
 * Finds installed applications from their desktop entries, picks those that handle a MIME type,
 * and starts them with files. Every lookup by ID goes through installedApplication, which walks
 * the application folders with the user's own first, so a user's entry replaces a system one of
 * the same ID. The type queries combine the mimeapps.list files with the MIME types the entries
 * declare. To start an application, its Exec line is split into words, the field codes are filled
 * in, and each resulting argument list runs as a detached process. Nothing is cached: each query
 * reads the files again.
 */
#include "platform/DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace platform {

namespace {

// A variable that is set but empty counts as unset, so the fallback applies to it too.
QString envOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// Blank parts vanish and the rest are trimmed, so "a; ;b;" gives "a" and "b"; the closing
// semicolon usual in desktop entries adds no empty item.
QStringList splitList(const QString& value, QChar separator) {
    QStringList out;
    for (const QString& part : value.split(separator, Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) out << part.trimmed();
    return out;
}

// The groups of an ini-like file (desktop entries, mimeapps.list) as key/value
// maps, in the raw form of the file (no escapes decoded but "\s", "\n", "\t"
// and "\\" of plain string values).
using Group = QHash<QString, QString>;
// An unreadable file gives no groups, the same as an empty one. Values stay as written, because
// lists are split on their raw text; callers pass single strings through unescapeValue.
QHash<QString, Group> readIniGroups(const QString& path) {
    QHash<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    QTextStream in(&file);
    QString current;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=", lines with an empty key, and whatever stands before the first
        // group header.
        if (eq <= 0 || current.isEmpty()) continue;
        Group& group = groups[current];
        const QString key = line.left(eq).trimmed();
        // The first value of a key wins, also when its group header appears twice in the file.
        if (!group.contains(key)) group.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

// Decodes in one pass, so a doubled backslash followed by "n" becomes a backslash and "n", not a
// line break. Unknown escapes and a lone backslash at the end are kept as they are. Exec values
// need this pass before splitExecLine, which removes the separate layer of quoting.
QString unescapeValue(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw.at(++i);
        if (n == QLatin1Char('s')) out += QLatin1Char(' ');
        else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (n == QLatin1Char('t')) out += QLatin1Char('\t');
        else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
        else if (n == QLatin1Char('\\')) out += QLatin1Char('\\');
        else out += QLatin1Char('\\') + QString(n);
    }
    return out;
}

QString localized(const Group& group, const QString& key) {
    const QString locale = QLocale::system().name(); // e.g. "de_DE"
    // For "de_DE" this looks up "Name[de_DE]", then "Name[de]", then falls to plain "Name"; an
    // empty translation counts as missing.
    for (const QString& tag : {locale, locale.section(QLatin1Char('_'), 0, 0)}) {
        const QString value = group.value(key + QLatin1Char('[') + tag + QLatin1Char(']'));
        if (!value.isEmpty()) return unescapeValue(value);
    }
    return unescapeValue(group.value(key));
}

QStringList dataDirs() {
    return splitList(envOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")), QLatin1Char(':'));
}

QString dataHome() { return envOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")); }

// The mimeapps.list files in order of precedence (defaults.list last, as the
// older form some systems still ship).
QStringList mimeAppsFiles() {
    QStringList files;
    files << envOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")) + QStringLiteral("/mimeapps.list");
    for (const QString& dir : splitList(envOr("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")), QLatin1Char(':')))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : applicationFolders()) files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : applicationFolders()) files << dir + QStringLiteral("/defaults.list");
    return files;
}

// The type and its ancestors, most specific first.
QStringList typeAndAncestors(const QString& mimeType) {
    QStringList types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        // An alias is followed by the canonical name, since the files may list an application
        // under either. A type the database doesn't know is searched by its given name alone.
        if (type.name() != mimeType) types << type.name();
        types << type.allAncestors();
    }
    types.removeDuplicates();
    return types;
}

// Also true for "%%", which the caller has to exempt because it stands for a literal percent sign.
bool isCodeArgument(const QString& argument) { return argument.size() == 2 && argument.at(0) == QLatin1Char('%'); }

} // namespace

// A missing file, a missing "Desktop Entry" group or a type other than Application returns the
// result unfilled, with an empty id and path.
DesktopApplication readDesktopEntry(const QString& path, const QString& id) {
    DesktopApplication app;
    const QHash<QString, Group> groups = readIniGroups(path);
    const auto it = groups.constFind(QStringLiteral("Desktop Entry"));
    if (it == groups.cend()) return app;
    const Group& entry = *it;
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")) return app;
    app.id = id;
    app.path = path;
    app.name = localized(entry, QStringLiteral("Name"));
    app.icon = unescapeValue(entry.value(QStringLiteral("Icon")));
    app.exec = unescapeValue(entry.value(QStringLiteral("Exec")));
    app.mimeTypes = splitList(entry.value(QStringLiteral("MimeType")), QLatin1Char(';'));
    app.terminal = entry.value(QStringLiteral("Terminal")) == QLatin1String("true");
    // Both keys end in one flag, which applicationsForType uses to leave such entries out of its
    // folder scan.
    app.hidden = entry.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
                 entry.value(QStringLiteral("NoDisplay")) == QLatin1String("true");
    return app;
}

// The order is the precedence: the user's data folder comes before the system ones, and lookups
// stop at the first match.
QStringList applicationFolders() {
    QStringList folders{dataHome() + QStringLiteral("/applications")};
    for (const QString& dir : dataDirs()) folders << dir + QStringLiteral("/applications");
    folders.removeDuplicates();
    return folders;
}

DesktopApplication installedApplication(const QString& id) {
    // An absolute ID or one containing ".." could name a file outside the application folders, so
    // it finds nothing.
    if (id.isEmpty() || id.contains(QLatin1String("..")) || id.startsWith(QLatin1Char('/'))) return {};
    for (const QString& folder : applicationFolders()) {
        // "a-b-c.desktop" may lie at a/b-c.desktop, a-b/c.desktop, ...
        QStringList candidates{id};
        // Each candidate turns one dash into a slash, and all of them are tried in one folder
        // before the next folder gets its turn.
        for (qsizetype i = id.indexOf(QLatin1Char('-')); i >= 0; i = id.indexOf(QLatin1Char('-'), i + 1)) {
            QString sub = id;
            sub[i] = QLatin1Char('/');
            candidates << sub;
        }
        for (const QString& relative : candidates) {
            const QString path = folder + QLatin1Char('/') + relative;
            if (!QFileInfo(path).isFile()) continue;
            DesktopApplication app = readDesktopEntry(path, id);
            // The first file of the ID decides, even when it hides the entry.
            return app;
        }
    }
    return {};
}

// Works backwards from a file to its ID. Both sides are compared in canonical form, so a path
// reached through a symbolic link still matches its folder; a file that doesn't exist has no
// canonical path and gives an empty result.
DesktopApplication installedApplicationAtPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    for (const QString& folder : applicationFolders()) {
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        if (canonicalFolder.isEmpty() || !canonical.startsWith(canonicalFolder + QLatin1Char('/'))) continue;
        // Below the folder, "kde/viewer.desktop" becomes the ID "kde-viewer.desktop".
        QString id = canonical.mid(canonicalFolder.size() + 1);
        id.replace(QLatin1Char('/'), QLatin1Char('-'));
        DesktopApplication app = installedApplication(id);
        // Only when that ID really resolves to this very file.
        if (app.isValid() && QFileInfo(app.path).canonicalFilePath() == canonical) return app;
    }
    return {};
}

// The type is the outer loop, so a default for the exact type in the last file beats a default for
// an ancestor in the first. For text/x-python, its own entries are searched in every file before
// those of text/plain. IDs that don't resolve to a valid application are passed over.
DesktopApplication defaultApplicationForType(const QString& mimeType) {
    const QStringList files = mimeAppsFiles();
    for (const QString& type : typeAndAncestors(mimeType)) {
        for (const QString& file : files) {
            const Group defaults = readIniGroups(file).value(QStringLiteral("Default Applications"));
            for (const QString& id : splitList(defaults.value(type), QLatin1Char(';'))) {
                DesktopApplication app = installedApplication(id);
                if (app.isValid()) return app;
            }
        }
    }
    return {};
}

// Associations from the mimeapps.list files lead the result, in file order; applications that
// declare the type themselves follow, folder by folder. Both sets hold IDs only, so an application
// appears once however many types match it.
QList<DesktopApplication> applicationsForType(const QString& mimeType) {
    const QStringList types = typeAndAncestors(mimeType);
    QSet<QString> removed, seen;
    QList<DesktopApplication> out;
    // Looked up once, as it searches the PATH; terminal applications are left out when there is no
    // emulator to run them in.
    const bool haveTerminal = !terminalProgram().isEmpty();
    auto add = [&](const DesktopApplication& app) {
        if (!app.isValid() || seen.contains(app.id) || removed.contains(app.id)) return;
        if (app.terminal && !haveTerminal) return;
        seen.insert(app.id);
        out << app;
    };
    QStringList added;
    for (const QString& file : mimeAppsFiles()) {
        const QHash<QString, Group> groups = readIniGroups(file);
        for (const QString& type : types) {
            // Whichever file speaks first about an ID decides: a removal blocks additions in later
            // files, and an addition outlasts later removals. Within one file and type, removals
            // are read first and so win.
            for (const QString& id :
                 splitList(groups.value(QStringLiteral("Removed Associations")).value(type), QLatin1Char(';')))
                if (!added.contains(id)) removed.insert(id);
            for (const QString& id :
                 splitList(groups.value(QStringLiteral("Added Associations")).value(type), QLatin1Char(';')))
                if (!removed.contains(id)) added << id;
        }
    }
    for (const QString& id : added) add(installedApplication(id));
    for (const QString& folder : applicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext()) paths << it.next();
        // Directory iteration has no guaranteed order; sorting keeps the result the same from call
        // to call.
        paths.sort();
        for (const QString& path : paths) {
            QString id = path.mid(folder.size() + 1);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id) || removed.contains(id)) continue;
            const DesktopApplication app = installedApplication(id); // the ID's first file decides
            // When the ID resolves to another file, this one is shadowed by an entry of higher
            // precedence, and its MIME types must not count.
            if (app.hidden || QFileInfo(app.path).canonicalFilePath() != QFileInfo(path).canonicalFilePath()) continue;
            for (const QString& type : types) {
                if (app.mimeTypes.contains(type)) {
                    add(app);
                    break;
                }
            }
        }
    }
    return out;
}

QString terminalProgram() { return QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator")); }

// Splits on blanks outside double quotes. Having an argument is tracked apart from its text, so a
// quoted empty string still yields an empty argument. An unclosed quote or a line without words
// returns false; after an unclosed quote the list may already hold earlier words.
bool splitExecLine(const QString& exec, QStringList* arguments) {
    arguments->clear();
    QString current;
    bool inArgument = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArgument) *arguments << current;
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('"')) quoted = true;
        else current += c;
    }
    if (quoted) return false;
    if (inArgument) *arguments << current;
    return !arguments->isEmpty();
}

// Gives one argument list per process to start, or none when the Exec line can't be used. Field
// codes are recognised only as whole words.
QList<QStringList> commandLinesForFiles(const DesktopApplication& application, const QStringList& files) {
    QStringList words;
    if (!splitExecLine(application.exec, &words)) return {};
    bool takesList = false, takesOne = false;
    for (const QString& word : words) {
        if (word == QLatin1String("%F") || word == QLatin1String("%U")) takesList = true;
        if (word == QLatin1String("%f") || word == QLatin1String("%u")) takesOne = true;
    }
    // Full encoding turns a blank in a file name into "%20", so the URL is plain ASCII.
    auto toUrl = [](const QString& file) { return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded); };
    auto expand = [&](const QStringList& these) {
        QStringList argv;
        for (const QString& word : words) {
            if (word == QLatin1String("%f")) {
                if (!these.isEmpty()) argv << these.first();
            } else if (word == QLatin1String("%u")) {
                if (!these.isEmpty()) argv << toUrl(these.first());
            } else if (word == QLatin1String("%F")) {
                argv << these;
            } else if (word == QLatin1String("%U")) {
                for (const QString& file : these) argv << toUrl(file);
            } else if (word == QLatin1String("%i")) {
                if (!application.icon.isEmpty()) argv << QStringLiteral("--icon") << application.icon;
            } else if (word == QLatin1String("%c")) {
                argv << application.name;
            } else if (word == QLatin1String("%k")) {
                argv << application.path;
            } else if (isCodeArgument(word) && word != QLatin1String("%%")) {
                // deprecated or unknown field codes are dropped
            } else {
                QString plain = word;
                plain.replace(QLatin1String("%%"), QLatin1String("%"));
                argv << plain;
            }
        }
        return argv;
    };
    QList<QStringList> lines;
    // With two files, "viewer %F" gives one command holding both, while "viewer %f" gives two
    // commands. An empty file list also takes this branch, so the application still starts once,
    // without a file.
    if (takesList || !takesOne || files.size() <= 1) {
        lines << expand(files);
    } else {
        for (const QString& file : files) lines << expand({file});
    }
    // An Exec line of just "%f" with no files expands to nothing; openFilesWithApplication relies
    // on a first element being there.
    for (const QStringList& argv : lines)
        if (argv.isEmpty()) return {};
    if (application.terminal) {
        const QString terminal = terminalProgram();
        if (terminal.isEmpty()) return {};
        // The terminal becomes the program, and the whole original command follows "-e" as its
        // arguments.
        for (QStringList& argv : lines) argv = QStringList{terminal, QStringLiteral("-e")} + argv;
    }
    return lines;
}

// True when at least one process started, even if others failed. Arguments go straight to the
// process without a shell, so blanks and quotes in file names need no escaping.
bool openFilesWithApplication(const DesktopApplication& application, const QStringList& files) {
    bool started = false;
    for (const QStringList& argv : commandLinesForFiles(application, files)) {
        QProcess process;
        process.setProgram(argv.first());
        process.setArguments(argv.mid(1));
        process.setStandardInputFile(QProcess::nullDevice());
        // startDetached has to stand first: with the operands swapped, the first success would
        // keep the remaining commands from running.
        started = process.startDetached() || started;
    }
    return started;
}

} // namespace platform
