#pragma once
// Key combinations that reach Quiver while another program has the keyboard.
// On X11 each combination is a passive grab on the root window (in its
// NumLock and CapsLock variants), so the X server hands the press to Quiver
// whichever window has the focus; a combination that another program already
// holds cannot be had and is reported. Elsewhere (offscreen, Wayland) nothing
// can be grabbed.
//
// Key codes are X key codes (key positions); modifiers are Qt's Shift,
// Control, Alt and Meta (the Super key). A combination without Control, Alt
// or Meta is never grabbed: it would take a plain key (or a capital letter)
// from every program.
//
// Threading: main thread only. A process-wide service: tests install their own.
#include "platform/Service.h"

#include <QList>
#include <QObject>

namespace platform {

struct KeyGrab {
    int keyCode = 0; // X key code
    Qt::KeyboardModifiers modifiers;
    bool operator==(const KeyGrab&) const = default;
};

class GlobalKeys : public QObject {
    Q_OBJECT
    QUIVER_SERVICE(GlobalKeys)
public:
    // Whether a grab can be had at all (X11 only).
    virtual bool isAvailable() const = 0;
    // Replaces every grab of ours with these; answers the ones that could not
    // be had (another program holds them) or may not be (no Control, Alt or
    // Meta among the modifiers).
    virtual QList<KeyGrab> setGrabs(const QList<KeyGrab>& grabs) = 0;
    virtual QList<KeyGrab> grabs() const = 0;

    // Whether the combination may be grabbed: Control, Alt or Meta is down.
    static bool isGrabbable(const KeyGrab& grab);

signals:
    // A grabbed combination was pressed (the modifiers as they were down,
    // without the lock keys).
    void pressed(int keyCode, Qt::KeyboardModifiers modifiers);
};

} // namespace platform
