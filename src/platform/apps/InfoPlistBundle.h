#pragma once
// Reads an application bundle ("Name.app/Contents/Info.plist", XML or binary
// property list, through libplist) into the fields the catalog uses. The
// localized names come from "Contents/Resources/<language>.lproj/
// InfoPlist.strings" when that file is a property-list dictionary, trying
// the languages in order; otherwise they equal the unlocalized ones.
//
// `readInfoPlistBundle` answers nothing when the bundle does not open (no
// readable Info.plist dictionary). Blocks on the disk; any thread.

#include "platform/apps/ApplicationBundle.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

std::optional<ApplicationBundle> readInfoPlistBundle(const std::filesystem::path& resolvedPath,
                                                     const std::filesystem::path& passedPath,
                                                     const std::vector<std::string>& languages = {"zh-Hans", "zh_CN", "zh", "Base", "en"});

}  // namespace tavrin::platform
