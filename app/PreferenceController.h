#pragma once
// The one preferences controller: the preference services of the application
// shell (the typing defaults, the folder icon size, the one-time alert). The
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
#include <memory>
#include <optional>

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

signals:
    // Folder grids refresh on this after the icon size changed.
    void iconSizeChanged();

private:
    PreferenceController();
    ~PreferenceController() override;
    void loadAlertWindow();

    QString currentAlertKey_;
    std::unique_ptr<platform::Window> alertWindow_;
    QPointer<QLabel> alertMessageField_;
    QPointer<QPushButton> doNotShowAgainButton_;
    QPointer<QPushButton> okButton_;
};
