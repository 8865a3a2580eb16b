#pragma once
// A SystemSounds for tests: records the sounds that would have been played.
#include "platform/SystemSounds.h"

#include <vector>

namespace testing_support {

class RecordingSystemSounds final : public platform::SystemSounds {
public:
    std::vector<platform::SystemSound> played;

    void play(platform::SystemSound sound) override { played.push_back(sound); }
};

using ScopedRecordingSystemSounds = platform::ScopedFake<platform::SystemSounds, RecordingSystemSounds>;

} // namespace testing_support
