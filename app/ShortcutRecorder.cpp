/*
 * Records a key combination as a stored map and shows it as text. While recording, keyPressEvent
 * sorts out lone modifiers and the keys that cancel or clear, and gives the rest to
 * shortcutForKey, which packs modifier bits and a key code; displayString turns such a map back
 * into text. Both directions search one key table, by Qt key or by key code. value_ and recording_
 * are the state, and a change to either is followed by refresh, which redraws from both.
 * valueChanged is emitted when the user records or clears, not from setValue.
 */
#include "app/ShortcutRecorder.h"

#include "app/PreferencePaneHooks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace {

// One bit for each modifier, so they combine with OR: Ctrl and Shift give 0x100000 | 0x20000 =
// 0x120000. The bits are part of the stored value, so changing one makes values already stored
// read differently.
constexpr unsigned long kShift = 0x20000;
constexpr unsigned long kSuper = 0x40000;
constexpr unsigned long kAlt = 0x80000;
constexpr unsigned long kCtrl = 0x100000;

// A keyCode may stand in two rows, as 18 does for 1 and for the exclamation mark, but a qtKey
// stands in only one.
struct KeyPosition {
    int qtKey;
    long keyCode;   // virtual key code of the key's position
    char character; // what the key types without modifiers on a US keyboard; 0 none
};

// The keys by Qt's symbol on a US keyboard, shifted symbols included.
constexpr KeyPosition kKeys[] = {
    {Qt::Key_A, 0, 'a'},
    {Qt::Key_S, 1, 's'},
    {Qt::Key_D, 2, 'd'},
    {Qt::Key_F, 3, 'f'},
    {Qt::Key_H, 4, 'h'},
    {Qt::Key_G, 5, 'g'},
    {Qt::Key_Z, 6, 'z'},
    {Qt::Key_X, 7, 'x'},
    {Qt::Key_C, 8, 'c'},
    {Qt::Key_V, 9, 'v'},
    {Qt::Key_B, 11, 'b'},
    {Qt::Key_Q, 12, 'q'},
    {Qt::Key_W, 13, 'w'},
    {Qt::Key_E, 14, 'e'},
    {Qt::Key_R, 15, 'r'},
    {Qt::Key_Y, 16, 'y'},
    {Qt::Key_T, 17, 't'},
    {Qt::Key_1, 18, '1'},
    {Qt::Key_2, 19, '2'},
    {Qt::Key_3, 20, '3'},
    {Qt::Key_4, 21, '4'},
    {Qt::Key_6, 22, '6'},
    {Qt::Key_5, 23, '5'},
    {Qt::Key_Equal, 24, '='},
    {Qt::Key_9, 25, '9'},
    {Qt::Key_7, 26, '7'},
    {Qt::Key_Minus, 27, '-'},
    {Qt::Key_8, 28, '8'},
    {Qt::Key_0, 29, '0'},
    {Qt::Key_BracketRight, 30, ']'},
    {Qt::Key_O, 31, 'o'},
    {Qt::Key_U, 32, 'u'},
    {Qt::Key_BracketLeft, 33, '['},
    {Qt::Key_I, 34, 'i'},
    {Qt::Key_P, 35, 'p'},
    {Qt::Key_Return, 36, '\r'},
    {Qt::Key_L, 37, 'l'},
    {Qt::Key_J, 38, 'j'},
    {Qt::Key_Apostrophe, 39, '\''},
    {Qt::Key_K, 40, 'k'},
    {Qt::Key_Semicolon, 41, ';'},
    {Qt::Key_Backslash, 42, '\\'},
    {Qt::Key_Comma, 43, ','},
    {Qt::Key_Slash, 44, '/'},
    {Qt::Key_N, 45, 'n'},
    {Qt::Key_M, 46, 'm'},
    {Qt::Key_Period, 47, '.'},
    {Qt::Key_Tab, 48, '\t'},
    {Qt::Key_Space, 49, ' '},
    {Qt::Key_QuoteLeft, 50, '`'},
    {Qt::Key_Backspace, 51, 0},
    {Qt::Key_Escape, 53, 0},
    {Qt::Key_Enter, 76, 0},
    {Qt::Key_F1, 122, 0},
    {Qt::Key_F2, 120, 0},
    {Qt::Key_F3, 99, 0},
    {Qt::Key_F4, 118, 0},
    {Qt::Key_F5, 96, 0},
    {Qt::Key_F6, 97, 0},
    {Qt::Key_F7, 98, 0},
    {Qt::Key_F8, 100, 0},
    {Qt::Key_F9, 101, 0},
    {Qt::Key_F10, 109, 0},
    {Qt::Key_F11, 103, 0},
    {Qt::Key_F12, 111, 0},
    {Qt::Key_F13, 105, 0},
    {Qt::Key_F14, 107, 0},
    {Qt::Key_F15, 113, 0},
    {Qt::Key_F16, 106, 0},
    {Qt::Key_F17, 64, 0},
    {Qt::Key_F18, 79, 0},
    {Qt::Key_F19, 80, 0},
    {Qt::Key_F20, 90, 0},
    {Qt::Key_Help, 114, 0},
    {Qt::Key_Home, 115, 0},
    {Qt::Key_PageUp, 116, 0},
    {Qt::Key_Delete, 117, 0},
    {Qt::Key_End, 119, 0},
    {Qt::Key_PageDown, 121, 0},
    {Qt::Key_Left, 123, 0},
    {Qt::Key_Right, 124, 0},
    {Qt::Key_Down, 125, 0},
    {Qt::Key_Up, 126, 0},
    // What Shift makes of the typing keys.
    {Qt::Key_Exclam, 18, '1'},
    {Qt::Key_At, 19, '2'},
    {Qt::Key_NumberSign, 20, '3'},
    {Qt::Key_Dollar, 21, '4'},
    {Qt::Key_AsciiCircum, 22, '6'},
    {Qt::Key_Percent, 23, '5'},
    {Qt::Key_Plus, 24, '='},
    {Qt::Key_ParenLeft, 25, '9'},
    {Qt::Key_Ampersand, 26, '7'},
    {Qt::Key_Underscore, 27, '-'},
    {Qt::Key_Asterisk, 28, '8'},
    {Qt::Key_ParenRight, 29, '0'},
    {Qt::Key_BraceRight, 30, ']'},
    {Qt::Key_BraceLeft, 33, '['},
    {Qt::Key_QuoteDbl, 39, '\''},
    {Qt::Key_Colon, 41, ';'},
    {Qt::Key_Bar, 42, '\\'},
    {Qt::Key_Less, 43, ','},
    {Qt::Key_Question, 44, '/'},
    {Qt::Key_Greater, 47, '.'},
    {Qt::Key_AsciiTilde, 50, '`'},
    {Qt::Key_Backtab, 48, '\t'},
};

