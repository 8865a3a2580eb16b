/*
 * Runs the preferences window, the one-time alert panel and the start-at-login entry, and reads
 * the font and colour settings for new notes. The window is built on demand: window() creates it
 * with five empty tabs, and openPreferences() puts the real panes in at its first call. A pane
 * number from 0 to 4 ties together the tab, the toolbar action and the recorded height; a toolbar
 * click goes through setSelectedTabIndex(), which switches the tab and refits the window. The
 * alert keeps its pending key in one field, which both buttons clear and the delayed show checks.
 */
#include "app/PreferenceController.h"

#include "app/PreferenceGeneralViewController.h"
#include "app/PreferenceInfoViewController.h"
#include "app/PreferenceKeyBindingViewController.h"
#include "app/PreferenceNotesViewController.h"
#include "app/PreferenceQVRViewController.h"

#include "app/PaneControls.h"

#include "settings/Settings.h"
#include "windowstate/DataModel.h"
#include "windowstate/WindowLevel.h"
#include "framework/CGColor.h"
#include "framework/CGColorAdditions.h"
#include "notes/KXDocument.h"
#include "app/BVManager.h"
#include "platform/Autostart.h"
#include "platform/Log.h"
#include "platform/x11/WindowSystem.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/Screens.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "platform/WindowLevels.h"
#include "platform/documents/DocumentController.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QWidgetAction>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

PreferenceController::PreferenceController() = default;
PreferenceController::~PreferenceController() = default;

PreferenceController* PreferenceController::sharedPreferenceController() {
    // Made at the first use and kept for the whole run: it is never released
    // (a parent would delete it, and its alert panel, with the application
    // object, after the window system has gone). The defaults are installed
    // by the application at start (settings::installDefaults), not here.
    static PreferenceController* shared = new PreferenceController();
    return shared;
}

int PreferenceController::updateUserDefaults() { return settings::installDefaults(); }

int PreferenceController::updateUserDefaultsFrom(const QString& listPath) {
    return settings::installDefaultsFrom(listPath);
}

// The leading :: picks the free function; without it the member would call itself without end.
long PreferenceController::windowLevelForAnchor(long anchor) const { return ::windowLevelForAnchor(anchor); }

// A stored font name decides alone: when it matches no installed family the answer is nullopt,
// even if the stored family name would match. The family is looked at only when the name is empty.
std::optional<QFont> PreferenceController::defaultFont() const {
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QString family = defaults.stringForKey(QLatin1String(Settings::KXDefaultFontFamilyName));
    const QString name = defaults.stringForKey(QLatin1String(Settings::KXDefaultFontName));
    const double size = double(defaults.integerForKey(QLatin1String(Settings::KXDefaultFontPointSize)));
    auto sized = [size](QFont f) {
        // A size of 0 asks for the platform's default size.
        if (size > 0) f.setPointSizeF(size);
        return f;
    };
    const QStringList families = QFontDatabase::families();
    if (!name.isEmpty()) {
        // A font name is "Family" or "Family-Style" ("DejaVuSans-Bold").
        const QString base = name.section(QLatin1Char('-'), 0, 0);
        const QString style = name.contains(QLatin1Char('-')) ? name.section(QLatin1Char('-'), 1) : QString();
        for (const QString& f : families) {
            QString compact = f;
            compact.remove(QLatin1Char(' '));
            // Comparing with the whole name as well lets a family whose own name holds a hyphen
            // match.
            if (f == name || compact == name || f == base || compact == base) {
                QFont font(f);
                if (!style.isEmpty()) {
                    font.setBold(style.contains(QLatin1String("Bold"), Qt::CaseInsensitive));
                    font.setItalic(style.contains(QLatin1String("Italic"), Qt::CaseInsensitive) ||
                                   style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive));
                }
                return sized(font);
            }
        }
        return std::nullopt;
    }
    if (!family.isEmpty()) {
        if (!families.contains(family)) return std::nullopt;
        return sized(QFont(family));
    }
    // With neither name stored, the application's font is used at 13 points; the stored size plays
    // no part here.
    QFont font = QApplication::font();
    font.setPointSizeF(13);
    return font;
}

