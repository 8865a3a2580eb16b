/*
 * Ties start-up, activation, screen changes and shortcuts to the document controller, the windows
 * and the stored settings. Launching connects the platform signals, sets up the status menu and
 * the shortcuts, and schedules the delayed notices; applicationWillTerminate releases the keys
 * again. Key presses arrive by two routes, the event filter for Quiver's own windows and the
 * global grabs for everything else, and both end in runCommand. Commands on documents look up the
 * shared controller at each call and do nothing while there is none.
 */
#include "app/KXAppDelegate.h"

#include "app/BVManager.h"
#include "app/DocumentCommands.h"
#include "app/KXApplication.h"
#include "app/KXSearchWindow.h"
#include "app/NetworkReachability.h"
#include "app/PreferenceController.h"
#include "app/WelcomeWindowController.h"
#include "docked/KXWindowController.h"
#include "notes/GraphicResizableTextView.h"
#include "notes/KXDocument.h"
#include "notes/KXEdgeDocumentController.h"
#include "settings/Settings.h"
#include "themes/ThemeManager.h"
#include "platform/ApplicationState.h"
#include "platform/DesktopApplications.h"
#include "platform/FileManager.h"
#include "platform/GlobalKeys.h"
#include "platform/Log.h"
#include "platform/PresentationOptions.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// The first delegate made holds this place until it is destroyed; a second one does not replace
// it. The pointer does not own the delegate.
KXAppDelegate* sharedDelegate = nullptr;

QList<KXDocument*> documents() {
    KXDocumentController* controller = KXDocumentController::shared();
    // An empty list stands in for a missing controller, so callers can loop without a test.
    return controller ? controller->kxDocuments() : QList<KXDocument*>();
}

platform::UserDefaults& defaults() { return settings::store(); }

} // namespace

KXAppDelegate::KXAppDelegate(QObject* parent) : QObject(parent) {
    if (!sharedDelegate) sharedDelegate = this;
}

KXAppDelegate::~KXAppDelegate() {
    applicationWillTerminate();
    if (sharedDelegate == this) sharedDelegate = nullptr;
}

KXAppDelegate* KXAppDelegate::shared() { return sharedDelegate; }

// ---------------------------------------------------------------- start

void KXAppDelegate::applicationDidFinishLaunching() {
    // The platform check of other systems always passes here: every file
    // can be reached without security-scoped access.
    connect(&platform::PresentationOptions::instance(), &platform::PresentationOptions::changed, this,
            &KXAppDelegate::presentationOptionsChanged, Qt::UniqueConnection);
    connect(&platform::Screens::instance(), &platform::Screens::screensChanged, this,
            &KXAppDelegate::applicationDidChangeScreenParameters, Qt::UniqueConnection);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Each change to the active state counts, not just the first one after the start.
            if (state == Qt::ApplicationActive) applicationDidBecomeActive();
        });
    activateStatusMenu();
    updateGlobalShortcut();

    // Both delayed steps wait one second, the welcome window first.
    if (!settings::boolValue(QLatin1String(Settings::FirstRun))) {
        platform::runAfter(1.0, this, [this] {
            // The flag is true once the welcome window has been due. It is set when the delayed
            // step runs and not when it is scheduled, so a program that stops within that second
            // shows the window at its next start.
            defaults().setBool(true, QLatin1String(Settings::FirstRun));
            showWelcomeWindow();
        });
    }

    BVManager manager;
    const QString version = manager.versionString();
    // The build number is part of the string, so going from "Version 1.2 (40)" to "Version 1.2
    // (41)" also counts as a new version. So does the very first start, when nothing is stored
    // yet. The count and the flag are reset so that the review question can come once for each
    // version.
    if (defaults().stringForKey(QLatin1String(Settings::KXAppLastVersion)) != version) {
        defaults().setObject(version, QLatin1String(Settings::KXAppLastVersion));
        platform::logLine(QStringLiteral("manager.versionString %1").arg(version));
        defaults().setInteger(0, QLatin1String(Settings::KXAppLaunchCountForVersion));
        defaults().setBool(false, QLatin1String(Settings::KXAppRatingDisplayed));
    }

    const QStringList siblings = siblingApplicationNames();
    if (!siblings.isEmpty() && !settings::boolValue(QLatin1String(Settings::CompatibilityWarning))) {
        // The text is made now and copied into the lambda, because the list of names is gone by
        // the time the delayed step runs.
        const QString message = siblingNoticeMessage(siblings);
        platform::runAfter(1.0, this, [this, message] { showSiblingNotice(message); });
    }
}

