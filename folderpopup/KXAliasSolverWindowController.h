#pragma once
// Access to folders: resolving an item through a symbolic link, testing
// whether we may read it, and the accessible-folders window, which keeps a
// list of granted items (signed path records in the setting
// "KXAliasSolverWindowControllerBookmarks", a binary property list of data
// items) and shows them under the folders of the docked folder popups.
//
// Every readable path is open to a desktop program, so granting starts and
// stops nothing: the list only remembers the items, and a granted item
// answers for the unreadable paths inside it. Main thread only.
#include "platform/Service.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <memory>

class KXDocument;
class QTreeWidget;

namespace FileManagerAliases {

// A symbolic link whose destination is not the path itself.
bool isAlias(const QString& path);
// Whether we may read the path.
bool isAccessible(const QString& path);
// Whether nothing is at the path (as opposed to something we may not read).
bool isMissing(const QString& path);
// The target of an alias file; the desktop has none, so always empty.
QString getAliasPath(const QString& path);
// The path through a symbolic link (a relative destination is taken from the
// link's folder); readable results are answered as they are. An unreadable
// one under a granted item puts that item in *bookmark (when it exists);
// without one, with `showAlert`, the user is offered to grant access and the
// answer is empty; without the alert the unreadable URL is answered. A link
// whose destination is not there is told as such with `showAlert` (no grant
// is offered), and answers empty.
QUrl aliasResolvedTest(const QUrl& url, QUrl* bookmark, bool showAlert);

} // namespace FileManagerAliases

// A process-wide service: instance() is the installed window controller,
// else the program's own, made (reading the setting) at its first use. Tests
// install a fresh one to read the setting again.
class KXAliasSolverWindowController : public QObject {
    Q_OBJECT
    QUIVER_SERVICE(KXAliasSolverWindowController)
public:
    // &instance().
    static KXAliasSolverWindowController* sharedController();

    KXAliasSolverWindowController();
    ~KXAliasSolverWindowController() override;

    // Shows the window (made on first use) and reloads the list.
    void openWindow();
    QWidget* window() const { return window_; }

    // The stored records, oldest first.
    const QList<QByteArray>& bookmarks() const { return bookmarks_; }
    // Appends records of the paths (ones that cannot be recorded are
    // skipped) and stores the list.
    void addPaths(const QStringList& paths);
    // Offers a file dialog (starting in the folder of `path` when given).
    void addFileAt(const QString& path);
    // Removes the bookmark rows among the rows (as the table showed them).
    void removeRows(const QList<int>& rows);
    // Removes the rows selected in the window.
    void removeFile();

    // The first granted item that is the path or a folder above it (whole
    // path components).
    QUrl bookmarkedURLForPath(const QString& path) const;

    // ---- the table, as last shown: a group row, the docked folders, a
    // group row, the granted items.
    void reloadData();
    int numberOfRows() const { return int(rowFolders_.size() + bookmarks_.size() + 2); }
    bool isGroupRow(int row) const { return row == 0 || row == rowFolders_.size() + 1; }
    bool shouldSelectRow(int row) const { return row >= rowFolders_.size() + 2 && row < numberOfRows(); }
    // The text of a row ("Unknown" for a record that no longer resolves).
    QString textForRow(int row) const;
    // The folders of the open folder popups at the last reload.
    const QStringList& rowFolders() const { return rowFolders_; }

private:
    void store();
    static QString resolvedPath(const QByteArray& record);
    void buildWindow();

    QList<QByteArray> bookmarks_;
    QStringList rowFolders_;
    QPointer<QWidget> window_;
    QTreeWidget* table_ = nullptr;
};
