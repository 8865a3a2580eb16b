#pragma once
// A control that records one key combination for a global shortcut, or none.
// Click it (or focus it and press Space) and type the combination; Escape
// stops recording, Backspace or Delete (without modifiers), or the clear
// button, empties it. A combination without Ctrl, Alt or Super is refused: it
// would take a plain key from the user's typing.
//
// Its value is the stored form of a shortcut: {"characters": the key's
// character without modifiers, "keyCode": the virtual key code of the key's
// position (I is 34, M 46, W 13), "modifierFlags": Shift 0x20000, Super
// 0x40000, Alt 0x80000, Ctrl 0x100000}.
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QKeyEvent;
class QLabel;
class QToolButton;

class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);

    std::optional<QVariantMap> value() const { return value_; }
    // Shows a stored value (nothing is reported); an unusable one shows empty.
    void setValue(const std::optional<QVariantMap>& value);
    bool isRecording() const { return recording_; }
    void startRecording();

    // The stored form of a key press, or nothing when it cannot be a
    // shortcut. x11KeyCode 0 means the key's position is not known.
    static std::optional<QVariantMap> shortcutForKey(int qtKey, Qt::KeyboardModifiers modifiers, int x11KeyCode = 0);
    // How a stored value reads ("Ctrl+Alt+T"); empty for nothing.
    static QString displayString(const std::optional<QVariantMap>& value);

signals:
    // The user recorded or cleared a combination.
    void valueChanged(ShortcutRecorder* recorder);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();
    void clear();

    QLabel* text_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    std::optional<QVariantMap> value_;
    bool recording_ = false;
};