void KXAppDelegate::showWelcomeWindow() {
    welcomeController_ = std::make_unique<WelcomeWindowController>();
    welcomeController_->showWindow();
}

QStringList KXAppDelegate::siblingApplicationNames() {
    // The other editions of this code base, as their desktop entries install them.
    static const char* const kSiblings[] = {"pinwick.desktop", "pinwick-free.desktop", "quiver-free.desktop"};
    QStringList names;
    for (const char* id : kSiblings) {
        const platform::DesktopApplication app = platform::installedApplication(QLatin1String(id));
        // An entry without a display name is listed by its identifier, for instance
        // "pinwick.desktop".
        if (app.isValid()) names.append(app.name.isEmpty() ? app.id : app.name);
    }
    return names;
}

QString KXAppDelegate::siblingNoticeMessage(const QStringList& names) {
    // The names go in as text, never as a format.
    QString format = platform::localizedString(QStringLiteral("CompatibilityWarning %@"));
    const QString joined = names.join(QStringLiteral(", "));
    // Only the first marker is replaced, by its position, so a "%@" inside a name stays as it is.
    // The names "A" and "B" go in as "A, B". A translation without the marker is shown unchanged,
    // without the names.
    const int at = format.indexOf(QLatin1String("%@"));
    return at < 0 ? format : format.replace(at, 2, joined);
}

void KXAppDelegate::showSiblingNotice(const QString& message) {
    const KXAlertResponse answer = KXDocumentController::runAlert(
        {QStringLiteral("Please Note"), platform::localizedString(QStringLiteral("OK")),
         platform::localizedString(QStringLiteral("Do not show this again")), message});
    // Only the second button stops the notice for good; after any other answer it comes back at
    // the next start while a sibling is installed.
    if (answer == KXAlertResponse::Alternate) defaults().setBool(true, QLatin1String(Settings::CompatibilityWarning));
}

// ---------------------------------------------------------------- life events

void KXAppDelegate::applicationDidBecomeActive() {
    // This counts activations, not starts, and applicationDidFinishLaunching sets it back to 0 for
    // a new version. A stored 19 gives n = 20, which stops at the test below; the next activation
    // gives 21 and may ask.
    const qint64 n = settings::integerValue(QLatin1String(Settings::KXAppLaunchCountForVersion)) + 1;
    defaults().setInteger(n, QLatin1String(Settings::KXAppLaunchCountForVersion));
    defaults().synchronize();
    if (n < 21 || settings::boolValue(QLatin1String(Settings::KXAppRatingDisplayed))) return;
    // Leaving here keeps the flag unset, so the question is tried again at the next activation.
    if (!NetworkReachability::instance().isInternetReachable()) return;
    // Set before the alert is shown, so an activation that arrives while the question is open does
    // not ask a second time.
    defaults().setBool(true, QLatin1String(Settings::KXAppRatingDisplayed));
    const KXAlertResponse answer = KXDocumentController::runAlert({QStringLiteral("Thank you for using"),
                                                                   QStringLiteral("OK"), QStringLiteral("I don't rate"),
                                                                   QStringLiteral("Please review it")});
    if (answer == KXAlertResponse::Default) KXApplication::showMacAppStore();
}

// Reacts to a second start of the program by telling the user where the menu is. The default
// button opens the menu, and any other answer turns the notice off, after which a reopen does
// nothing. The result is false on every path.
bool KXAppDelegate::applicationShouldHandleReopen() {
    if (settings::boolValue(QLatin1String(Settings::DoubleClickWarning))) return false;
    const KXAlertResponse answer = KXDocumentController::runAlert(
        {QStringLiteral("Please Note"), platform::localizedString(QStringLiteral("Where is the menu item?")),
         platform::localizedString(QStringLiteral("Do not show this again")),
         platform::localizedString(QStringLiteral("Double Click Warning"))});
    if (answer == KXAlertResponse::Default) popUpStatusMenu();
    else defaults().setBool(true, QLatin1String(Settings::DoubleClickWarning));
    return false;
}

