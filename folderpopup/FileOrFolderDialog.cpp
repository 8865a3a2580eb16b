/*
 * Confirms a selection that holds a folder by reading the list view itself and closing directly; a
 * selection without folders takes the normal file dialog route.
 */
#include "folderpopup/FileOrFolderDialog.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>

FileOrFolderDialog::FileOrFolderDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {
    // accept() looks up the child named "listView", which exists only in Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
}

void FileOrFolderDialog::accept() {
    // The dialog leaves folders out of its own selection; the view has them.
    QStringList selected;
    bool folderSelected = false;
    if (auto* view = findChild<QListView*>(QStringLiteral("listView")); view && view->selectionModel()) {
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            const QString path = index.data(QFileSystemModel::FilePathRole).toString();
            if (path.isEmpty()) continue;
            selected.append(path);
            folderSelected = folderSelected || QFileInfo(path).isDir();
        }
    }
    if (folderSelected) {
        chosen_ = selected;
        // Skips QFileDialog::accept(), which would enter the folder instead of closing.
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
    if (result() == QDialog::Accepted) chosen_ = selectedFiles();
}
