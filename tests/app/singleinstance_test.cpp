/*
 * Several starts of the program are played inside one process: a hand-over that finds no listener
 * returns false and leaves its object listening on the socket, and a later one delivers its
 * message there and returns true. Both ends share one thread, so the receiving side learns of a
 * message only while the test pumps events. An ordinary file already at the socket's name prevents
 * the listening but not the start.
 */
#include "TestEnvironment.h"

#include "app/SingleInstance.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

class SingleInstanceTest : public testing_support::IsolatedTest {};

TEST_F(SingleInstanceTest, FirstStartListensOnAUserOnlySocketAndTakesTheNextStartsMessage) {
    SingleInstance first;
    ASSERT_FALSE(first.handOverToRunningInstance("reopen"));
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath());
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this name would fail the socket check
    // even if it led to a socket.
    ASSERT_EQ(::lstat(path.constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & (S_IRWXG | S_IRWXO), 0u) << "group or others may reach the socket";

    QByteArrayList received;
    QObject::connect(&first, &SingleInstance::messageReceived, [&](const QByteArray& m) { received.append(m); });
    SingleInstance second;
    EXPECT_TRUE(second.handOverToRunningInstance("reopen"));
    for (int i = 0; i < 1000 && received.isEmpty(); ++i) QCoreApplication::processEvents();
    EXPECT_EQ(received, QByteArrayList{"reopen"});
}

// The message of a second start may run a modal alert (the reopen alert):
// the second start's connection ends while it is up, and the running one goes
// on.
TEST_F(SingleInstanceTest, AMessageHandledInAModalLoopOutlivesItsConnection) {
    SingleInstance first;
    ASSERT_FALSE(first.handOverToRunningInstance("reopen"));
    QLocalSocket second;
    int handled = 0;
    QObject::connect(&first, &SingleInstance::messageReceived, [&](const QByteArray&) {
        ++handled;
        QEventLoop modal; // as an alert's exec() does
        // The connection ends at 50 ms and the loop at 300 ms, so the disconnect is handled while
        // the message handler is still on the stack.
        QTimer::singleShot(50, &modal, [&] { second.disconnectFromServer(); });
        QTimer::singleShot(300, &modal, &QEventLoop::quit);
        modal.exec();
    });
    second.connectToServer(SingleInstance::socketPath());
    ASSERT_TRUE(second.waitForConnected(2000));
    second.write("reopen");
    ASSERT_TRUE(second.waitForBytesWritten(2000));
    // The count rises before the modal loop starts, yet this wait ends only after it, because the
    // handler runs inside processEvents.
    for (int i = 0; i < 2000 && handled == 0; ++i) QCoreApplication::processEvents();
    for (int i = 0; i < 200; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(handled, 1);
}

TEST_F(SingleInstanceTest, SomethingElseAtTheSocketNameIsLeftAloneAndTheStartRunsOnItsOwn) {
    const QString path = SingleInstance::socketPath();
    ASSERT_TRUE(testing_support::writeFile(path, "not a socket"));
    platform::LogCapture log;
    SingleInstance instance;
    EXPECT_FALSE(instance.handOverToRunningInstance("reopen"));
    EXPECT_EQ(testing_support::readFile(path), QByteArray("not a socket"));
    EXPECT_TRUE(log.contains(path));
}

} // namespace