void KXAppDelegate::handleMessage(const QByteArray& message) {
    // Surrounding white space is ignored. Anything other than "new-note" is taken as a reopen, the
    // "reopen" message of a plain second start included.
    if (message.trimmed() == "new-note") addNewNote();
    else applicationShouldHandleReopen();
}

void KXAppDelegate::applicationDidChangeScreenParameters() {
    if (KXDocumentController* controller = KXDocumentController::shared()) controller->alignAll(nullptr);
}

void KXAppDelegate::presentationOptionsChanged() {
    applyPresentationOptions(platform::PresentationOptions::instance().currentOptions());
}

// Hides the windows while the options ask for it and brings them back afterwards, unless the
// application was already hidden when the first such change came. For example, starting visible,
// hide, hide, clear records "not hidden" at the first step, changes nothing at the second and
// shows the windows at the third.
void KXAppDelegate::applyPresentationOptions(unsigned options) {
    const bool hide = options == 5 || (options & platform::PresentationOptions::kHideDock) ||
                      (options & platform::PresentationOptions::kHideMenuBar);
    if (hide) {
        // Only the first hiding change tells whether the application was
        // hidden before; a second one while we keep it hidden would take our
        // own hiding for the user's and keep the tabs away for good.
        if (!hiddenByUs_) applicationIsHiddenOriginally_ = hidden_;
        hiddenByUs_ = true;
        setApplicationHidden(true);
        return;
    }
    hiddenByUs_ = false;
    if (!applicationIsHiddenOriginally_) setApplicationHidden(false);
}

void KXAppDelegate::setApplicationHidden(bool hide) {
    // A repeated call must stop here: a second hide would empty the list below and find the
    // windows no longer visible, so none of them would come back.
    if (hide == hidden_) return;
    hidden_ = hide;
    if (hide) {
        hiddenWindows_.clear();
        for (platform::Window* window : platform::Window::orderedWindows()) {
            // Windows that were already out are not listed, so showing the application again does
            // not bring them up.
            if (!window->isVisible()) continue;
            hiddenWindows_.append(window);
            window->orderOut();
        }
        return;
    }
    // A window destroyed in the meantime leaves a null pointer in the list, and the cast then
    // skips it.
    for (const QPointer<QObject>& object : std::as_const(hiddenWindows_))
        if (auto* window = qobject_cast<platform::Window*>(object.data())) window->orderFront();
    hiddenWindows_.clear();
}

// Runs when the application quits and again from the destructor. The second run finds the filter
// flag cleared and has no connection left to cut, so it changes nothing more.
void KXAppDelegate::applicationWillTerminate() {
    if (localMonitor_) qApp->removeEventFilter(this);
    localMonitor_ = false;
    if (platform::GlobalKeys::instance().isAvailable() && !platform::GlobalKeys::instance().grabs().isEmpty())
        platform::GlobalKeys::instance().setGrabs({});
    disconnect(&platform::GlobalKeys::instance(), nullptr, this, nullptr);
}

// ---------------------------------------------------------------- actions

void KXAppDelegate::showApp() { platform::showItemsInFileManager({QCoreApplication::applicationFilePath()}); }

void KXAppDelegate::showDocuments() {
    if (KXDocumentController* controller = KXDocumentController::shared())
        platform::openWithDefaultApplication(controller->documentsFolderPath());
}

void KXAppDelegate::showPreferences() { PreferenceController::sharedPreferenceController()->openPreferences(); }

void KXAppDelegate::bringToFront() { orderFrontDocuments(); }

void KXAppDelegate::expandAll() {
    // The notes that open take the keyboard themselves: there is no
    // application to bring forward apart from its windows.
    if (KXDocumentController* controller = KXDocumentController::shared()) controller->expandAll(nullptr);
}

void KXAppDelegate::expandAllWithoutActivating() {
    // Unlike expandAll, this first shows the tabs again and raises every document's windows. It is
    // the form the shortcut uses.
    bringToFront();
    if (KXDocumentController* controller = KXDocumentController::shared()) controller->expandAll(nullptr);
}

