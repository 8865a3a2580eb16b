#pragma once
// XDG places of the application. "Application Support" is $XDG_DATA_HOME
// (~/.local/share); settings live in $XDG_CONFIG_HOME/Quiver.
#include <QString>

namespace platform {

QString applicationName();        // "Quiver" (the bundle name)
QString dataHome();               // $XDG_DATA_HOME or ~/.local/share
QString configFolder();           // $XDG_CONFIG_HOME/Quiver
QString defaultDocumentsFolder(); // <data>/Quiver
QString folderRecordsFolder();    // <data>/Quiver Folders
QString customThemesFolder();     // <data>/Quiver Custom Themes
QString versionsFolder();         // <data>/Quiver Versions
QString recoveryFolder();         // <data>/Quiver Recovered
QString runtimeFolder();          // $XDG_RUNTIME_DIR or the temp folder

// Creates the folder (and parents) when missing; answers whether it exists now.
bool ensureFolder(const QString& path);

} // namespace platform
