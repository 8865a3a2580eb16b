#pragma once
// The desktop's event sounds: a short sound after a finished drop and after
// an item went to the trash, played through libcanberra from the user's
// sound theme (the freedesktop theme's "complete" and "trash-empty" when the
// theme has nothing of its own). Playing never waits and never fails
// loudly: without a sound theme, a sound server or a device, nothing is
// heard and nothing is reported.
//
// Main thread only.
#include "platform/Service.h"

#include <QString>

namespace platform {

// The events that sound, numbered as the system sounds the program plays.
enum class SystemSound {
    Complete = 1,    // files arrived where they were dropped
    TrashEmpty = 16, // an item was moved to the trash
};

// The sound theme's event name of the sound ("complete", "trash-empty").
QString systemSoundEventId(SystemSound sound);

class SystemSounds {
public:
    virtual ~SystemSounds() = default;

    // libcanberra's, unless a test installed another.
    QUIVER_SERVICE(SystemSounds)

    virtual void play(SystemSound sound) = 0;
};

// Plays the sound through the service in use.
void playSystemSound(SystemSound sound);

} // namespace platform