void KXAppDelegate::findNotes() {
    if (KXDocumentController* controller = KXDocumentController::shared()) controller->findNotes(QString());
}

void KXAppDelegate::addNewNote() {
    ThemeManager* themes = ThemeManager::sharedManager();
    const auto anchor = EdgeAnchor(settings::integerValue(QLatin1String(Settings::KXDefaultNewNoteAnchor)));
    // Without a theme manager the theme is passed on as null.
    createNoteAtEdge(anchor, themes ? themes->defaultCharacterTheme() : nullptr);
}

void KXAppDelegate::openFindPanel() {
    // A field of 300 by 30, centred on the primary screen: an area of 1920 by 1080 at the origin
    // puts its corner at 810, 525. Without a primary screen it stays at 0, 0.
    QRect rect(0, 0, 300, 30);
    if (const std::optional<platform::ScreenInfo> screen = platform::Screens::instance().primary()) {
        const QRect area = platform::Screens::instance().toQtRounded(screen->frame);
        rect.moveCenter(area.center());
    }
    MySearchField* field = KXSearchMenuItemView::openSearchWindow(true, rect);
    field->setDelegate(this);
    // The static cast relies on openSearchWindow placing the field in a KXSearchWindow; a field in
    // another kind of window would make this pointer invalid.
    findPanel_ = static_cast<KXSearchWindow*>(field->window());
    findPanel_->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
}

void KXAppDelegate::searchShouldEnd(QObject* field) {
    // The casts limit this to fields inside a KXSearchWindow; a field in any other window is left
    // alone.
    if (auto* widget = qobject_cast<QWidget*>(field))
        if (auto* panel = qobject_cast<KXSearchWindow*>(widget->window())) panel->resignKeyWindow();
}

// ---------------------------------------------------------------- shortcuts

void KXAppDelegate::updateGlobalShortcut() {
    platform::GlobalKeys& keys = platform::GlobalKeys::instance();
    // This method may run again whenever the shortcuts change, so the earlier connection goes
    // first. A second one would deliver each grabbed key twice.
    disconnect(&keys, nullptr, this, nullptr);
    if (localMonitor_) qApp->removeEventFilter(this);
    shortcuts_ = shortcut::storedShortcuts();
    // Installed whether or not keys can be grabbed, so the shortcuts still work inside Quiver's
    // own windows when global keys are unavailable or refused.
    qApp->installEventFilter(this);
    localMonitor_ = true;

    QList<platform::KeyGrab> grabs;
    QList<int> numbers;
    for (int i = 0; i < shortcuts_.size(); ++i) {
        if (!shortcuts_[i]) continue;
        const int code = shortcut::x11KeyCodeForVirtualKey(shortcuts_[i]->keyCode);
        // A key with no X11 code cannot be grabbed, so its shortcut is left out of the request.
        if (code < 0) continue;
        const platform::KeyGrab grab{code, shortcut::qtModifiersForFlags(shortcuts_[i]->modifierFlags)};
        // Two commands on the same keys share one grab; handleGrabbedKey then runs every command
        // that matches.
        if (!grabs.contains(grab)) grabs.append(grab);
        numbers.append(i + 1);
    }
    refused_.clear();
    if (!keys.isAvailable()) {
        if (!grabs.isEmpty()) keys.setGrabs({});
        return;
    }
    const QList<platform::KeyGrab> refused = keys.setGrabs(grabs);
    // Leads each refused grab back to its shortcuts. If the first and third share a refused grab,
    // both 1 and 3 are recorded and logged, counting from 1.
    for (int i = 0; i < shortcuts_.size(); ++i) {
        if (!shortcuts_[i]) continue;
        const platform::KeyGrab grab{shortcut::x11KeyCodeForVirtualKey(shortcuts_[i]->keyCode),
                                     shortcut::qtModifiersForFlags(shortcuts_[i]->modifierFlags)};
        if (!refused.contains(grab)) continue;
        refused_.append(i + 1);
        platform::logLine(
            QStringLiteral("** Shortcut %1 is held by another program; it works only inside Quiver **").arg(i + 1));
    }
    if (!grabs.isEmpty()) connect(&keys, &platform::GlobalKeys::pressed, this, &KXAppDelegate::handleGrabbedKey);
}

