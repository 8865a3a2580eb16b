#pragma once
// The key-binding pane of the preferences: the four global shortcuts (bring
// to front, expand all, find notes, new note), each in a recorder, and the
// edge on which the new-note shortcut makes its note.
#include <QWidget>
#include <array>

class QComboBox;
class ShortcutRecorder;

class PreferenceKeyBindingViewController : public QWidget {
    Q_OBJECT
public:
    explicit PreferenceKeyBindingViewController(QWidget* parent = nullptr);

    // Recorder 1 to 4.
    ShortcutRecorder* shortcutControl(int number) const { return recorders_.at(number - 1); }
    QComboBox* newNoteAnchorPopUp() const { return anchor_; }

    // A recorder's change: its value is stored under its key (cleared: the
    // key is removed) and the global shortcuts are read again.
    void shortcutRecorderDidChange(ShortcutRecorder* recorder);

private:
    std::array<ShortcutRecorder*, 4> recorders_{};
    QComboBox* anchor_ = nullptr;
};
