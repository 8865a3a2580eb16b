/*
 * Runs the window that lists theme collections and lets the user import, rename and trash them.
 * The window is built on first use; its table gets one button per entry, and these are made again
 * after each model reset. Dropped files and the folder dialog both end in importFileAtPath, which
 * leaves the work to the registry. The details, rename and help pages take turns in one shared
 * popover: showPopover stores the chosen entry in editingEntry_, and rename and delete_ then work
 * on it. Failures are shown in an alert, except those of a rename, which appear in its panel.
 */
#include "app/ThemeManagerWindowController.h"

#include "app/BVManager.h"
#include "docked/KXRenameViewController.h"
#include "docked/Popover.h"
#include "notes/KXDocumentController.h"
#include "platform/FileManager.h"
#include "platform/Resources.h"
#include "platform/Screens.h"
#include "themes/RowDragArrayController.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Kept in lower case, because isCollectionPath lowers the suffix before comparing.
const QString kCollectionExtension = QStringLiteral("notesthemebundle");
// The name under which addRowButtons ties an entry to its button and showPopover finds it again.
const char* const kEntryProperty = "quiverThemeEntry";

// Goes by the name alone and ignores case. Only the part after the last dot counts, so
// "a.notesthemebundle.zip" does not match.
bool isCollectionPath(const QString& path) { return QFileInfo(path).suffix().toLower() == kCollectionExtension; }

} // namespace

// ---------------------------------------------------------------- the table

ThemeManagerScrollView::ThemeManagerScrollView(QWidget* parent) : QTableView(parent) {}

// Remote addresses and other files are left out silently, so a mixed drag yields just its
// collections, in their original order.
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
        // The action is set to copy before accepting, whatever the drag proposed, so the source is
        // not told that its files were moved away.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    // True also for a refused drag: the files have been answered, and the callers must not pass
    // them on to QTableView.
    return true;
}

void ThemeManagerScrollView::dragEnterEvent(QDragEnterEvent* event) {
    if (!answerFileDrag(event)) QTableView::dragEnterEvent(event);
}

void ThemeManagerScrollView::dragMoveEvent(QDragMoveEvent* event) {
    // Each move is answered anew, since QTableView would judge the files as data for its model and
    // could refuse a drop that dragEnterEvent had accepted.
    if (!answerFileDrag(event)) QTableView::dragMoveEvent(event);
}

void ThemeManagerScrollView::dropEvent(QDropEvent* event) {
    if (!answerFileDrag(event)) return QTableView::dropEvent(event);
    // Refused files also get this far, because answerFileDrag returns true for them; the accepted
    // flag tells the two apart, so the signal carries at least one path.
    if (event->isAccepted()) emit collectionsDropped(collectionPaths(event->mimeData()->urls()));
}

// ---------------------------------------------------------------- the window

ThemeManagerWindowController::ThemeManagerWindowController(ThemeManager* registry, QObject* parent)
    : QObject(parent), registry_(registry) {}

// The pages have callbacks that capture this object, so its page must not stay in the shared
// popover after it is gone.
ThemeManagerWindowController::~ThemeManagerWindowController() { closePopover(); }

void ThemeManagerWindowController::showWindow() {
    if (!window_) loadWindow();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ThemeManagerWindowController::loadWindow() {
    // The window has no parent widget; the unique_ptr owns it, and it owns the table and buttons
    // created with it as their parent.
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
        // Each path is imported on its own, so a failing one raises its alert and the rest still
        // follow.
        for (const QString& path : paths) importFileAtPath(path);
    });
    // On a reset the view drops its index widgets, so the row buttons have to be put back.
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

    // The connection above serves only later resets; the rows that exist already get their buttons
    // here.
    addRowButtons();
    // Centred on the screen under the pointer.
    if (QScreen* screen = window_->screen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
}

