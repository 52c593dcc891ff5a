#pragma once
// How sure a match is: `direct` (the name answers the query) or `suggestion`
// (a typo-tolerant or relaxed guess). Stored and exchanged as the case name.

#include <optional>
#include <string_view>

namespace tavrin {

enum class SearchMatchConfidence { direct, suggestion };

// "direct" or "suggestion".
std::string_view toString(SearchMatchConfidence confidence);
// The case of that name; nothing for any other text (case-sensitive).
std::optional<SearchMatchConfidence> searchMatchConfidenceFromString(std::string_view text);

}  // namespace tavrin
