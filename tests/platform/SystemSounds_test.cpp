/*
 * Checks the event names and numeric values of two system sounds, that playing goes to the
 * installed service in call order, and that the desktop's own player returns promptly.
 */
#include "platform/SystemSounds.h"
#include "RecordingSystemSounds.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using platform::SystemSound;

TEST(SystemSounds, EventsAreTheSoundThemesNamesAndGoThroughTheServiceInUse) {
    EXPECT_EQ(platform::systemSoundEventId(SystemSound::Complete), QStringLiteral("complete"));
    EXPECT_EQ(platform::systemSoundEventId(SystemSound::TrashEmpty), QStringLiteral("trash-empty"));
    EXPECT_EQ(int(SystemSound::Complete), 1);
    EXPECT_EQ(int(SystemSound::TrashEmpty), 16);

    testing_support::ScopedRecordingSystemSounds sounds;
    platform::playSystemSound(SystemSound::TrashEmpty);
    platform::playSystemSound(SystemSound::Complete);
    EXPECT_EQ(sounds->played, (std::vector<SystemSound>{SystemSound::TrashEmpty, SystemSound::Complete}));
}

// The desktop's own player, where the test machine may have no sound server,
// device or theme: it never waits and never fails loudly.
TEST(SystemSounds, TheDesktopsPlayerReturnsAtOnceWithOrWithoutADevice) {
    // Clears the installed service so that the calls reach the desktop's player, and puts the
    // previous one back on destruction, however the test ends.
    struct Desktops {
        Desktops() : previous(platform::SystemSounds::installedInstance()) {
            platform::SystemSounds::setInstance(nullptr);
        }
        ~Desktops() { platform::SystemSounds::setInstance(previous); }
        platform::SystemSounds* previous;
    } desktops;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) platform::playSystemSound(SystemSound::Complete);
    // The limit covers all three calls together and is generous, so it catches blocking, not small
    // delays.
    EXPECT_LT(clock.elapsed(), 2000);
}
