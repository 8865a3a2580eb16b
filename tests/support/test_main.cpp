// Entry point of every test program: Qt's offscreen platform with two screens,
// and private XDG folders for the whole process so no test touches the real home.
#include "RecordingSystemSounds.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QUIVER_TEST_SCREENS);
    qputenv("QUIVER_RESOURCES", QByteArray(QUIVER_BUILD_DIR) + "/share/quiver");
    testing_support::TempXdg processWide;
    QApplication app(argc, argv);
    // No test plays a sound on the machine; tests that listen install their own.
    testing_support::ScopedRecordingSystemSounds quiet;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
