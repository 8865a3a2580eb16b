/*
 * Hands files, folders and links to the desktop. The free functions drop empty or unfit input and
 * pass the rest to the FileManager in use; the implementation here talks to the session bus or to
 * QDesktopServices. Addresses are checked in the free functions, so a call straight to openURL
 * opens whatever it is given.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

namespace {

class DesktopFileManager final : public FileManager {
public:
    void showItems(const QStringList& paths) override {
        // The fallback opens the folder of the first path alone. paths.first() needs a non-empty
        // list, which showItemsInFileManager ensures.
        if (call(QStringLiteral("ShowItems"), paths)) return;
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
    }

    void showItemProperties(const QStringList& paths) override { call(QStringLiteral("ShowItemProperties"), paths); }

    void openWithDefaultApplication(const QString& path) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    void openURL(const QUrl& url) override { QDesktopServices::openUrl(url); }

private:
    static bool call(const QString& method, const QStringList& paths) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        // A missing bus or an unregistered service gives false, which sends showItems to its
        // fallback.
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
            return false;
        QStringList uris;
        for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                              service, method);
        message << uris << QString();
        // True means the message was queued, not that a window opened.
        return bus.send(message);
    }
};

DesktopFileManager& desktopFileManager() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static DesktopFileManager* manager = new DesktopFileManager;
    return *manager;
}

} // namespace

QUIVER_DEFINE_SERVICE(FileManager, desktopFileManager())

void showItemsInFileManager(const QStringList& paths) {
    if (!paths.isEmpty()) FileManager::instance().showItems(paths);
}

void openWithDefaultApplication(const QString& path) {
    if (!path.isEmpty()) FileManager::instance().openWithDefaultApplication(path);
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool isOpenableLinkURL(const QUrl& url) {
    // A mailto URL has no host, so its path, the recipient, is checked instead.
    if (url.isValid() && url.scheme().toLower() == QLatin1String("mailto")) return !url.path().isEmpty();
    return isWebAddress(url);
}

bool openWebAddress(const QUrl& url) {
    if (!isWebAddress(url)) return false;
    FileManager::instance().openURL(url);
    return true;
}

bool openLinkURL(const QUrl& url) {
    if (!isOpenableLinkURL(url)) return false;
    FileManager::instance().openURL(url);
    return true;
}

void showItemPropertiesInFileManager(const QStringList& paths) {
    if (!paths.isEmpty()) FileManager::instance().showItemProperties(paths);
}

} // namespace platform
