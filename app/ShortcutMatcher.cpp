/*
 * Turns stored settings and key presses into commands. Settings are first checked and reduced to
 * optional shortcuts, which the two matchers then compare with a press: one yields a single
 * command, the other a list. Both rely on a shortcut's place in the list, since that decides its
 * command. The remaining functions translate key codes and modifiers between the stored numbering
 * and that of X11 and Qt; they depend on constant tables and keep no state.
 */
#include "app/ShortcutMatcher.h"

#include "settings/Settings.h"
#include "platform/UserDefaults.h"

#include <QVariantMap>

#include <utility>

namespace shortcut {

namespace {

// Shift alone does not count: 0x20000 gives false, while 0x120000, Shift with Command, gives true.
bool hasActiveModifier(unsigned long flags) { return flags & (kControl | kOption | kCommand); }

// The press must hold at least the shortcut's modifiers, and extra ones do not prevent a match: a
// shortcut with 0x100000 on key 34 also matches a press of 0x120000 on that key. An empty slot
// matches nothing.
bool matches(const std::optional<Shortcut>& s, const Press& p) {
    return s && (p.modifierFlags & s->modifierFlags) == s->modifierFlags && p.keyCode == s->keyCode;
}

// Virtual key codes of the key positions and their evdev keys.
constexpr std::pair<int, int> kPositions[] = {
    {0, 30},   {1, 31},    {2, 32},    {3, 33},    {4, 35},    {5, 34},   {6, 44},    {7, 45},    {8, 46},
    {9, 47},   {10, 86},   {11, 48},   {12, 16},   {13, 17},   {14, 18},  {15, 19},   {16, 21},   {17, 20},
    {18, 2},   {19, 3},    {20, 4},    {21, 5},    {22, 7},    {23, 6},   {24, 13},   {25, 10},   {26, 8},
    {27, 12},  {28, 9},    {29, 11},   {30, 27},   {31, 24},   {32, 22},  {33, 26},   {34, 23},   {35, 25},
    {36, 28},  {37, 38},   {38, 36},   {39, 40},   {40, 37},   {41, 39},  {42, 43},   {43, 51},   {44, 53},
    {45, 49},  {46, 50},   {47, 52},   {48, 15},   {49, 57},   {50, 41},  {51, 14},   {53, 1},    {65, 83},
    {67, 55},  {69, 78},   {71, 69},   {75, 98},   {76, 96},   {78, 74},  {81, 117},  {82, 82},   {83, 79},
    {84, 80},  {85, 81},   {86, 75},   {87, 76},   {88, 77},   {89, 71},  {91, 72},   {92, 73},   {96, 63},
    {97, 64},  {98, 65},   {99, 61},   {100, 66},  {101, 67},  {103, 87}, {105, 183}, {107, 184}, {109, 68},
    {111, 88}, {113, 185}, {115, 102}, {116, 104}, {117, 111}, {118, 62}, {119, 107}, {120, 60},  {121, 109},
    {122, 59}, {123, 105}, {124, 106}, {125, 108}, {126, 103},
};

} // namespace

std::optional<Shortcut> shortcutFromSetting(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = stored.toMap();
    bool keyOk = false, flagsOk = false;
    const long key = map.value(QStringLiteral("keyCode")).toLongLong(&keyOk);
    const unsigned long flags = map.value(QStringLiteral("modifierFlags")).toULongLong(&flagsOk);
    // A missing entry or one that is no number leaves its flag false, so it cannot pass for key
    // code 0, which is a real key.
    if (!keyOk || !flagsOk || key < 0 || !hasActiveModifier(flags)) return std::nullopt;
    // Only the low 16 bits of the key code are kept: 0x10022 becomes 0x22, which is 34.
    return Shortcut{key & 0xFFFF, flags};
}

QList<std::optional<Shortcut>> storedShortcuts() {
    QList<std::optional<Shortcut>> out;
    // An unusable setting still takes its place as an empty entry; leaving it out would shift the
    // later shortcuts onto the wrong commands.
    for (long n = 1; n <= 4; ++n)
        out.append(shortcutFromSetting(settings::store().objectForKey(Settings::shortcutKey(n))));
    return out;
}

std::optional<Command> matchLocal(const QList<std::optional<Shortcut>>& shortcuts, const Press& press) {
    if ((press.modifierFlags & kAllModifiers) == 0) return std::nullopt;
    // Stored shortcuts are tried before the fixed combinations, so a user's shortcut on Command
    // and W wins over collapsing. Index 0 becomes command 1, which ties the list order to the
    // enum's values.
    for (int i = 0; i < shortcuts.size() && i < 4; ++i)
        if (matches(shortcuts[i], press)) return Command(i + 1);
    // Both modifiers are required here, hence the comparison with the whole mask; a plain bit test
    // would accept either one.
    if ((press.modifierFlags & (kShift | kCommand)) == (kShift | kCommand) && press.keyCode == kKeyI)
        return Command::InsertCheckbox;
    if ((press.modifierFlags & kCommand) && (press.keyCode == kKeyM || press.keyCode == kKeyW))
        return Command::Collapse;
    return std::nullopt;
}

QList<Command> matchGlobal(const QList<std::optional<Shortcut>>& shortcuts, const Press& press) {
    QList<Command> out;
    if ((press.modifierFlags & kAllModifiers) == 0) return out;
    // A list shorter than four reads as if its missing places were empty.
    auto at = [&](int i) { return i < shortcuts.size() ? shortcuts[i] : std::nullopt; };
    if (matches(at(0), press)) out.append(Command::BringToFront);
    if (matches(at(1), press)) out.append(Command::ExpandAll);
    // If all four shortcuts are the same and match, the result is BringToFront, ExpandAll,
    // FindPanel; NewNote is left out because FindPanel matched.
    if (matches(at(2), press)) out.append(Command::FindPanel);
    else if (matches(at(3), press)) out.append(Command::NewNote);
    return out;
}

// Key 34 is paired with evdev key 23, so the result is 31; the reverse lookup below turns 31 back
// into 34.
int x11KeyCodeForVirtualKey(long virtualKey) {
    for (const auto& [vk, evdev] : kPositions)
        if (vk == virtualKey) return evdev + 8;
    return -1;
}

long virtualKeyForX11KeyCode(int x11KeyCode) {
    for (const auto& [vk, evdev] : kPositions)
        if (evdev + 8 == x11KeyCode) return vk;
    return -1;
}

QString characterForVirtualKey(long virtualKey) {
    // The typing keys in the order of their virtual key codes 0 to 50 (10 is
    // the key beside the left Shift of ISO keyboards, 36 Return, 48 Tab).
    static const char kTyped[] = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.\0 `";
    // The table contains null characters for keys without a character, so its length comes from
    // sizeof, less the closing null; strlen would stop at index 10.
    if (virtualKey < 0 || virtualKey >= long(sizeof kTyped - 1)) return QString();
    const char c = kTyped[virtualKey];
    return c ? QString(QLatin1Char(c)) : QString();
}

// Control and Command cross over: Qt's ControlModifier sets kCommand and its MetaModifier sets
// kControl, so Ctrl with Shift gives 0x120000. Other Qt modifiers, such as the keypad's, are
// dropped.
unsigned long flagsForQtModifiers(Qt::KeyboardModifiers m) {
    unsigned long flags = 0;
    if (m & Qt::ShiftModifier) flags |= kShift;
    if (m & Qt::MetaModifier) flags |= kControl;
    if (m & Qt::AltModifier) flags |= kOption;
    if (m & Qt::ControlModifier) flags |= kCommand;
    return flags;
}

// Must mirror the mapping above, so that a combination of the four modifiers survives a round
// trip.
Qt::KeyboardModifiers qtModifiersForFlags(unsigned long flags) {
    Qt::KeyboardModifiers m;
    if (flags & kShift) m |= Qt::ShiftModifier;
    if (flags & kControl) m |= Qt::MetaModifier;
    if (flags & kOption) m |= Qt::AltModifier;
    if (flags & kCommand) m |= Qt::ControlModifier;
    return m;
}

} // namespace shortcut
