/*
 * Keeps a saved list of bookmark records for files and folders the user has granted, shows it in a
 * window, and decides whether a path may be used. aliasResolvedTest follows a link, tries plain
 * read access, then the grants, and finally asks the user, which leads to the window and its file
 * dialog. Grants arrive through the dialog or a drop, and both end in addPaths, which saves and
 * redraws. The table lists open folders above the grants; rowFolders_ remembers those folders, and
 * row numbers are translated through it.
 */
#include "folderpopup/KXAliasSolverWindowController.h"

#include "folderpopup/FileOrFolderDialog.h"
#include "settings/SettingsKeys.h"
#include "windowstate/Bookmark.h"
#include "windowstate/DataModel.h"
#include "folderpopup/FolderDrop.h"
#include "folderpopup/FolderIcons.h"
#include "folderpopup/FolderItem.h"
#include "notes/KXDocument.h"
#include "notes/KXDocumentController.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace FileManagerAliases {

bool isAlias(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) return info.symLinkTarget() != info.absoluteFilePath();
    return !getAliasPath(path).isEmpty();
}

bool isAccessible(const QString& path) { return ::access(QFile::encodeName(path).constData(), R_OK) == 0; }

bool isMissing(const QString& path) {
    struct stat status;
    // stat follows links, so this tests the target. Other errors, such as a refused folder on the
    // way, don't count as missing, and the caller can still offer a grant.
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

QString getAliasPath(const QString&) { return QString(); }

// An empty answer means the item can't be used now; otherwise the answer is the path with a link
// followed. With showAlert off nothing is shown and an unreadable path is still returned, so the
// caller must be ready for a failing open.
QUrl aliasResolvedTest(const QUrl& url, QUrl* bookmark, bool showAlert) {
    QString path = url.toLocalFile();
    const QFileInfo info(path);
    const bool link = info.isSymLink();
    if (link) {
        const QString destination = QFile::decodeName(QFile::encodeName(info.symLinkTarget()));
        path = QDir::isAbsolutePath(destination) ? destination
                                                 : QDir(info.absolutePath()).absoluteFilePath(destination);
    }
    const QString alias = getAliasPath(path);
    if (!alias.isEmpty()) path = alias;
    const QUrl candidate = QUrl::fromLocalFile(path);
    if (isAccessible(path)) return candidate;
    if (link && showAlert && isMissing(path)) {
        // A dangling link: no grant could help, so none is offered.
        showFolderAlert(platform::localizedString(QStringLiteral("This item no longer exists on this Mac")),
                        QCoreApplication::translate("FileManagerAliases", "“%1” points to “%2”, which is not there.")
                            .arg(info.fileName(), path));
        return QUrl();
    }
    const QUrl granted = KXAliasSolverWindowController::sharedController()->bookmarkedURLForPath(path);
    if (!granted.isEmpty()) {
        // The caller gets the grant and the item separately: for "/d/a/f.txt" under a grant of
        // "/d/a", bookmark becomes "/d/a" and the answer is the file. bookmark stays untouched
        // when the granted item is gone.
        if (bookmark && QFileInfo::exists(granted.toLocalFile())) *bookmark = granted;
        return candidate;
    }
    if (!showAlert) return candidate;
    const KXAlert alert{platform::localizedString(QStringLiteral("Not permitted")),
                        platform::localizedString(QStringLiteral("Yes")),
                        platform::localizedString(QStringLiteral("No")),
                        platform::localizedString(QStringLiteral("Permission Dialogue Message"))};
    if (KXDocumentController::runAlert(alert) == KXAlertResponse::Default) {
        // The window comes first because addFileAt uses it as the dialog's parent.
        KXAliasSolverWindowController::sharedController()->openWindow();
        KXAliasSolverWindowController::sharedController()->addFileAt(path);
    }
    // Empty even when the user has just granted something; the new grant counts from the next call
    // on.
    return QUrl();
}

} // namespace FileManagerAliases