void KXAppDelegate::handleGrabbedKey(int x11KeyCode, Qt::KeyboardModifiers modifiers) {
    const shortcut::Press press{shortcut::virtualKeyForX11KeyCode(x11KeyCode),
                                shortcut::flagsForQtModifiers(modifiers)};
    // While Quiver is active a grabbed key follows the local rules, so that the checkbox command
    // still needs a note with the keyboard. Otherwise each command that matchGlobal returns is run
    // in turn.
    if (platform::ApplicationState::instance().isActive()) {
        handleLocalKey(press);
        return;
    }
    for (shortcut::Command command : shortcut::matchGlobal(shortcuts_, press)) runCommand(command);
}

namespace {

// The note text view that has the keyboard, also where it sits in a scene
// (the zoomed note view).
GraphicResizableTextView* focusedTextView() {
    QWidget* focus = QApplication::focusWidget();
    // For a graphics view the real focus lies inside its scene. The embedded widget's own focus
    // widget is taken, or the embedded widget itself if it has none.
    if (auto* view = qobject_cast<QGraphicsView*>(focus); view && view->scene())
        if (auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(view->scene()->focusItem()); proxy && proxy->widget())
            focus = proxy->widget()->focusWidget() ? proxy->widget()->focusWidget() : proxy->widget();
    // The focus may sit on a child of the text view, so the search climbs through the parents.
    for (QObject* o = focus; o; o = o->parent())
        if (auto* text = qobject_cast<GraphicResizableTextView*>(o)) return text;
    return nullptr;
}

} // namespace

// Answers true when the press was used. At most one command comes from a local press, while a
// global one can run several.
bool KXAppDelegate::handleLocalKey(const shortcut::Press& press) {
    const std::optional<shortcut::Command> command = shortcut::matchLocal(shortcuts_, press);
    if (!command) return false;
    // A checkbox goes into the note that has the keyboard; elsewhere the key
    // is left to whatever has it.
    if (*command == shortcut::Command::InsertCheckbox && !focusedTextView()) return false;
    runCommand(*command);
    return true;
}

bool KXAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Every key press reaches a window first; it is looked at there, once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The native scan code is read as an X11 key code, so this press is built by the same
    // conversions as in handleGrabbedKey and both routes compare alike with the stored shortcuts.
    const shortcut::Press press{shortcut::virtualKeyForX11KeyCode(int(key->nativeScanCode())),
                                shortcut::flagsForQtModifiers(key->modifiers())};
    // True stops the event here, so a shortcut's key is not also typed into the focused note.
    return handleLocalKey(press);
}

void KXAppDelegate::runCommand(shortcut::Command command) {
    switch (command) {
    case shortcut::Command::BringToFront: bringToFront(); break;
    case shortcut::Command::ExpandAll: expandAllWithoutActivating(); break;
    case shortcut::Command::FindPanel:
        // Without a status area the menu (its first item is the search
        // field) has no other way to be reached.
        if (hasTray()) openFindPanel();
        else popUpStatusMenu();
        break;
    case shortcut::Command::NewNote: addNewNote(); break;
    case shortcut::Command::InsertCheckbox:
        // Looked up again because a global press reaches this point without the focus test in
        // handleLocalKey.
        if (GraphicResizableTextView* text = focusedTextView()) text->insertCheckbox();
        break;
    case shortcut::Command::Collapse: {
        const QWidget* active = QApplication::activeWindow();
        for (KXDocument* document : documents()) {
            // The cast gives null for a document without a window controller as well as for one of
            // another type; both are skipped.
            auto* controller = dynamic_cast<KXWindowController*>(document->windowController());
            if (!controller || !controller->contentWindow()) continue;
            // The window counts as current if the platform layer names it the key window or if its
            // widget is Qt's active window.
            if (controller->contentWindow() == platform::Window::keyWindow() ||
                (active && controller->contentWindow()->widget() == active)) {
                controller->collapse(nullptr);
                // Leaves the loop only, so a single document is collapsed and the signal at the
                // end is still sent.
                break;
            }
        }
        break;
    }
    }
    // Sent after every command, also when it found nothing to act on, such as a collapse with no
    // matching window.
    emit commandRan(command);
}
