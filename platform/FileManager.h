#pragma once
// Asks the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus) to show items selected in their folder, or their properties
// window. Calls do not wait for an answer. Without a file manager on the bus,
// showing items opens their folder instead; properties show nothing.
#include <QStringList>
#include <functional>

namespace platform {

void showItemsInFileManager(const QStringList& paths);
// Opens the file (or folder) with the desktop's default application.
void openWithDefaultApplication(const QString& path);
void showItemPropertiesInFileManager(const QStringList& paths);

// Tests install a function that receives the method name ("ShowItems",
// "ShowItemProperties", or "Open" for the default application) and the paths
// in place of the bus call or the launch.
using FileManagerCall = std::function<void(const QString& method, const QStringList& paths)>;
void setFileManagerCallForTesting(FileManagerCall call);

} // namespace platform