void ThemeManagerWindowController::addRowButtons() {
    if (!tableView_) return;
    // Row numbers index this list directly, so the model must show the entries in the same order.
    // Without a registry the list is empty and no buttons are made.
    const QList<CharacterThemeEntry*> entries = registry_ ? registry_->characterThemeEntries()
                                                          : QList<CharacterThemeEntry*>();
    for (int row = 0; row < entries.size(); ++row) {
        // Created without a parent because setIndexWidget hands ownership to the view, which also
        // deletes the widget it replaces.
        auto* button = new QToolButton;
        button->setText(QStringLiteral("…"));
        button->setAutoRaise(true);
        // Stored as a plain QObject pointer, the very type showPopover asks the property for;
        // another type here would make it find no entry.
        button->setProperty(kEntryProperty, QVariant::fromValue<QObject*>(entries[row]));
        CharacterThemeEntry* entry = entries[row];
        // The entry is the context object, so the connection ends with it and the captured pointer
        // is not used after the entry is destroyed.
        connect(button, &QToolButton::clicked, entry, [entry, button] { entry->showPopover(button); });
        tableView_->setIndexWidget(arrayController_->index(row, RowDragArrayController::ButtonColumn), button);
    }
}

void ThemeManagerWindowController::showPopoverPage(std::unique_ptr<QWidget> page, QWidget* sender) {
    // A page that follows another passes no sender and keeps the place of the last one, as the
    // rename page does beside the button of the details page. With no place to keep, the window
    // itself serves. The window must be loaded by then.
    if (sender) popoverSender_ = sender;
    QWidget* beside = popoverSender_ ? popoverSender_.data() : window_.get();
    // The widget's rectangle is taken in Qt's global coordinates and converted by Screens before
    // the popover gets it.
    const QRect global(beside->mapToGlobal(QPoint(0, 0)), beside->size());
    // Noted before the move below, after which page is empty.
    shownPage_ = page.get();
    Popover::shared().show(std::move(page), platform::Screens::instance().fromQt(QRectF(global)), Popover::Side::Right);
}

void ThemeManagerWindowController::closePopover() {
    // The popover is shared, so the page to close is named; with no page of this window there is
    // nothing to do.
    if (shownPage_) Popover::shared().close(shownPage_);
}

bool ThemeManagerWindowController::isPopoverShown() const {
    // The shared popover may be open with another content, so being shown is not enough: the
    // content must be this window's page.
    return shownPage_ && Popover::shared().content() == shownPage_ && Popover::shared().isShown();
}

QLineEdit* ThemeManagerWindowController::renameField() const {
    return renameViewController_ ? renameViewController_->field() : nullptr;
}

