#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

namespace {

FileManagerCall& testCall() {
    static FileManagerCall call;
    return call;
}

bool callFileManager(const QString& method, const QStringList& paths) {
    if (testCall()) {
        testCall()(method, paths);
        return true;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
        return false;
    QStringList uris;
    for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"), service, method);
    message << uris << QString();
    return bus.send(message);
}

} // namespace

void showItemsInFileManager(const QStringList& paths) {
    if (paths.isEmpty() || callFileManager(QStringLiteral("ShowItems"), paths)) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
}

void openWithDefaultApplication(const QString& path) {
    if (path.isEmpty()) return;
    if (testCall()) {
        testCall()(QStringLiteral("Open"), {path});
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showItemPropertiesInFileManager(const QStringList& paths) {
    if (!paths.isEmpty()) callFileManager(QStringLiteral("ShowItemProperties"), paths);
}

void setFileManagerCallForTesting(FileManagerCall call) { testCall() = std::move(call); }

} // namespace platform
