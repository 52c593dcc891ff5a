#pragma once
// Where the read-only resources of Lomantis (string tables, assets) live.
//
// In order: the folder named by the environment variable
// LOMANTIS_RESOURCE_DIR when it is set and not empty; the source tree's
// "resources" folder this build was configured with, when it exists (builds
// run from the tree); else the installed "../share/lomantis" next to the
// running executable. Reads the environment through `environment`.

#include "core/i18n/SystemLanguage.h"

#include <filesystem>

namespace tavrin {

std::filesystem::path resourceDirectory(const EnvironmentReader& environment = processEnvironment());

}  // namespace tavrin