std::optional<QColor> PreferenceController::defaultTextColor() const {
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(
        QLatin1String(Settings::KXDefaultFontColor));
    // A missing value, or one of another type than a string, counts as no colour, as does text
    // that gives no valid colour below.
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    const QColor color = CGColorAdditions::colorWithHexString(stored.toString());
    if (!color.isValid()) return std::nullopt;
    return color;
}

void PreferenceController::setIconSize(double size) {
    // Only whole points from 0 up reach the stored value.
    double clamped = std::isfinite(size) ? size : 0;
    // The clamp has to come before the cast, because converting a negative or too large double to
    // unsigned int is undefined. A size of 48.9 is stored as 48, -3 as 0, and NaN or infinity,
    // replaced above, as 0.
    clamped = std::clamp(clamped, 0.0, double(std::numeric_limits<unsigned int>::max()));
    settings::setInteger(QLatin1String(Settings::QVRIconSize), qint64(static_cast<unsigned int>(clamped)));
    // Expanded folders lay their grids out again; collapsed ones and notes
    // read the size when they next open.
    pane::updateExpandedFolders();
    // Sent after the value is stored, so a listener that reads the setting finds the new size.
    emit iconSizeChanged();
}

// ---------------------------------------------------------------- one-time alert

void PreferenceController::loadAlertWindow() {
    // The panel is built once and reused, with its texts set anew for each alert shown. Running
    // the rest twice would replace the panel and its buttons.
    if (alertWindow_) return;
    alertWindow_ = std::make_unique<platform::Window>(platform::Rect(0, 0, 420, 130));
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(14);
    alertMessageField_ = new QLabel(view);
    alertMessageField_->setWordWrap(true);
    alertMessageField_->setTextFormat(Qt::PlainText);
    alertMessageField_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(alertMessageField_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    doNotShowAgainButton_ = new QPushButton(view);
    okButton_ = new QPushButton(view);
    okButton_->setDefault(true);
    buttons->addWidget(doNotShowAgainButton_);
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);
    alertWindow_->setContentView(view);
    connect(doNotShowAgainButton_, &QPushButton::clicked, this, &PreferenceController::doNotShowAgainButtonClicked);
    connect(okButton_, &QPushButton::clicked, this, &PreferenceController::okClicked);
}

void PreferenceController::showAlertWithMessgae(const QString& message, const QString& key) {
    // There is one slot for the pending key, so a later call replaces an earlier one. It is filled
    // before the check below, which means currentAlertKey() names this alert even when its setting
    // silences it.
    currentAlertKey_ = Settings::preferenceAlertKey(key);
    if (platform::UserDefaults::standardUserDefaults().boolForKey(currentAlertKey_)) return;
    loadAlertWindow();
    alertMessageField_->setText(message);
    doNotShowAgainButton_->setText(platform::localizedString(QStringLiteral("Do not show this again")));
    okButton_->setText(platform::localizedString(QStringLiteral("OK")));
    // Centred on the main screen, a little above the middle as alert panels stand.
    if (const std::optional<platform::ScreenInfo> screen = platform::Screens::instance().primary()) {
        const platform::Rect visible = screen->visibleFrame;
        const platform::Size size = alertWindow_->frame().size;
        const double x = std::round(visible.midX() - size.width / 2);
        // Platform coordinates grow upwards, so two thirds of the free height go below the panel.
        // On a visible area 1000 high starting at 0, a panel 130 high gets y = 870 * 2 / 3 = 580,
        // leaving 290 above it.
        const double y = std::round(visible.minY() + (visible.height() - size.height) * 2 / 3);
        alertWindow_->setFrame(platform::Rect(x, y, size.width, size.height));
    }
    alertWindow_->setLevel(platform::kMainMenuWindowLevel + 5);
    // An alert silenced or dismissed meanwhile is not brought back.
    platform::runAfter(1.0, this, [this] {
        if (alertWindow_ && !currentAlertKey_.isNull()) alertWindow_->orderFront();
    });
}

