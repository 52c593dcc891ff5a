#pragma once
// What the application catalog learns about one installed application from
// the platform: an application bundle's information dictionary, or a Linux
// desktop entry read into the same fields.
//
//   path, resolvedPath       as found, and with symbolic links resolved (bytes;
//                            not necessarily UTF-8)
//   bundleIdentifier         the bundle identifier, or the desktop-file id
//                            ("firefox.desktop"); absent when there is none
//   localizedDisplayName ... the four names, as a bundle reports them; a
//                            desktop entry gives its Name translated for the
//                            user's locale as the localized display name and
//                            its untranslated Name as the display name
//   otherNames               further names the platform knows (Chinese
//                            translations, generic names, keywords)
//   categoryType             the declared category ("public.app-category...")
//   desktopCategories        freedesktop Categories of a desktop entry
//
// A plain value; any thread.

#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

struct ApplicationBundle {
    std::string path;
    std::string resolvedPath;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedDisplayName;
    std::optional<std::string> localizedName;
    std::optional<std::string> displayName;
    std::optional<std::string> name;
    std::vector<std::string> otherNames;
    std::optional<std::string> categoryType;
    std::vector<std::string> desktopCategories;
    bool isBackgroundOnly = false;
    bool hasExecutable = true;

    bool operator==(const ApplicationBundle&) const = default;
};

}  // namespace tavrin::platform