// Shifted symbols have rows of their own, so Key_Exclam finds code 18 with the character 1. Null
// means the table does not list the key.
const KeyPosition* byQtKey(int qtKey) {
    for (const KeyPosition& k : kKeys)
        if (k.qtKey == qtKey) return &k;
    return nullptr;
}

// The first (unshifted) key of a position.
const KeyPosition* byKeyCode(long keyCode) {
    // The first match wins, so the unshifted rows must stay ahead of the shifted ones. With the
    // order reversed, code 18 would be shown as an exclamation mark instead of 1.
    for (const KeyPosition& k : kKeys)
        if (k.keyCode == keyCode) return &k;
    return nullptr;
}

// Pressing Ctrl on the way to Ctrl+T sends a key press of its own. This check keeps it from being
// taken for the key of the shortcut.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr || key == Qt::Key_CapsLock ||
           key == Qt::Key_Hyper_L || key == Qt::Key_Hyper_R;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QWidget(parent) {
    // Strong focus lets both Tab and a click reach the control, so recording can also be started
    // with Space.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMinimumWidth(150);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    text_ = new QLabel(this);
    text_->setAlignment(Qt::AlignCenter);
    clearButton_ = new QToolButton(this);
    clearButton_->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    clearButton_->setAutoRaise(true);
    // The button must not take the focus on a click, or focusOutEvent would end the recording
    // before clear runs.
    clearButton_->setFocusPolicy(Qt::NoFocus);
    connect(clearButton_, &QToolButton::clicked, this, &ShortcutRecorder::clear);
    layout->addWidget(text_, 1);
    layout->addWidget(clearButton_);
    refresh();
}