namespace {

KXAliasSolverWindowController& programController() {
    static KXAliasSolverWindowController controller;
    return controller;
}

QString abbreviatedWithTilde(const QString& path) {
    const QString home = QDir::homePath();
    // With the home "/home/u", "/home/u/Docs" becomes "~/Docs", while "/home/u2" stays whole
    // because only full path components match.
    if (pathIsWithin(path, home)) return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// The list that takes dropped files.
class DropTree : public QTreeWidget {
public:
    explicit DropTree(KXAliasSolverWindowController* owner) : owner_(owner) {
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDropIndicatorShown(false);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        QStringList paths;
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
        owner_->addPaths(paths);
        e->acceptProposedAction();
    }

private:
    KXAliasSolverWindowController* owner_;
};

} // namespace

QUIVER_DEFINE_SERVICE(KXAliasSolverWindowController, programController())

KXAliasSolverWindowController* KXAliasSolverWindowController::sharedController() { return &instance(); }

KXAliasSolverWindowController::KXAliasSolverWindowController() {
    const QByteArray stored = platform::UserDefaults::standardUserDefaults().dataForKey(
        QLatin1String(Settings::KXAliasSolverWindowControllerBookmarks));
    if (stored.isEmpty()) return;
    QString error;
    const QVariant list = platform::readPropertyList(stored, &error);
    if (list.metaType().id() != QMetaType::QVariantList) {
        // Left as it is: the next change writes a new list.
        platform::logLine(QStringLiteral("** the granted folders could not be read: %1").arg(error));
        return;
    }
    for (const QVariant& item : list.toList())
        if (item.metaType().id() == QMetaType::QByteArray) bookmarks_.append(item.toByteArray());
}

// The window has no parent, so it is deleted here. Its destroyed signal sets table_, which is why
// this happens while the members still exist.
KXAliasSolverWindowController::~KXAliasSolverWindowController() { delete window_.data(); }

QString KXAliasSolverWindowController::resolvedPath(const QByteArray& record) {
    // A record of an item that is gone resolves to nothing here.
    const std::optional<Bookmark::Resolution> resolved = Bookmark::resolve(record);
    return resolved && resolved->kind != Bookmark::Kind::Nothing ? resolved->path : QString();
}

void KXAliasSolverWindowController::store() {
    QVariantList list;
    for (const QByteArray& b : std::as_const(bookmarks_)) list.append(b);
    const QByteArray bytes = platform::writeBinaryPropertyList(list);
    if (bytes.isEmpty()) return; // the setting stays as it was
    platform::UserDefaults::standardUserDefaults().setObject(
        bytes, QLatin1String(Settings::KXAliasSolverWindowControllerBookmarks));
}

// A path that yields no record is passed over without stopping the rest, and the setting is
// written once for the batch. A path already granted isn't looked for, so adding it again gives a
// second row.
void KXAliasSolverWindowController::addPaths(const QStringList& paths) {
    bool added = false;
    for (const QString& path : paths) {
        const QByteArray record = Bookmark::create(path);
        if (record.isEmpty()) continue;
        bookmarks_.append(record);
        added = true;
    }
    if (added) store();
    reloadData();
}

void KXAliasSolverWindowController::addFileAt(const QString& path) {
    // Files and folders alike can be granted.
    FileOrFolderDialog dialog(window_, tr("Select"));
    dialog.setLabelText(QFileDialog::Accept, tr("Select"));
    // The path only sets the starting folder and the title; the user may choose something else,
    // such as the folder around it, and that choice is what gets granted.
    if (!path.isEmpty()) {
        dialog.setDirectory(QFileInfo(path).absolutePath());
        dialog.setWindowTitle(tr("Select File to allow %1").arg(QFileInfo(path).fileName()));
    }
    if (dialog.exec() != QDialog::Accepted) return;
    addPaths(dialog.chosenPaths());
}

void KXAliasSolverWindowController::removeRows(const QList<int>& rows) {
    // Rows map through the table as it was shown, not through a fresh count
    // of the open folders.
    const int first = int(rowFolders_.size()) + 2;
    // Two headings and the open folders stand before the grants. With 3 folders, rows 0 and 4 are
    // headings, rows 1 to 3 folders, and row 5 is the first grant, so first is 5 and row 6 means
    // index 1. Rows outside the grants are ignored.
    QList<int> indexes;
    for (int row : rows)
        if (row >= first && row - first < bookmarks_.size()) indexes.append(row - first);
    std::sort(indexes.begin(), indexes.end());
    // Duplicates must go, or a second removal would hit the neighbour that moved up.
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    // From the back, since each removal shifts the later ones: for indexes 1 and 3, taking 1 first
    // would leave the other at 2.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) bookmarks_.removeAt(*it);
    if (!indexes.isEmpty()) store();
    reloadData();
}

void KXAliasSolverWindowController::removeFile() {
    if (!table_) return;
    QList<int> rows;
    for (QTreeWidgetItem* item : table_->selectedItems()) rows.append(table_->indexOfTopLevelItem(item));
    removeRows(rows);
}

// Answers the first grant, in list order, that covers the path, and not the path itself. Records
// are resolved anew on each call, so a grant whose item is gone simply doesn't match.
QUrl KXAliasSolverWindowController::bookmarkedURLForPath(const QString& path) const {
    for (const QByteArray& record : bookmarks_) {
        const QString granted = resolvedPath(record);
        if (!granted.isEmpty() && pathIsWithin(path, granted)) return QUrl::fromLocalFile(granted);
    }
    return QUrl();
}

QString KXAliasSolverWindowController::textForRow(int row) const {
    if (row == 0) return platform::localizedString(QStringLiteral("KXAliasSolverWindowController_QVR"));
    if (row <= rowFolders_.size()) return abbreviatedWithTilde(rowFolders_.at(row - 1));
    if (row == rowFolders_.size() + 1)
        return platform::localizedString(QStringLiteral("KXAliasSolverWindowController_AdditionalItems"));
    const int index = row - int(rowFolders_.size()) - 2;
    if (index < 0 || index >= bookmarks_.size()) return QString();
    const QString path = resolvedPath(bookmarks_.at(index));
    return path.isEmpty() ? tr("Unknown") : abbreviatedWithTilde(path);
}

void KXAliasSolverWindowController::reloadData() {
    rowFolders_.clear();
    if (auto* controller = KXDocumentController::shared())
        for (KXDocument* document : controller->kxDocuments())
            if (document->fileType() == kFolderDocumentType && document->model()) {
                const QUrl url = document->model()->folderURL();
                rowFolders_.append(url.isLocalFile() ? url.toLocalFile() : tr("Unknown"));
            }
    if (!table_) return;
    table_->clear();
    for (int row = 0; row < numberOfRows(); ++row) {
        auto* item = new QTreeWidgetItem(table_, QStringList{textForRow(row)});
        if (isGroupRow(row)) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            item->setForeground(0, QColor(64, 64, 64));
            // Enabled but not selectable, so a heading can't be picked for removal.
            item->setFlags(Qt::ItemIsEnabled);
        } else if (!shouldSelectRow(row)) {
            item->setForeground(0, table_->palette().color(QPalette::Disabled, QPalette::Text));
            item->setFlags(Qt::ItemIsEnabled);
            item->setIcon(0,
                          QIcon(QPixmap::fromImage(FolderIcons::genericIcon(QStringLiteral("inode/directory"), 16))));
        } else {
            // A record that no longer resolves keeps its row, without an icon, so it can still be
            // selected and removed.
            const QString path = resolvedPath(bookmarks_.at(row - int(rowFolders_.size()) - 2));
            if (!path.isEmpty()) item->setIcon(0, QIcon(QPixmap::fromImage(FolderIcons::genericIconForPath(path, 16))));
        }
    }
}

