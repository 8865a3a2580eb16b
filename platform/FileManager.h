#pragma once
// Asks the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus) to show items selected in their folder, or their properties
// window. Calls do not wait for an answer. Without a file manager on the bus,
// showing items opens their folder instead; properties show nothing.
#include "platform/Service.h"

#include <QStringList>
#include <QUrl>

namespace platform {

// The desktop's file manager and default applications. Main thread only.
class FileManager {
public:
    virtual ~FileManager() = default;

    // The desktop's, unless a test installed another.
    QUIVER_SERVICE(FileManager)

    // Each is given at least one path.
    virtual void showItems(const QStringList& paths) = 0;
    virtual void showItemProperties(const QStringList& paths) = 0;
    // Opens the file (or folder) with the desktop's default application.
    virtual void openWithDefaultApplication(const QString& path) = 0;
    // Opens a web or mail address in the desktop's browser or mail program.
    virtual void openURL(const QUrl& url) = 0;
};

// The calls on the file manager in use; empty paths ask nothing.
void showItemsInFileManager(const QStringList& paths);
void openWithDefaultApplication(const QString& path);
void showItemPropertiesInFileManager(const QStringList& paths);
// Whether the address is a web address: https or http, with a host.
bool isWebAddress(const QUrl& url);
// Opens a web address in the desktop's browser; anything else is not
// opened (it could start a program or open a local file). Answers whether
// it was handed to the desktop.
bool openWebAddress(const QUrl& url);
// Opens a link of a document: web addresses as openWebAddress does, and
// mailto addresses too; answers whether it was handed to the desktop.
bool openLinkURL(const QUrl& url);
bool isOpenableLinkURL(const QUrl& url);

} // namespace platform
