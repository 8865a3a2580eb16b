#pragma once
// The application delegate: lives for the whole run and orders the start
// (the status menu in the tray, the shortcuts, the first-run welcome window,
// the version bookkeeping and the sibling notice), answers the application's
// life events (activation, reopen, the screens, full-screen programs, quit),
// counts activations for the one review prompt, and carries the commands of
// the tray menus and the shortcuts.
//
// The tray icon pops up our own menus (the D-Bus menu protocol would drop
// the search field): a click gives the status menu, a right click the dock
// menu, at the icon or, where its place is unknown, at the pointer. Without
// a tray the reopen alert and shortcut 3 still reach the status menu at the
// pointer.
//
// Threading: main thread only.
#include "app/KXSearchWindow.h"
#include "app/ShortcutMatcher.h"

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class KXDocument;
class QSystemTrayIcon;
class WelcomeWindowController;

class KXAppDelegate : public QObject {
    Q_OBJECT
public:
    explicit KXAppDelegate(QObject* parent = nullptr);
    ~KXAppDelegate() override;
    // The running one, or null.
    static KXAppDelegate* shared();

    // ---- life events
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    // A second start of the program: the reopen alert unless silenced.
    // Always false (nothing else happens).
    bool applicationShouldHandleReopen();
    void applicationDidChangeScreenParameters();
    // Reads the presentation options and hides or shows the application.
    void presentationOptionsChanged();
    void applyPresentationOptions(unsigned options);
    void applicationWillTerminate();
    // A message from a later start: "reopen", or "new-note" (the desktop
    // entry's New Note action).
    void handleMessage(const QByteArray& message);

    // Whether the application's windows are hidden (by the presentation options).
    bool isApplicationHidden() const { return hidden_; }
    bool applicationIsHiddenOriginally() const { return applicationIsHiddenOriginally_; }

    // ---- actions
    void showApp();
    void showDocuments();
    void showPreferences();
    void bringToFront();
    void expandAll();
    void expandAllWithoutActivating();
    void findNotes();
    void addNewNote();
    void openFindPanel();
    // Closes the panel of the field's window.
    Q_INVOKABLE void searchShouldEnd(QObject* field);
    KXSearchWindow* findPanel() const { return findPanel_; }

    // ---- the status menu and the dock menu
    void activateStatusMenu();
    void setUsesSmallMenuIcon(bool small);
    bool usesSmallMenuIcon() const { return smallIcon_; }
    void updateStatusMenu();
    void fillDocumentsMenu(QMenu* menu);
    // A new dock menu (the tray's right-click menu); the caller owns it.
    QMenu* applicationDockMenu();
    QMenu* statusMenu() const { return statusMenu_.get(); }
    QMenu* documentSubmenu() const { return documentSubmenu_; }
    KXSearchMenuItemView* searchMenuItemView() const { return searchMenuItemView_; }
    QSystemTrayIcon* trayIcon() const { return theItem_.get(); }
    // Whether the icon sits in a status area (a tray host runs).
    bool hasTray() const;
    // Pops the status menu (or the dock menu) up at the tray icon, or at the
    // pointer where the icon's place is unknown.
    void popUpStatusMenu(bool dockMenu = false);
    // The name of the menu icon in use ("QVRMenuIconNormal", ...), for the
    // panel's lightness.
    static QString menuIconName(bool small, bool darkPanel);

    // ---- shortcuts
    void updateGlobalShortcut();
    // A key press in one of Quiver's windows: true when it was taken.
    bool handleLocalKey(const shortcut::Press& press);
    // A grabbed combination pressed while another program had the keyboard
    // (or, while Quiver is active, handled as a local press).
    void handleGrabbedKey(int x11KeyCode, Qt::KeyboardModifiers modifiers);
    // The combinations another program holds, from the last installation.
    QList<int> refusedShortcuts() const { return refused_; }

    // ---- start-up pieces (exposed for tests)
    // The sibling editions found, by display name, in the list's order.
    static QStringList siblingApplicationNames();
    // The notice's message for those names ("CompatibilityWarning %@").
    static QString siblingNoticeMessage(const QStringList& names);
    WelcomeWindowController* welcomeController() const { return welcomeController_.get(); }

signals:
    // A command ran (tests follow the shortcuts through it).
    void commandRan(shortcut::Command command);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void runCommand(shortcut::Command command);
    void setApplicationHidden(bool hidden);
    void showWelcomeWindow();
    void showSiblingNotice(const QString& message);
    QMenu* documentsSubmenuFor(KXDocument* document);

    std::unique_ptr<QSystemTrayIcon> theItem_;
    std::unique_ptr<QMenu> statusMenu_;
    std::unique_ptr<QMenu> dockMenu_;
    QPointer<KXSearchMenuItemView> searchMenuItemView_;
    QPointer<QMenu> documentSubmenu_;
    QPointer<KXSearchWindow> findPanel_;
    std::unique_ptr<WelcomeWindowController> welcomeController_;
    bool applicationIsHiddenOriginally_ = false;
    bool hidden_ = false;
    bool hiddenByUs_ = false;
    QList<QPointer<QObject>> hiddenWindows_;
    bool smallIcon_ = false;
    bool localMonitor_ = false;
    QList<std::optional<shortcut::Shortcut>> shortcuts_;
    QList<int> refused_;
};