void KXAliasSolverWindowController::buildWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(platform::localizedString(QStringLiteral("KXAliasSolverTitle")));
    window->resize(480, 360);
    auto* layout = new QVBoxLayout(window);
    auto* description = new QLabel(platform::localizedString(QStringLiteral("accessibleFoldersDetailedDescription")),
                                   window);
    description->setWordWrap(true);
    layout->addWidget(description);
    auto* table = new DropTree(this);
    table->setHeaderHidden(true);
    table->setRootIsDecorated(false);
    table->setAlternatingRowColors(true);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(table, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+"), window);
    auto* remove = new QPushButton(QStringLiteral("−"), window);
    connect(add, &QPushButton::clicked, this, [this] { addFileAt(QString()); });
    connect(remove, &QPushButton::clicked, this, [this] { removeFile(); });
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    table_ = table;
    window_ = window;
    // table_ is a plain pointer, and reloadData and removeFile test it for null; it has to be
    // cleared when the window takes the tree with it.
    connect(window, &QObject::destroyed, this, [this] { table_ = nullptr; });
}

void KXAliasSolverWindowController::openWindow() {
    // Closing only hides the window, since it isn't set to delete itself, so a later call can show
    // the same one again.
    if (!window_) buildWindow();
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing a window flag hides a visible window, so show has to come after it.
    window_->show();
    window_->raise();
    window_->activateWindow();
    reloadData();
}