void PreferenceController::doNotShowAgainButtonClicked() {
    // The setting must be written before the key is forgotten on the next line. Without a pending
    // alert there is no key, and nothing is stored.
    if (!currentAlertKey_.isNull()) platform::UserDefaults::standardUserDefaults().setBool(true, currentAlertKey_);
    currentAlertKey_ = QString();
    if (alertWindow_) alertWindow_->close();
}

void PreferenceController::okClicked() {
    // Unlike the other button this stores nothing, so a later call with the same key shows the
    // alert again.
    if (alertWindow_) alertWindow_->close();
    currentAlertKey_ = QString();
}

// ---------------------------------------------------------------- starting at login

QString PreferenceController::loginItemIdentifier(const QString& bundleID) {
    // For "com.example.Pinwick" the last dot is at 11, so the prefix is "com.example." and the
    // result "com.example.PinwickLauncher". Without a dot, lastIndexOf gives -1: the prefix is
    // empty and mid(0) takes the whole identifier as the last component.
    const int dot = bundleID.lastIndexOf(QLatin1Char('.'));
    const QString prefix = dot >= 0 ? bundleID.left(dot + 1) : QString();
    const QString last = bundleID.mid(dot + 1);
    static const QHash<QString, QString> kLaunchers{
        {QStringLiteral("Quiver-Free"), QStringLiteral("QuiverFreeLauncher")},
        {QStringLiteral("Pinwick"), QStringLiteral("PinwickLauncher")},
        {QStringLiteral("Pinwick-Free"), QStringLiteral("PinwickFreeLauncher")}};
    return prefix + kLaunchers.value(last, QStringLiteral("QuiverLauncher"));
}

void PreferenceController::setLaunchOnStartup(bool launch) {
    const QString key = QLatin1String(Settings::KXLaunchOnStartup);
    // The wish is stored first and stands if the entry can be changed. On failure the last line of
    // this method overwrites it with whether an entry exists.
    platform::UserDefaults::standardUserDefaults().setBool(launch, key);
    BVManager manager;
    const QString name = loginItemIdentifier(manager.bundleID());
    QString error;
    // An absolute path, so that the login entry doesn't depend on a working directory.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    if (platform::setAutostartEntry(name, launch, program, manager.displayName(), &error)) return;
    platform::logLine(QStringLiteral("Couldn't change the setting."));
    platform::logLine(QStringLiteral("** %1: %2 **").arg(platform::autostartEntryPath(name), error));
    // What holds is stored, not what was asked for.
    platform::UserDefaults::standardUserDefaults().setBool(platform::hasAutostartEntry(name), key);
}

// ---------------------------------------------------------------- the window

QStringList PreferenceController::toolbarItemIdentifiers() {
    // This order is only that of the toolbar. The flexible space has no pane, so from it on the
    // position here no longer equals the pane number: "Info" is sixth here but pane 4.
    return {QStringLiteral("General"),
            QStringLiteral("Dogcow"),
            QStringLiteral("Quiver"),
            QStringLiteral("KeyBindings"),
            QStringLiteral("NSToolbarFlexibleSpaceItem"),
            QStringLiteral("Info")};
}

QString PreferenceController::editLabel() const { return platform::localizedString(QStringLiteral("editLabel")); }

QWidget* PreferenceController::window() {
    if (!window_) windowDidLoad();
    return window_.get();
}

namespace {

// The pane of each toolbar item (the space has none).
int paneOfIdentifier(const QString& identifier) {
    // The position in this list is the pane number, used as the index into toolbarItems_,
    // paneHeights_ and the tabs. Its order must match the items table in windowDidLoad(). An
    // identifier not listed gives -1, which callers take as "no pane".
    static const QStringList kPanes{QStringLiteral("General"), QStringLiteral("Dogcow"), QStringLiteral("Quiver"),
                                    QStringLiteral("KeyBindings"), QStringLiteral("Info")};
    return int(kPanes.indexOf(identifier));
}

QIcon toolbarIcon(const QString& name, QStyle::StandardPixmap fallback) {
    const QString path = name.isEmpty()
                             ? QString()
                             : platform::pathForResource(QStringLiteral("images/") + name, QStringLiteral("svg"));
    // An empty name or an image that isn't found falls through to the style's standard icon.
    if (!path.isEmpty()) return QIcon(path);
    return QApplication::style()->standardIcon(fallback);
}

} // namespace

