/*
 * Each launch call is appended, in call order, to a public list and answered with an outcome the
 * test can set beforehand.
 */
#pragma once
// Records launch requests instead of starting programs.

#include "platform/apps/ApplicationLaunching.h"

#include <string>
#include <utility>
#include <vector>

namespace tavrin::testing {

class FakeApplicationLauncher : public platform::ApplicationLaunching {
public:
    struct Launch {
        std::string applicationPath;
        std::vector<std::string> targets;
        bool operator==(const Launch&) const = default;
    };
    std::vector<Launch> launches;
    // Default-constructed, this holds success; an assigned error is returned by every later launch
    // until changed.
    std::expected<void, platform::LaunchError> result;

    std::expected<void, platform::LaunchError> launch(const std::string& applicationPath,
                                                      const std::vector<std::string>& targets) override {
        // Recorded whatever the result, so refused launches are listed too.
        launches.push_back({applicationPath, targets});
        return result;
    }
};

}  // namespace tavrin::testing
