#pragma once
// The one preferences controller: the preferences window (a toolbar of five
// panes: General, Notes, Folders, Key Binding, Information; the panes fill
// their views in), starting at login, and the preference services of the
// application shell (the typing defaults, the folder icon size, the one-time
// alert). The
// services lower layers call live below it (windowstate/WindowLevel.h,
// settings/Settings.h); the members that name them forward there. Creating it
// installs nothing: the application installs the defaults at start.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QStackedWidget;
class QToolBar;
class QAction;

namespace platform {
class Window;
}

class PreferenceController : public QObject {
    Q_OBJECT
public:
    // The shared instance, created at the first call.
    static PreferenceController* sharedPreferenceController();

    // Copies every key of the defaults list that has no value yet into the
    // user defaults, then synchronises. Answers the number of keys written.
    int updateUserDefaults();
    // The same from an explicit list file (tests).
    int updateUserDefaultsFrom(const QString& listPath);

    // Window level of a collapsed tab on an edge (0 bottom, 1 top, 2 left, 3 right).
    long windowLevelForAnchor(long anchor) const;
    // Font of a new or empty note; nullopt when a stored name names no font.
    std::optional<QFont> defaultFont() const;
    // Text colour of a new or empty note from "KXDefaultFontColor", or nullopt.
    std::optional<QColor> defaultTextColor() const;

    // Stores the folder-popup icon size (clamped to a whole number of points
    // from 0 up); every expanded folder of the shared document controller then
    // lays its grid out again (updateCollectionView).
    void setIconSize(double size);

    // The one-time alert: remembers "PreferenceAlert_<key>" as the current
    // alert key and, unless that setting is on, puts the message into the
    // alert panel and orders the panel front one second later (not key).
    // Returns at once.
    void showAlertWithMessgae(const QString& message, const QString& key);
    // The panel's buttons. "Do not show this again" turns the current alert
    // key's setting on for good; both close the panel and forget the key.
    void doNotShowAgainButtonClicked();
    void okClicked();
    // The full settings key of the pending alert; null when none is pending.
    QString currentAlertKey() const { return currentAlertKey_; }
    // The alert panel and its parts; null until the first alert is prepared.
    platform::Window* alertWindow() const { return alertWindow_.get(); }
    QLabel* alertMessageField() const { return alertMessageField_; }
    QPushButton* doNotShowAgainButton() const { return doNotShowAgainButton_; }
    QPushButton* okButton() const { return okButton_; }

    // ---- starting at login
    // Stores "KXLaunchOnStartup" and writes or removes the login entry (an
    // XDG autostart entry named after the login item of this edition). When
    // the change cannot be made, logs "Couldn't change the setting." and
    // stores the state that holds.
    void setLaunchOnStartup(bool launch);
    // The login item's identifier for an application identifier: the last
    // component becomes its launcher ("Quiver" and any other: "QuiverLauncher").
    static QString loginItemIdentifier(const QString& bundleID);

    // ---- the window
    // Shows the preferences window, centred, above normal windows, on every
    // desktop, with the keyboard.
    void openPreferences();
    // The window, built at the first call.
    QWidget* window();
    bool isWindowLoaded() const { return window_ != nullptr; }
    // The toolbar item identifiers in their order ("NSToolbarFlexibleSpaceItem"
    // stands for the space before "Info").
    static QStringList toolbarItemIdentifiers();
    QStringList toolbarIdentifiersShown() const;
    QString selectedToolbarItemIdentifier() const { return selectedIdentifier_; }
    long selectedTabIndex() const { return selectedTabIndex_; }
    void setSelectedTabIndex(long index);
    // The toolbar actions: each selects its pane (0 to 4).
    void generalPane();
    void displayPane();
    void qvrSizePane();
    void keyBindingPane();
    void infoPane();
    // Puts a pane's view into its tab (0 General ... 4 Information) and
    // records its height; the window then fits the pane shown.
    void setPaneView(int index, QWidget* view);
    QWidget* paneView(int index) const;
    // The window's height follows the pane shown (its height + 90), keeping
    // the window's top edge where it is.
    void adjustWindowHeight();
    void setWindowHeight(double height);
    // The localized "editLabel".
    QString editLabel() const;

signals:
    // Folder grids refresh on this after the icon size changed.
    void iconSizeChanged();
    void selectedTabIndexChanged(long index);

private:
    PreferenceController();
    ~PreferenceController() override;
    void loadAlertWindow();
    void windowDidLoad();
    void updateToolbar();

    QString currentAlertKey_;
    std::unique_ptr<platform::Window> alertWindow_;
    QPointer<QLabel> alertMessageField_;
    QPointer<QPushButton> doNotShowAgainButton_;
    QPointer<QPushButton> okButton_;

    std::unique_ptr<QWidget> window_;
    QPointer<QToolBar> toolbar_;
    QPointer<QStackedWidget> tabView_;
    QList<QPointer<QAction>> toolbarItems_;
    double paneHeights_[5] = {0, 0, 0, 0, 0};
    long selectedTabIndex_ = 0;
    QString selectedIdentifier_;
    bool panesLoaded_ = false;
};
