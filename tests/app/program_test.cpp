// Starts the built program as a user would, headless.
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>

namespace {

class ProgramTest : public testing_support::IsolatedTest {
protected:
    QString program() const { return testing_support::buildDir() + "/bin/Quiver"; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("QUIVER_RESOURCES"); // the program finds its own resources
        return env;
    }

    // Waits until the program has logged its version line (it is then set up).
    static bool waitForStart(QProcess& p) {
        QByteArray seen;
        while (!seen.contains("Version ")) {
            if (!p.waitForReadyRead(20000)) return false;
            seen += p.readAll();
        }
        return true;
    }
    // Starts the program and waits until it runs.
    void start(QProcess& quiver) {
        quiver.setProcessChannelMode(QProcess::MergedChannels);
        quiver.setProcessEnvironment(environment());
        quiver.start(program(), {});
        ASSERT_TRUE(quiver.waitForStarted());
        ASSERT_TRUE(waitForStart(quiver)) << quiver.readAll().toStdString();
    }
};

TEST_F(ProgramTest, StartsWritesItsSettingsAndStopsCleanlyOnSigterm) {
    ASSERT_TRUE(QFileInfo::exists(program()));
    QProcess quiver;
    ASSERT_NO_FATAL_FAILURE(start(quiver));

    const QString settings = xdg_->configHome() + "/Quiver/Quiver.plist";
    EXPECT_TRUE(QFileInfo::exists(settings));
    EXPECT_TRUE(testing_support::readFile(settings).contains("KXFoldingEffect"));

    // A second start hands over to the running one and exits at once with 0.
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(program(), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(quiver.state(), QProcess::Running);

    ::kill(quiver.processId(), SIGTERM);
    ASSERT_TRUE(quiver.waitForFinished(20000));
    EXPECT_EQ(quiver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quiver.exitCode(), 0);
}

// The desktop entry's New Note action starts Quiver with --new-note: the
// running one makes the note, the second start ends at once.
TEST_F(ProgramTest, TheNewNoteActionMakesANoteInTheRunningOne) {
    QProcess quiver;
    ASSERT_NO_FATAL_FAILURE(start(quiver));
    const QDir documents(xdg_->dataHome() + "/Quiver");
    const QStringList before = documents.entryList({"*.rtf", "*.rtfd"});

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(program(), {"--new-note"});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    QElapsedTimer clock;
    clock.start();
    while (documents.entryList({"*.rtf", "*.rtfd"}).size() <= before.size() && clock.elapsed() < 10000)
        quiver.waitForReadyRead(100);
    EXPECT_EQ(documents.entryList({"*.rtf", "*.rtfd"}).size(), before.size() + 1) << "no note was made";

    ::kill(quiver.processId(), SIGTERM);
    ASSERT_TRUE(quiver.waitForFinished(20000));
    EXPECT_EQ(quiver.exitCode(), 0);
}

TEST_F(ProgramTest, ExecutableFindsItsLibrariesThroughARelativeRunpath) {
    QProcess readelf;
    readelf.start("readelf", {"-d", program()});
    ASSERT_TRUE(readelf.waitForFinished(20000));
    const QString out = readelf.readAllStandardOutput();
    EXPECT_TRUE(out.contains("RUNPATH")) << out.toStdString();
    EXPECT_TRUE(out.contains("[$ORIGIN/../lib/quiver]")) << out.toStdString();
    EXPECT_FALSE(out.contains(testing_support::buildDir() + "/lib"))
        << "an absolute build path leaked into the runpath";
}

} // namespace