void PreferenceController::windowDidLoad() {
    using platform::localizedString;
    // The window has no Qt parent, so window_ alone owns it; the toolbar, tabs and actions made
    // below are its children and go with it.
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window_->setWindowTitle(localizedString(QStringLiteral("Preferences")));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbar_ = new QToolBar(window_.get());
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setMovable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu); // no customisation
    layout->addWidget(toolbar_);
    tabView_ = new QStackedWidget(window_.get());
    layout->addWidget(tabView_, 1);
    // Empty placeholders fill the five tabs at once, so setPaneView() has a widget to replace at
    // each index, in whatever order the panes arrive.
    for (int i = 0; i < 5; ++i) tabView_->addWidget(new QWidget);

    struct Item {
        const char* identifier;
        const char* label;
        const char* image;
        QStyle::StandardPixmap fallback;
        void (PreferenceController::*action)();
    };
    // Rows stand in pane order, since each action is appended to toolbarItems_ and later fetched
    // by pane number. The identifier becomes the action's object name, which setSelectedTabIndex()
    // reads back as the selected identifier.
    const Item items[] = {
        {"General", "General", "", QStyle::SP_ComputerIcon, &PreferenceController::generalPane},
        {"Dogcow", "Notes", "PinSample1", QStyle::SP_FileIcon, &PreferenceController::displayPane},
        {"Quiver", "Quiver", "ToolbarQVR", QStyle::SP_DirIcon, &PreferenceController::qvrSizePane},
        {"KeyBindings", "Key Binding", "KeyBinding", QStyle::SP_DesktopIcon, &PreferenceController::keyBindingPane},
        {"Info", "Information", "", QStyle::SP_MessageBoxInformation, &PreferenceController::infoPane},
    };
    // An action group is exclusive by default, so checking one item unchecks the one before it.
    auto* group = new QActionGroup(window_.get());
    toolbarItems_.clear();
    for (const Item& item : items) {
        auto* action = new QAction(toolbarIcon(QLatin1String(item.image), item.fallback),
                                   localizedString(QLatin1String(item.label)), window_.get());
        action->setObjectName(QLatin1String(item.identifier));
        action->setCheckable(true);
        group->addAction(action);
        // The triggered signal comes from a click, not from setChecked(). That lets
        // setSelectedTabIndex() check the action without being called again through this
        // connection.
        connect(action, &QAction::triggered, this, item.action);
        toolbarItems_.append(action);
    }
    // The first pane is set up directly rather than through setSelectedTabIndex(), so building the
    // window sends no selectedTabIndexChanged.
    selectedTabIndex_ = 0;
    selectedIdentifier_ = QStringLiteral("General");
    toolbarItems_[0]->setChecked(true);
    // Has to follow the loop, because it takes its actions from toolbarItems_.
    updateToolbar();
    adjustWindowHeight();
}

void PreferenceController::updateToolbar() {
    if (!toolbar_) return;
    // Clearing only takes the actions off the bar. They belong to the window, so they survive and
    // can be added again below.
    toolbar_->clear();
    for (const QString& identifier : toolbarItemIdentifiers()) {
        const int pane = paneOfIdentifier(identifier);
        if (pane < 0) {
            auto* space = new QWidget(toolbar_);
            space->setObjectName(identifier);
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            toolbar_->addWidget(space);
        } else {
            toolbar_->addAction(toolbarItems_[pane]);
        }
    }
}

QStringList PreferenceController::toolbarIdentifiersShown() const {
    QStringList out;
    if (!toolbar_) return out;
    for (QAction* action : toolbar_->actions()) {
        // addWidget() wraps the space in a QWidgetAction, and its identifier was set on the
        // widget, not on the action. Ordinary items carry theirs on the action itself.
        auto* widgetAction = qobject_cast<QWidgetAction*>(action);
        out.append(widgetAction && widgetAction->defaultWidget() ? widgetAction->defaultWidget()->objectName()
                                                                 : action->objectName());
    }
    return out;
}

