#include "app/ThemeManagerWindowController.h"

#include "app/BVManager.h"
#include "notes/KXDocumentController.h"
#include "platform/Resources.h"
#include "themes/RowDragArrayController.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCollectionExtension = QStringLiteral("notesthemebundle");
const char* const kEntryProperty = "quiverThemeEntry";

bool isCollectionPath(const QString& path) { return QFileInfo(path).suffix().toLower() == kCollectionExtension; }

// Only web addresses leave the program.
void openWebAddress(const QUrl& url) {
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(url);
}

} // namespace

// ---------------------------------------------------------------- the table

ThemeManagerScrollView::ThemeManagerScrollView(QWidget* parent) : QTableView(parent) {}

QStringList ThemeManagerScrollView::collectionPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && isCollectionPath(url.toLocalFile())) paths.append(url.toLocalFile());
    return paths;
}

// A drag of files: copied when it holds a collection, refused otherwise.
// Answers false for a drag of rows, which the table handles.
bool ThemeManagerScrollView::answerFileDrag(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return false;
    if (collectionPaths(event->mimeData()->urls()).isEmpty()) {
        event->ignore();
    } else {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    return true;
}

void ThemeManagerScrollView::dragEnterEvent(QDragEnterEvent* event) {
    if (!answerFileDrag(event)) QTableView::dragEnterEvent(event);
}

void ThemeManagerScrollView::dragMoveEvent(QDragMoveEvent* event) {
    if (!answerFileDrag(event)) QTableView::dragMoveEvent(event);
}

void ThemeManagerScrollView::dropEvent(QDropEvent* event) {
    if (!answerFileDrag(event)) return QTableView::dropEvent(event);
    if (event->isAccepted()) emit collectionsDropped(collectionPaths(event->mimeData()->urls()));
}

// ---------------------------------------------------------------- the window

ThemeManagerWindowController::ThemeManagerWindowController(ThemeManager* registry, QObject* parent)
    : QObject(parent), registry_(registry) {}

ThemeManagerWindowController::~ThemeManagerWindowController() = default;

void ThemeManagerWindowController::showWindow() {
    if (!window_) loadWindow();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ThemeManagerWindowController::loadWindow() {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window_->setWindowTitle(tr_(QStringLiteral("Theme Manager")));
    window_->resize(420, 420);

    tableView_ = new ThemeManagerScrollView(window_.get());
    arrayController_ = new RowDragArrayController(registry_, this);
    arrayController_->setTableView(tableView_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableView_->setIconSize(QSize(32, 32));
    tableView_->verticalHeader()->hide();
    tableView_->horizontalHeader()->hide();
    tableView_->verticalHeader()->setDefaultSectionSize(40);
    tableView_->horizontalHeader()->setSectionResizeMode(RowDragArrayController::TitleColumn, QHeaderView::Stretch);
    tableView_->horizontalHeader()->setSectionResizeMode(RowDragArrayController::ButtonColumn,
                                                         QHeaderView::ResizeToContents);
    tableView_->setShowGrid(false);
    connect(tableView_, &ThemeManagerScrollView::collectionsDropped, this, [this](const QStringList& paths) {
        for (const QString& path : paths) importFileAtPath(path);
    });
    connect(arrayController_, &QAbstractItemModel::modelReset, this, [this] { addRowButtons(); });

    auto* importButton = new QPushButton(tr_(QStringLiteral("importButtonTitle")), window_.get());
    importButton->setObjectName(QStringLiteral("importButton"));
    connect(importButton, &QPushButton::clicked, this, [this] { importTheme(); });
    auto* helpButton = new QToolButton(window_.get());
    helpButton->setText(QStringLiteral("?"));
    helpButton->setObjectName(QStringLiteral("helpButton"));
    connect(helpButton, &QToolButton::clicked, this, [this, helpButton] { showHelp(helpButton); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addStretch();
    buttons->addWidget(importButton);
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(tableView_);
    layout->addLayout(buttons);

    // The one popover, whose content is the detail, the rename or the help view.
    popover_ = new QFrame(window_.get(), Qt::Popup);
    popover_->setFrameShape(QFrame::StyledPanel);
    popoverPages_ = new QStackedWidget(popover_);
    auto* popoverLayout = new QVBoxLayout(popover_);
    popoverLayout->addWidget(popoverPages_);

    detailViewController_ = new QWidget;
    renameButton_ = new QPushButton(tr_(QStringLiteral("Rename Title")), detailViewController_);
    deleteButton_ = new QPushButton(tr_(QStringLiteral("deleteButtonTitle")), detailViewController_);
    auto* detailLayout = new QVBoxLayout(detailViewController_);
    detailLayout->addWidget(renameButton_);
    detailLayout->addWidget(deleteButton_);
    // There is no sharing service on this desktop: no Share button.
    connect(renameButton_, &QPushButton::clicked, this, [this] { rename(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { delete_(); });

    renameViewController_ = new QWidget;
    renameField_ = new QLineEdit(renameViewController_);
    auto* cancel = new QPushButton(tr_(QStringLiteral("Cancel")), renameViewController_);
    auto* ok = new QPushButton(tr_(QStringLiteral("OK")), renameViewController_);
    ok->setDefault(true);
    auto* renameButtons = new QHBoxLayout;
    renameButtons->addStretch();
    renameButtons->addWidget(cancel);
    renameButtons->addWidget(ok);
    auto* renameLayout = new QVBoxLayout(renameViewController_);
    renameLayout->addWidget(new QLabel(tr_(QStringLiteral("renameHeader")), renameViewController_));
    renameLayout->addWidget(renameField_);
    renameLayout->addLayout(renameButtons);
    connect(cancel, &QPushButton::clicked, popover_, &QWidget::hide);
    connect(ok, &QPushButton::clicked, this, [this] { performRename(); });
    connect(renameField_, &QLineEdit::returnPressed, this, [this] { performRename(); });

    helpViewController_ = new QWidget;
    auto* download = new QPushButton(tr_(QStringLiteral("downloadEditorLabel")), helpViewController_);
    auto* browseLabel = new QLabel(tr_(QStringLiteral("browseLabel")), helpViewController_);
    browseLabel->setWordWrap(true);
    auto* browse = new QPushButton(tr_(QStringLiteral("browseButtonTitle")), helpViewController_);
    browse->setToolTip(tr_(QStringLiteral("browseButtonFullTitle")));
    auto* helpLayout = new QVBoxLayout(helpViewController_);
    helpLayout->addWidget(download);
    helpLayout->addWidget(browseLabel);
    helpLayout->addWidget(browse);
    connect(download, &QPushButton::clicked, this, [this] { downloadThemeEditor(); });
    connect(browse, &QPushButton::clicked, this, [this] { openWebiste(); });

    for (QWidget* page : {detailViewController_, renameViewController_, helpViewController_})
        popoverPages_->addWidget(page);

    addRowButtons();
    // Centred on the screen under the pointer.
    if (QScreen* screen = window_->screen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
}

void ThemeManagerWindowController::addRowButtons() {
    if (!tableView_) return;
    const QList<CharacterThemeEntry*> entries = registry_ ? registry_->characterThemeEntries()
                                                          : QList<CharacterThemeEntry*>();
    for (int row = 0; row < entries.size(); ++row) {
        auto* button = new QToolButton;
        button->setText(QStringLiteral("…"));
        button->setAutoRaise(true);
        button->setProperty(kEntryProperty, QVariant::fromValue<QObject*>(entries[row]));
        CharacterThemeEntry* entry = entries[row];
        connect(button, &QToolButton::clicked, entry, [entry, button] { entry->showPopover(button); });
        tableView_->setIndexWidget(arrayController_->index(row, RowDragArrayController::ButtonColumn), button);
    }
}

void ThemeManagerWindowController::showPopoverPage(QWidget* page, QWidget* sender) {
    popoverPages_->setCurrentWidget(page);
    popover_->adjustSize();
    // Beside the sender, preferring its right-hand side.
    if (sender) {
        const QPoint right = sender->mapToGlobal(QPoint(sender->width(), sender->height() / 2));
        popover_->move(right - QPoint(0, popover_->height() / 2));
    }
    popover_->show();
    popover_->raise();
}

void ThemeManagerWindowController::showPopover(QObject* sender) {
    if (!window_) loadWindow();
    auto* button = qobject_cast<QWidget*>(sender);
    auto* entry = sender ? qobject_cast<CharacterThemeEntry*>(sender->property(kEntryProperty).value<QObject*>())
                         : nullptr;
    if (!entry) return;
    editingEntry_ = entry;
    // Built-in collections live with the program: only the user's are
    // renamed or trashed.
    renameButton_->setEnabled(entry->editable());
    deleteButton_->setEnabled(entry->editable());
    showPopoverPage(detailViewController_, button);
}

void ThemeManagerWindowController::rename() {
    if (!editingEntry_) return;
    renameField_->setText(editingEntry_->storedTitle());
    renameField_->selectAll();
    showPopoverPage(renameViewController_, nullptr);
    renameField_->setFocus();
}

void ThemeManagerWindowController::performRename() {
    if (!editingEntry_ || !registry_) return;
    platform::DocumentError error;
    if (!registry_->renameCharacterThemeEntry(editingEntry_, renameField_->text(), &error)) {
        if (error) alert(error); // the popover stays open with the name
        return;
    }
    popover_->hide();
}

void ThemeManagerWindowController::delete_() {
    if (!editingEntry_ || !registry_) return;
    popover_->hide();
    platform::DocumentError error;
    if (!registry_->trashCharacterThemeEntry(editingEntry_, &error) && error) alert(error);
}

void ThemeManagerWindowController::importTheme() {
    if (!window_) loadWindow();
    // Collection folders are chosen as folders: the chooser enters plain
    // folders and takes the ones ending in ".notesthemebundle".
    auto* dialog = new QFileDialog(window_.get(), tr_(QStringLiteral("Please select a theme file and click Open")));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& paths) {
        for (const QString& path : paths) {
            if (!isCollectionPath(path)) {
                alert(platform::DocumentError::cocoa(platform::kFileReadUnknownError,
                                                     QStringLiteral(
                                                         "“%1” is not a theme collection (a folder ending in “.%2”).")
                                                         .arg(QFileInfo(path).fileName(), kCollectionExtension)));
                continue;
            }
            importFileAtPath(path);
        }
    });
    dialog->open();
}

void ThemeManagerWindowController::importFileAtPath(const QString& path) {
    if (!registry_) return;
    platform::DocumentError error;
    if (!registry_->importFileAtPath(path, &error)) {
        if (error) alert(error);
        return;
    }
    if (tableView_) tableView_->scrollToBottom();
}

void ThemeManagerWindowController::showHelp(QWidget* sender) { showPopoverPage(helpViewController_, sender); }

void ThemeManagerWindowController::downloadThemeEditor() { openWebAddress(BVManager().themeEditorURL()); }

void ThemeManagerWindowController::openWebiste() { openWebAddress(BVManager().themesWebURL()); }

void ThemeManagerWindowController::alert(const platform::DocumentError& error) {
    KXAlert alert;
    alert.messageText = error.description;
    alert.defaultButton = tr_(QStringLiteral("OK"));
    AlertPresenter::instance().runAlert(alert);
}
