/*
 * Maps confidence values to their fixed names and back, each name reading back as its own case.
 */
#include "core/text/SearchMatchConfidence.h"

namespace tavrin {

std::string_view toString(SearchMatchConfidence confidence) {
    switch (confidence) {
        case SearchMatchConfidence::direct: return "direct";
        case SearchMatchConfidence::suggestion: return "suggestion";
    }
    // Reached only by a value outside the enumerators, which reads as direct.
    return "direct";
}

std::optional<SearchMatchConfidence> searchMatchConfidenceFromString(std::string_view text) {
    if (text == "direct") return SearchMatchConfidence::direct;
    if (text == "suggestion") return SearchMatchConfidence::suggestion;
    return std::nullopt;
}

}  // namespace tavrin
