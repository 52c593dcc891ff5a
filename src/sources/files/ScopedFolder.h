#pragma once
// One folder the user added to the search scope or left out of it.
//
// Stored form (one user-defaults data value per list): a compact JSON array
// holding, per folder in list order, an object with exactly the keys
//   "id"            the UUID, upper-case hyphenated text
//   "bookmarkData"  the folder bookmark's bytes, standard Base64
//   "fallbackPath"  the standardised path when the folder was added
// Reading ignores other keys and fails as a whole on a missing key, a wrong
// type, an unreadable UUID or Base64 text.
//
// Paths are bytes, JSON texts are UTF-8: a path that is not valid UTF-8 is
// written with U+FFFD in its place; its exact bytes stay in the bookmark,
// from which the store takes them back. Pure; any thread.

#include "core/base/Bytes.h"
#include "core/base/Uuid.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin {

struct ScopedFolder {
    Uuid id;
    Bytes bookmarkData;
    std::string fallbackPath;

    bool operator==(const ScopedFolder&) const = default;
};

std::string encodeScopedFolders(const std::vector<ScopedFolder>& folders);
std::optional<std::vector<ScopedFolder>> decodeScopedFolders(std::span<const std::uint8_t> json);

}  // namespace tavrin
