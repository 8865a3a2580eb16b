#pragma once
// The rename panel of a tab, shown in the popover: a heading, a text field
// holding the file's name without its extension, a Rename and a Cancel
// button. Its owner (the window controller) is told the name, or that the
// user cancelled, through the two callbacks. A failed rename is shown in the
// panel itself, which stays open.
//
// Main thread only.
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class KXRenameViewController : public QWidget {
    Q_OBJECT
public:
    explicit KXRenameViewController(const QString& filename, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QString filename() const { return filename_; }
    void setFilename(const QString& name);

    // The delegate: told the name typed, or that the user cancelled.
    std::function<void(const QString& name)> renameTo;
    std::function<void()> renameCancelled;

    // The popover has appeared: the field takes the typing.
    void popoverDidShow();
    // Rename button (and Return in the field).
    void rename();
    // Cancel button.
    void cancel();
    // Shows why the rename failed under the field.
    void showError(const QString& message);
    QString errorText() const;

    static QString renameHeader();
    static QString renameLabel();
    static QString cancelLabel();

private:
    QLineEdit* field_ = nullptr;
    QLabel* error_ = nullptr;
    QString filename_;
};
