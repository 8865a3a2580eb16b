#include "app/SingleInstance.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <sys/stat.h>
#include <unistd.h>

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

QString SingleInstance::socketPath() {
    // The runtime folder is private to the user; the socket carries the user id
    // in its name so a shared temporary folder never mixes users either.
    return platform::runtimeFolder() + QStringLiteral("/quiver-%1.socket").arg(::getuid());
}

bool SingleInstance::handOverToRunningInstance(const QByteArray& message) {
    const QString path = socketPath();
    // Only a socket of this user is an instance of ours: anything else at
    // that name (another user's socket in a shared temporary folder, a plain
    // file) is neither talked to nor removed, and this process runs on its own.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())) {
        platform::logLine(
            QStringLiteral("** %1 is no socket of this user; running without the single-instance check **").arg(path));
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(1000)) {
        socket.write(message);
        socket.flush();
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
        return true;
    }
    // Nobody answers: a socket file left by a crashed instance is removed.
    if (QFile::exists(path)) QLocalServer::removeServer(path);
    if (!listen()) {
        platform::logLine(QStringLiteral("** could not listen on %1 **").arg(path));
    }
    return false;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // The message is handled once the socket's signal has returned:
            // its handler may run a modal alert, in whose event loop the
            // socket disconnects and is deleted.
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                const QByteArray message = client->readAll();
                QMetaObject::invokeMethod(
                    this, [this, message] { emit messageReceived(message); }, Qt::QueuedConnection);
            });
        }
    });
    return true;
}
