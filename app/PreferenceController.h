#pragma once
// The one preferences controller. Its first use installs the default settings
// from "UserDefaults-QVR"; it offers the settings services that docked windows,
// notes and the folder popup call while they run.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <optional>

class PreferenceController : public QObject {
    Q_OBJECT
public:
    // The shared instance, created (and the defaults installed) at the first call.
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
    // from 0 up); expanded folders then lay out again.
    void setIconSize(double size);

signals:
    // Folder grids refresh on this after the icon size changed.
    void iconSizeChanged();

private:
    PreferenceController();
};