std::optional<QVariantMap> ShortcutRecorder::shortcutForKey(int qtKey, Qt::KeyboardModifiers modifiers,
                                                            int x11KeyCode) {
    // With Ctrl+Shift+1 and no X key code, qtKey is Key_Exclam: flags become 0x120000, the
    // symbol's row gives code 18, and the stored character is 1.
    unsigned long flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= kShift;
    if (modifiers & Qt::MetaModifier) flags |= kSuper;
    if (modifiers & Qt::AltModifier) flags |= kAlt;
    if (modifiers & Qt::ControlModifier) flags |= kCtrl;
    // Shift does not count as enough: Shift+A has only 0x20000 set and is refused.
    if (!(flags & (kSuper | kAlt | kCtrl)) || isModifierKey(qtKey)) return std::nullopt;
    // The key's position: from the X key code where it is known, else from
    // the symbol as a US keyboard has it.
    long keyCode = x11KeyCode > 0 ? PreferencePaneHooks::instance().virtualKeyForX11KeyCode(x11KeyCode) : -1;
    const KeyPosition* symbol = byQtKey(qtKey);
    // Only a negative code means unknown, since 0 is the valid code of the A key. Without a
    // position the symbol decides, and a key that has neither cannot be stored.
    if (keyCode < 0) {
        if (!symbol) return std::nullopt;
        keyCode = symbol->keyCode;
    }
    // The character comes from the position, not from the pressed symbol, so it stays the
    // unshifted US one whatever the layout typed. Keys without a character, such as F1, store an
    // empty string.
    const KeyPosition* position = byKeyCode(keyCode);
    const char c = position ? position->character : 0;
    QVariantMap map;
    map.insert(QStringLiteral("characters"), c ? QString(QLatin1Char(c)) : QString());
    map.insert(QStringLiteral("keyCode"), qint64(keyCode));
    map.insert(QStringLiteral("modifierFlags"), qint64(flags));
    return map;
}

QString ShortcutRecorder::displayString(const std::optional<QVariantMap>& value) {
    if (!value) return QString();
    // Only the flags and the code are read, not the stored character. Flags 0x180000 with code 17
    // hold the Ctrl and Alt bits and the T row, giving "Ctrl+Alt+T". The order of the tests below
    // fixes the order of the names.
    const unsigned long flags = value->value(QStringLiteral("modifierFlags")).toULongLong();
    const KeyPosition* key = byKeyCode(value->value(QStringLiteral("keyCode")).toLongLong());
    QString text;
    if (flags & kCtrl) text += QStringLiteral("Ctrl+");
    if (flags & kAlt) text += QStringLiteral("Alt+");
    if (flags & kSuper) text += QStringLiteral("Super+");
    if (flags & kShift) text += QStringLiteral("Shift+");
    return text + (key ? QKeySequence(key->qtKey).toString(QKeySequence::NativeText) : QStringLiteral("?"));
}

void ShortcutRecorder::setValue(const std::optional<QVariantMap>& value) {
    // A recording under way is not stopped: the prompt stays until it ends, and the new value
    // shows then.
    value_ = value;
    refresh();
}

void ShortcutRecorder::startRecording() {
    // value_ is left alone, so cancelling brings the old combination back. The focus is needed
    // because key presses go to the focused widget.
    recording_ = true;
    setFocus(Qt::MouseFocusReason);
    refresh();
}

void ShortcutRecorder::clear() {
    recording_ = false;
    // With nothing stored, clearing only ends a recording and reports no change.
    if (!value_) {
        refresh();
        return;
    }
    value_.reset();
    refresh();
    emit valueChanged(this);
}

void ShortcutRecorder::refresh() {
    // The prompt takes precedence over a stored value, but the clear button follows the value
    // alone and so stays usable while recording.
    if (recording_) text_->setText(tr("Type shortcut"));
    else text_->setText(value_ ? displayString(value_) : tr("Click to record"));
    text_->setForegroundRole(value_ && !recording_ ? QPalette::Text : QPalette::PlaceholderText);
    clearButton_->setVisible(value_.has_value());
}

void ShortcutRecorder::mousePressEvent(QMouseEvent*) { startRecording(); }

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    // Leaving the control cancels the recording and keeps the previous value.
    recording_ = false;
    refresh();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Other modifier bits are masked out, above all the keypad one: it would make mods non-zero
    // for Delete on the keypad, and the tests for a plain key below would fail.
    const Qt::KeyboardModifiers mods = event->modifiers() &
                                       (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!recording_) {
        if (key == Qt::Key_Space && !mods) startRecording();
        else if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !mods) clear();
        else QWidget::keyPressEvent(event);
        return;
    }
    // Accepting the event keeps a surrounding dialog from acting on it, for instance from closing
    // on Escape.
    event->accept();
    if (isModifierKey(key)) return;
    // Only a plain Escape cancels; Ctrl+Escape goes on and is recorded with code 53.
    if (!mods && key == Qt::Key_Escape) {
        recording_ = false;
        refresh();
        return;
    }
    if (!mods && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        clear();
        return;
    }
    // A key event without native data has scan code 0, which makes shortcutForKey go by the
    // symbol.
    const std::optional<QVariantMap> recorded = shortcutForKey(key, mods, int(event->nativeScanCode()));
    // A refused combination leaves the recording on, so the user can try another at once.
    if (!recorded) {
        QApplication::beep();
        return;
    }
    // The state is complete before the signal goes out, so a receiver that asks value() or
    // isRecording() gets the new answers.
    recording_ = false;
    value_ = recorded;
    refresh();
    emit valueChanged(this);
}
