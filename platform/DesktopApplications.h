#pragma once
// The desktop's applications: installed desktop entries, the default and the
// other applications for a MIME type (mimeapps.list and the entries' own
// MimeType lists), and starting an application on files with an argument
// vector built from its Exec line, never through a shell.
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

struct DesktopApplication {
    QString id;   // desktop-file ID, e.g. "org.gnome.gedit.desktop"
    QString path; // the entry file
    QString name; // Name (localized where the entry has it)
    QString icon; // Icon
    QString exec; // Exec, unparsed
    QStringList mimeTypes;
    bool hidden = false;   // Hidden or NoDisplay, or not an Application
    bool terminal = false; // runs in a terminal window

    bool isValid() const { return !id.isEmpty() && !exec.isEmpty(); }
};

// Reads one desktop entry; an invalid application when the file holds none.
DesktopApplication readDesktopEntry(const QString& path, const QString& id);

// The folders searched for entries, most important first:
// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS.
QStringList applicationFolders();
// The installed entry of the ID (a file under one of those folders; "a-b.desktop"
// also names "a/b.desktop"), or an invalid one.
DesktopApplication installedApplication(const QString& id);
// The installed entry whose file this is, or an invalid one when the file is
// not one of the installed entries (an entry lying elsewhere is never run).
DesktopApplication installedApplicationAtPath(const QString& path);

// The default application for the MIME type (or one of its parent types),
// from the mimeapps.list files; invalid when none is installed.
DesktopApplication defaultApplicationForType(const QString& mimeType);
// Every installed application that opens the type: the mimeapps.list added
// associations first, then entries listing the type, without removed
// associations, each once, the default included.
QList<DesktopApplication> applicationsForType(const QString& mimeType);

// The argument vectors that open the files with the application: one vector
// when its Exec line takes a list (%F, %U) or no file at all, else one per
// file. Field codes are expanded as whole arguments only; an Exec line that
// cannot be parsed gives none. A terminal application runs as
// "<terminal> -e <argv>"; without a terminal it gives none.
QList<QStringList> commandLinesForFiles(const DesktopApplication& application, const QStringList& files);
// The terminal that runs applications of Terminal=true ("x-terminal-emulator"
// on the PATH), or an empty string. Such applications are offered only when
// there is one.
QString terminalProgram();
// Splits an Exec line by the desktop-entry quoting rules; false when a quote
// is left open.
bool splitExecLine(const QString& exec, QStringList* arguments);

// Starts the application on the files, detached. False when nothing started.
bool openFilesWithApplication(const DesktopApplication& application, const QStringList& files);

} // namespace platform
