#pragma once
// The theme manager window: every theme collection of the shared registry in
// one table, in the user's order (rows dragged to reorder them), each with an
// on/off check box and a button that opens its detail popover (Rename and
// Delete for the user's own collections; there is no sharing service on the
// desktop, so no Share). Collections are imported through the Import button
// (a folder chooser that takes ".notesthemebundle" folders) or by dropping
// them on the table. A help popover offers the theme editor's page and a web
// page of themes (addresses of the build). Errors are shown through the
// AlertPresenter service. The window is made on first use and lives for the
// process; it is the ThemeManagerWindow and the CharacterThemePopover the
// application installs. Main thread only.
#include "themes/CharacterThemeEntry.h"
#include "themes/ThemeManager.h"

#include <QPointer>
#include <QTableView>
#include <QUrl>
#include <QWidget>
#include <memory>

class CharacterThemeEntry;
class KXRenameViewController;
class QLineEdit;
class RowDragArrayController;

// The table, which also takes dropped collection folders.
class ThemeManagerScrollView : public QTableView {
    Q_OBJECT
public:
    explicit ThemeManagerScrollView(QWidget* parent = nullptr);
    // The dropped collections among the URLs (".notesthemebundle", any case).
    static QStringList collectionPaths(const QList<QUrl>& urls);

signals:
    void collectionsDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool answerFileDrag(QDropEvent* event);
};

class ThemeManagerWindowController : public QObject, public ThemeManagerWindow, public CharacterThemePopover {
    Q_OBJECT
public:
    explicit ThemeManagerWindowController(ThemeManager* registry, QObject* parent = nullptr);
    ~ThemeManagerWindowController() override;

    // Makes the window on first use, then shows and raises it.
    void showWindow() override;
    // The detail popover of the entry whose row button is the sender.
    void showPopover(QObject* sender) override;

    // ---- actions
    void importTheme();
    // Imports one collection folder; an error is shown.
    void importFileAtPath(const QString& path);
    void rename();
    void performRename();
    void delete_();
    void showHelp(QWidget* sender);
    void downloadThemeEditor();
    void openWebiste();

    QWidget* window() const { return window_.get(); }
    ThemeManagerScrollView* tableView() const { return tableView_; }
    RowDragArrayController* arrayController() const { return arrayController_; }
    // What the program's popover shows for this window (the detail, the
    // rename or the help page), or null.
    QWidget* popover() const { return shownPage_.data(); }
    bool isPopoverShown() const;
    // The rename page's field while it shows, else null.
    QLineEdit* renameField() const;
    CharacterThemeEntry* editingEntry() const { return editingEntry_; }

private:
    void loadWindow();
    void addRowButtons();
    // Shows the page in the program's popover, to the right of the sender
    // (else of the page shown before it, else of the window).
    void showPopoverPage(std::unique_ptr<QWidget> page, QWidget* sender);
    void closePopover();
    void alert(const platform::DocumentError& error);

    QPointer<ThemeManager> registry_;
    std::unique_ptr<QWidget> window_;
    ThemeManagerScrollView* tableView_ = nullptr;
    RowDragArrayController* arrayController_ = nullptr;
    QPointer<QWidget> shownPage_;
    QPointer<KXRenameViewController> renameViewController_;
    QPointer<QWidget> popoverSender_;
    QPointer<CharacterThemeEntry> editingEntry_;
};