void PreferenceController::setSelectedTabIndex(long index) {
    if (index < 0 || index > 4) return;
    // Builds the window if needed; the toolbar items and tabs used below don't exist before that.
    window();
    selectedTabIndex_ = index;
    // The height is looked up by this identifier, so it must be set before adjustWindowHeight()
    // runs.
    selectedIdentifier_ = toolbarItems_[index]->objectName();
    toolbarItems_[index]->setChecked(true);
    tabView_->setCurrentIndex(int(index));
    // Index, toolbar and tab already agree when listeners hear this, but the window still has its
    // former height. It is also sent when the same pane is chosen again.
    emit selectedTabIndexChanged(index);
    adjustWindowHeight();
}

void PreferenceController::generalPane() { setSelectedTabIndex(0); }
void PreferenceController::displayPane() { setSelectedTabIndex(1); }
void PreferenceController::qvrSizePane() { setSelectedTabIndex(2); }
void PreferenceController::keyBindingPane() { setSelectedTabIndex(3); }
void PreferenceController::infoPane() { setSelectedTabIndex(4); }

void PreferenceController::setPaneView(int index, QWidget* view) {
    if (index < 0 || index > 4) return;
    window();
    QWidget* old = tabView_->widget(index);
    // Inserting pushes the old widget to index + 1, and removing it brings the count back to five
    // with the other panes in their places. The stack takes ownership of the new view.
    tabView_->insertWidget(index, view ? view : new QWidget);
    tabView_->removeWidget(old);
    // removeWidget() only takes the widget out of the stack, so it has to be deleted here.
    delete old;
    // Inserting and removing can move the stack's current page, so the selected pane is shown
    // again.
    tabView_->setCurrentIndex(int(selectedTabIndex_));
    // The largest of the three heights, so a view with a small size hint but a fixed minimum still
    // fits. A null view records 0, which gives a window 90 high.
    paneHeights_[index] =
        view ? std::max({view->sizeHint().height(), view->minimumSizeHint().height(), view->minimumHeight()}) : 0;
    adjustWindowHeight();
}

QWidget* PreferenceController::paneView(int index) const {
    return tabView_ && index >= 0 && index < 5 ? tabView_->widget(index) : nullptr;
}

void PreferenceController::adjustWindowHeight() {
    const int pane = paneOfIdentifier(selectedIdentifier_);
    // An identifier without a pane leaves the height alone and keeps -1 from indexing the array
    // below.
    if (pane < 0) return;
    setWindowHeight(paneHeights_[pane] + 90);
}

void PreferenceController::setWindowHeight(double height) {
    if (!window_) return;
    // Qt's y grows downwards: the top edge stays, the height changes.
    const QRect frame = window_->geometry();
    // A minimum height left on the window would stop it from shrinking to a shorter pane.
    window_->setMinimumHeight(0);
    // The width is raised to 560 if it is smaller and otherwise kept, so a window the user has
    // widened stays wide.
    window_->setGeometry(frame.x(), frame.y(), std::max(frame.width(), 560), int(std::lround(height)));
}

void PreferenceController::openPreferences() {
    QWidget* w = window();
    // Later openings keep the loaded panes and what they hold; only the placing and showing below
    // is repeated.
    if (!panesLoaded_) { // the panes, once, when the window first opens
        panesLoaded_ = true;
        setPaneView(0, new PreferenceGeneralViewController);
        setPaneView(1, new PreferenceNotesViewController);
        setPaneView(2, new PreferenceQVRViewController);
        setPaneView(3, new PreferenceKeyBindingViewController);
        setPaneView(4, new PreferenceInfoViewController);
    }
    if (const std::optional<platform::ScreenInfo> screen = platform::Screens::instance().primary()) {
        // The screen's area is in platform coordinates and must be converted before Qt can place
        // the window by it. This comes after the panes are loaded, because the centring needs the
        // final height.
        const QRect area = platform::Screens::instance().toQtRounded(screen->visibleFrame);
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    w->show();
    platform::x11::WindowSystem::current().setOnAllDesktops(w->winId(), true, true);
    // An already open window may lie behind others, where show() alone would change nothing; these
    // two calls bring it forward and ask for the keyboard.
    w->raise();
    w->activateWindow();
}
