#pragma once
// A file dialog (Qt's own, not the desktop's) in which the user may choose
// files, folders, or both: a folder that is selected when the dialog is
// confirmed is taken as chosen instead of being opened. Double-clicking a
// folder still goes into it.
#include <QFileDialog>
#include <QStringList>

class FileOrFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit FileOrFolderDialog(QWidget* parent = nullptr, const QString& caption = QString());

    // The chosen items, as absolute paths, once the dialog was confirmed.
    QStringList chosenPaths() const { return chosen_; }

    void accept() override;

private:
    QStringList chosen_;
};