void ThemeManagerWindowController::showPopover(QObject* sender) {
    if (!window_) loadWindow();
    // If the sender is no widget, button is null and showPopoverPage keeps the earlier place.
    auto* button = qobject_cast<QWidget*>(sender);
    // A sender without the property yields a null object, and the cast then gives no entry. The
    // method returns below without opening a page or changing editingEntry_.
    auto* entry = sender ? qobject_cast<CharacterThemeEntry*>(sender->property(kEntryProperty).value<QObject*>())
                         : nullptr;
    if (!entry) return;
    editingEntry_ = entry;
    auto detail = std::make_unique<QWidget>();
    auto* renameButton = new QPushButton(tr_(QStringLiteral("Rename Title")), detail.get());
    auto* deleteButton = new QPushButton(tr_(QStringLiteral("deleteButtonTitle")), detail.get());
    auto* layout = new QVBoxLayout(detail.get());
    layout->addWidget(renameButton);
    layout->addWidget(deleteButton);
    // There is no sharing service on this desktop: no Share button. Built-in
    // collections live with the program: only the user's are renamed or
    // trashed.
    renameButton->setEnabled(entry->editable());
    deleteButton->setEnabled(entry->editable());
    // The page's buttons capture no entry: rename and delete_ read editingEntry_ when clicked, so
    // it has to be set before the page is shown.
    connect(renameButton, &QPushButton::clicked, this, [this] { rename(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { delete_(); });
    showPopoverPage(std::move(detail), button);
}

void ThemeManagerWindowController::rename() {
    if (!editingEntry_) return;
    auto panel = std::make_unique<KXRenameViewController>(editingEntry_->storedTitle());
    panel->field()->selectAll();
    // The name passed in is ignored, because performRename reads the field itself through
    // renameViewController_.
    panel->renameTo = [this](const QString&) { performRename(); };
    panel->renameCancelled = [this] { closePopover(); };
    // Taken while panel still owns the page; after the move into showPopoverPage it would be null.
    renameViewController_ = panel.get();
    showPopoverPage(std::move(panel), nullptr);
    // Called only after the page has been handed to the popover, as the name of the call demands.
    if (renameViewController_) renameViewController_->popoverDidShow();
}

void ThemeManagerWindowController::performRename() {
    if (!editingEntry_ || !registry_ || !renameViewController_) return;
    platform::DocumentError error;
    // On failure the method returns before closePopover, so the user can correct the name. A
    // failure without an error leaves the panel open with no message.
    if (!registry_->renameCharacterThemeEntry(editingEntry_, renameViewController_->field()->text(), &error)) {
        // The panel stays open with the name.
        if (error) renameViewController_->showError(error.description);
        return;
    }
    closePopover();
}

void ThemeManagerWindowController::delete_() {
    if (!editingEntry_ || !registry_) return;
    // The popover closes before the entry is trashed, so no page about it stays open while it goes
    // or while an alert runs.
    closePopover();
    platform::DocumentError error;
    // A refusal that carries no error passes without an alert.
    if (!registry_->trashCharacterThemeEntry(editingEntry_, &error) && error) alert(error);
}

void ThemeManagerWindowController::importTheme() {
    if (!window_) loadWindow();
    // Collection folders are chosen as folders: the chooser enters plain
    // folders and takes the ones ending in ".notesthemebundle".
    auto* dialog = new QFileDialog(window_.get(), tr_(QStringLiteral("Please select a theme file and click Open")));
    // Qt's own dialog is used, so the folder mode and options set here do not depend on the
    // desktop's chooser.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // open() returns at once and blocks only this window. The choice arrives later through
    // filesSelected, and the dialog deletes itself when it closes, so no pointer to it is kept.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& paths) {
        for (const QString& path : paths) {
            // The dialog can return any folder, so the suffix is checked here. A wrong one gets an
            // alert with its name, and the loop goes on to the next path.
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
    // Reached only after a successful import. The table is tested because an import does not
    // itself load the window.
    if (tableView_) tableView_->scrollToBottom();
}

void ThemeManagerWindowController::showHelp(QWidget* sender) {
    if (!window_) loadWindow();
    auto help = std::make_unique<QWidget>();
    auto* download = new QPushButton(tr_(QStringLiteral("downloadEditorLabel")), help.get());
    auto* browseLabel = new QLabel(tr_(QStringLiteral("browseLabel")), help.get());
    browseLabel->setWordWrap(true);
    auto* browse = new QPushButton(tr_(QStringLiteral("browseButtonTitle")), help.get());
    browse->setToolTip(tr_(QStringLiteral("browseButtonFullTitle")));
    auto* layout = new QVBoxLayout(help.get());
    layout->addWidget(download);
    layout->addWidget(browseLabel);
    layout->addWidget(browse);
    connect(download, &QPushButton::clicked, this, [this] { downloadThemeEditor(); });
    connect(browse, &QPushButton::clicked, this, [this] { openWebiste(); });
    // Passing the sender makes the help button the new place for the popover, in place of a row
    // button used before.
    showPopoverPage(std::move(help), sender);
}

void ThemeManagerWindowController::downloadThemeEditor() { platform::openWebAddress(BVManager().themeEditorURL()); }

void ThemeManagerWindowController::openWebiste() { platform::openWebAddress(BVManager().themesWebURL()); }

void ThemeManagerWindowController::alert(const platform::DocumentError& error) {
    // From here on the name alert means this local object and no longer the method.
    KXAlert alert;
    alert.messageText = error.description;
    alert.defaultButton = tr_(QStringLiteral("OK"));
    AlertPresenter::instance().runAlert(alert);
}
