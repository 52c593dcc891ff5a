/*
 * Translates semantic reasons to text names and back, with one table serving both directions.
 */
#include "sources/calculator/CalculationSemanticReason.h"

#include <algorithm>
#include <array>

namespace tavrin {
namespace {

// A name's position is its enum value, so the order here must follow the enum.
constexpr std::array<std::string_view, 7> kNames = {
    "ambiguousScope",      "ambiguousNumber",      "ambiguousReference", "noCalculationIntent",
    "protectedIdentifier", "unsupportedOperation", "tooComplex",
};

}  // namespace

std::string_view toString(CalculationSemanticReason reason) { return kNames[static_cast<std::size_t>(reason)]; }

// Exact match only; an unknown or empty text gives nullopt, not a default reason.
std::optional<CalculationSemanticReason> calculationSemanticReasonFromString(std::string_view text) {
    const auto found = std::ranges::find(kNames, text);
    if (found == kNames.end()) return std::nullopt;
    return static_cast<CalculationSemanticReason>(found - kNames.begin());
}

}  // namespace tavrin
