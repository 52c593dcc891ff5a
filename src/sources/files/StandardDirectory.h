#pragma once
// The standard folders a short query may name. The case names are their
// text form (they appear in "standard-directory:" result ids).

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class StandardDirectory {
    desktop,
    downloads,
    documents,
    applications,
};

inline constexpr std::array<StandardDirectory, 4> allStandardDirectories = {
    StandardDirectory::desktop, StandardDirectory::downloads, StandardDirectory::documents,
    StandardDirectory::applications};

constexpr std::string_view toString(StandardDirectory directory) {
    switch (directory) {
    case StandardDirectory::desktop: return "desktop";
    case StandardDirectory::downloads: return "downloads";
    case StandardDirectory::documents: return "documents";
    case StandardDirectory::applications: return "applications";
    }
    return "desktop";
}

constexpr std::optional<StandardDirectory> standardDirectoryFromString(std::string_view text) {
    for (StandardDirectory directory : allStandardDirectories) {
        if (toString(directory) == text) return directory;
    }
    return std::nullopt;
}

}  // namespace tavrin
