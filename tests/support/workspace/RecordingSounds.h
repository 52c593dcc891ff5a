#pragma once
// Event sounds that are only recorded; `answer` is what every call returns.

#include "platform/workspace/SystemSounds.h"

#include <vector>

namespace tavrin::testing {

class RecordingSounds final : public platform::SystemSounds {
public:
    Played play(platform::SystemSound sound) override {
        played.push_back(sound);
        return answer;
    }

    Played answer = Played::played;
    std::vector<platform::SystemSound> played;
};

}  // namespace tavrin::testing
