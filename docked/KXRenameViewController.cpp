/*
 * Builds a small rename form with a name field, an error line that starts hidden, and two buttons.
 * It renames nothing itself: the typed name goes out through renameTo and a cancel through
 * renameCancelled, and the owner can answer with showError. popoverDidShow is meant for after the
 * form is on screen, as it activates the window and focuses the field.
 */
#include "docked/KXRenameViewController.h"

#include "platform/Resources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KXRenameViewController::KXRenameViewController(const QString& filename, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KXRenameViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    // Made without a parent; the layout is installed on this widget and gives the widgets added to
    // it that parent, which then deletes them.
    auto* header = new QLabel(renameHeader());
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("renameField"));
    field_->setMinimumWidth(220);
    layout->addWidget(field_);
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("renameError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #b00020"));
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = new QPushButton(cancelLabel());
    auto* renameButton = new QPushButton(renameLabel());
    renameButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addWidget(renameButton);
    layout->addLayout(buttons);
    connect(renameButton, &QPushButton::clicked, this, [this] { rename(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { rename(); });
    // Comes after the field is built, because setFilename writes into it.
    setFilename(filename);
}

void KXRenameViewController::setFilename(const QString& name) {
    filename_ = name;
    field_->setText(name);
    // With everything selected, the first key typed replaces the old name.
    field_->selectAll();
}

void KXRenameViewController::popoverDidShow() {
    // Keyboard focus takes effect only in the active window, so activation comes before setFocus.
    if (QWidget* w = window()) w->activateWindow();
    field_->setFocus(Qt::PopupFocusReason);
}

void KXRenameViewController::rename() {
    // The text goes out exactly as typed, even when empty or unchanged; judging it is left to the
    // callback.
    const QString name = field_->text();
    if (renameTo) renameTo(name);
}

void KXRenameViewController::cancel() {
    if (renameCancelled) renameCancelled();
}

void KXRenameViewController::showError(const QString& message) {
    error_->setText(message);
    error_->show();
    // The newly shown line needs more room, so the window is fitted to its contents again.
    if (QWidget* w = window()) w->adjustSize();
}

// isHidden tells whether the label itself was hidden, so a shown error is reported even while the
// window is off the screen.
QString KXRenameViewController::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

QString KXRenameViewController::renameHeader() { return platform::localizedString(QStringLiteral("renameHeader")); }
QString KXRenameViewController::renameLabel() {
    return platform::localizedString(QStringLiteral("Rename Button Title"));
}
QString KXRenameViewController::cancelLabel() { return platform::localizedString(QStringLiteral("Cancel")); }
