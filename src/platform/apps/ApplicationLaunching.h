#pragma once
// Starts an installed application found by the catalog, optionally handing it
// files or URLs to open. `applicationPath` is the path of the catalog row
// (a desktop entry on Linux). Never runs a shell. Blocks briefly; any thread.

#include "platform/apps/LaunchError.h"

#include <expected>
#include <string>
#include <vector>

namespace tavrin::platform {

class ApplicationLaunching {
public:
    virtual ~ApplicationLaunching() = default;
    virtual std::expected<void, LaunchError> launch(const std::string& applicationPath,
                                                    const std::vector<std::string>& targets) = 0;
};

}  // namespace tavrin::platform
