#pragma once
// Small pieces the preference panes share: checkboxes that edit a bool
// setting directly, labels of localized text, and the expanded folders that
// lay their grids out again after a size setting changed.
#include <QString>

class QCheckBox;
class QLabel;
class QWidget;

namespace pane {

// A settings key of settings/SettingsKeys.h as the store takes it.
inline QString key(const char* name) { return QLatin1String(name); }

// A checkbox showing the bool setting `key` (its opposite when `inverted`)
// and writing it whenever the user toggles it. Its object name is the key.
QCheckBox* boundCheckBox(const QString& title, const char* key, QWidget* parent, bool inverted = false);

// A word-wrapped label of plain text.
QLabel* label(const QString& text, QWidget* parent, bool small = false);

// Every open folder document whose item is expanded lays its grid out again.
void updateExpandedFolders();

} // namespace pane
