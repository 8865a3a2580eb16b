#pragma once
// The four shortcuts and the fixed key combinations: how a key press is
// matched against the stored shortcuts, apart from where the press came from.
//
// A stored shortcut ("KXShortcut-1" to "-4") is a dictionary with "keyCode",
// the virtual key code of the key's position (the I key is 34, M 46, W 13),
// and "modifierFlags": Shift 0x20000, Control 0x40000, Option 0x80000,
// Command 0x100000. On Linux the keys are taken as Qt takes them: Command is
// Ctrl, Option is Alt and Control is Super; a key position is an X key code.
//
// A shortcut without Ctrl, Alt or Super is never active: it would take a
// plain key (or a capital letter) from the user's typing.
#include <QList>
#include <QVariant>
#include <optional>

namespace shortcut {

inline constexpr unsigned long kShift = 0x20000;
inline constexpr unsigned long kControl = 0x40000;  // Super on Linux
inline constexpr unsigned long kOption = 0x80000;   // Alt
inline constexpr unsigned long kCommand = 0x100000; // Ctrl
inline constexpr unsigned long kAllModifiers = 0x1E0000;

// Fixed key positions of the local combinations.
inline constexpr long kKeyI = 34, kKeyM = 46, kKeyW = 13;

enum class Command { BringToFront = 1, ExpandAll = 2, FindPanel = 3, NewNote = 4, InsertCheckbox, Collapse };

struct Shortcut {
    long keyCode = 0;
    unsigned long modifierFlags = 0;
    bool operator==(const Shortcut&) const = default;
};

// The stored dictionary, or nothing when the value is missing, is no
// dictionary, lacks a key code, or has no Ctrl, Alt or Super.
std::optional<Shortcut> shortcutFromSetting(const QVariant& stored);
// The four settings as they are stored now (index 0 is shortcut 1).
QList<std::optional<Shortcut>> storedShortcuts();

struct Press {
    long keyCode = 0;                // virtual key code
    unsigned long modifierFlags = 0; // the bits above
};

// Inside Quiver: the first shortcut that matches, else a fixed combination;
// nothing when the press passes on.
std::optional<Command> matchLocal(const QList<std::optional<Shortcut>>& shortcuts, const Press& press);
// Another program has the keyboard: shortcuts 1 and 2 both run when both
// match, then 3, or else 4.
QList<Command> matchGlobal(const QList<std::optional<Shortcut>>& shortcuts, const Press& press);

// Key positions: virtual key code <-> X key code (an evdev key + 8); -1 when
// the key has no counterpart.
int x11KeyCodeForVirtualKey(long virtualKey);
long virtualKeyForX11KeyCode(int x11KeyCode);
// The character the key types without modifiers on a US keyboard ("i" for
// 34), shown as the key equivalent of a menu item; empty for other keys.
QString characterForVirtualKey(long virtualKey);
// The modifier bits <-> Qt's modifiers.
unsigned long flagsForQtModifiers(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiersForFlags(unsigned long flags);

} // namespace shortcut
