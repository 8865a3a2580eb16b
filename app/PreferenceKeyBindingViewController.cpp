/*
 * Shows four shortcut recorders and a list of edges, and writes each change to the user defaults
 * at once. Stored values are put into the controls before their signals are connected, so building
 * the pane writes nothing. A recorder's change is stored first and then announced through the pane
 * hooks, while the edge choice is only stored.
 */
#include "app/PreferenceKeyBindingViewController.h"

#include "app/PaneControls.h"
#include "app/PreferencePaneHooks.h"
#include "app/ShortcutRecorder.h"
#include "settings/Settings.h"
#include "platform/Resources.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

PreferenceKeyBindingViewController::PreferenceKeyBindingViewController(QWidget* parent) : QWidget(parent) {
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(10);
    layout->addWidget(pane::label(tr_(QStringLiteral("keyBindingDescriptionLabel")), this));

    auto* form = new QFormLayout;
    const char* labels[] = {"Bring to Front", "Expand All", "Find Notes", "New Note"};
    // Shortcut numbers run from 1 to 4 and the arrays from 0, hence n - 1 throughout.
    for (int n = 1; n <= 4; ++n) {
        auto* recorder = new ShortcutRecorder(this);
        const QString key = Settings::shortcutKey(n);
        recorder->setObjectName(key);
        const QVariant stored = defaults.objectForKey(key);
        // A missing value, or one that is not a map, leaves the recorder as it was created.
        if (stored.typeId() == QMetaType::QVariantMap) recorder->setValue(stored.toMap());
        connect(recorder, &ShortcutRecorder::valueChanged, this,
                &PreferenceKeyBindingViewController::shortcutRecorderDidChange);
        recorders_[n - 1] = recorder;
        form->addRow(tr_(QLatin1String(labels[n - 1])), recorder);
    }
    layout->addLayout(form);

    auto* noteOptionBox = new QGroupBox(tr_(QStringLiteral("New Note")), this);
    auto* options = new QFormLayout(noteOptionBox);
    anchor_ = new QComboBox(noteOptionBox);
    anchor_->setObjectName(QLatin1String(Settings::KXDefaultNewNoteAnchor));
    // The index is the edge: 0 bottom, 1 top, 2 left, 3 right.
    for (const char* edge : {"Bottom", "Top", "Left", "Right"}) anchor_->addItem(tr_(QLatin1String(edge)));
    const qint64 anchor = settings::integerValue(QLatin1String(Settings::KXDefaultNewNoteAnchor));
    // A stored number outside 0 to 3 shows as the first entry: 7 selects index 0. The stored
    // number itself stays until the user picks an edge.
    anchor_->setCurrentIndex(anchor >= 0 && anchor <= 3 ? int(anchor) : 0);
    // The index is -1 when the box has no current entry, and that is not stored.
    connect(anchor_, &QComboBox::currentIndexChanged, this, [](int index) {
        if (index >= 0)
            platform::UserDefaults::standardUserDefaults().setInteger(index,
                                                                      QLatin1String(Settings::KXDefaultNewNoteAnchor));
    });
    options->addRow(tr_(QStringLiteral("New Note Location")), anchor_);
    options->addRow(pane::label(tr_(QStringLiteral("New Note Location Mouse")), noteOptionBox, true));
    layout->addWidget(noteOptionBox);
    layout->addStretch(1);
}

void PreferenceKeyBindingViewController::shortcutRecorderDidChange(ShortcutRecorder* recorder) {
    for (int n = 1; n <= 4; ++n) {
        // The sender is matched by address to find its number and so its key.
        if (recorders_[n - 1] != recorder) continue;
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        if (const std::optional<QVariantMap> value = recorder->value())
            defaults.setObject(*value, Settings::shortcutKey(n));
        else defaults.removeObject(Settings::shortcutKey(n));
    }
    // Called after the defaults have changed, since the hook is given no value and the new
    // shortcut is found only there.
    PreferencePaneHooks::instance().updateGlobalShortcut();
}
