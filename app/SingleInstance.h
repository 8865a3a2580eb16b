#pragma once
// One running Quiver per user: the first start listens on a local socket that
// only its user can reach; a second start hands over to it and exits.
#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket path of this user's instance.
    static QString socketPath();

    // True when another instance runs and took the message; false when this
    // process is now the one instance (it then listens).
    bool handOverToRunningInstance(const QByteArray& message);

signals:
    // A later start asked this instance to come forward.
    void messageReceived(const QByteArray& message);

private:
    bool listen();
    QLocalServer* server_ = nullptr;
};
