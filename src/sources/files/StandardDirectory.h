#pragma once
// The standard folders a short query may name: the standard directories of
// the intent protocol. The case names are their text form (they appear in
// "standard-directory:" result ids).

#include "core/intent/IntentEnvelopeV2.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

using StandardDirectory = IntentStandardDirectoryV2;

inline constexpr std::array<StandardDirectory, 4> allStandardDirectories = enumValues<StandardDirectory>();

constexpr std::string_view toString(StandardDirectory directory) { return enumText(directory); }

constexpr std::optional<StandardDirectory> standardDirectoryFromString(std::string_view text) {
    return enumFromText<StandardDirectory>(text);
}

}  // namespace tavrin
