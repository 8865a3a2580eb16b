#pragma once
// The "Open With" submenu of a file: its default application first, marked
// " (Default)", then a separator and every other application for its type,
// each once. Shared by the folder popup and the notes.
#include "platform/DesktopApplications.h"

class QMenu;

namespace platform {

// Appends one application; nothing when it has no name. Choosing it opens the
// file with the application.
void addApplicationToMenu(const DesktopApplication& application, QMenu* menu, const QString& file, bool isDefault);
// Fills the menu (cleared first) for the file.
void fillOpenWithMenu(QMenu* menu, const QString& file);
// Appends an "Open With" submenu with that title for the file, filled each
// time it is about to show. Answers the submenu (owned by the menu).
QMenu* addOpenWithMenu(QMenu* menu, const QString& title, const QString& file);

} // namespace platform
