/*
 * Converts calculation kinds to their names and back through one table.
 */
#include "sources/calculator/CalculationKind.h"

#include <algorithm>
#include <array>

namespace tavrin {
namespace {

// Must keep the order of the enumerators: a kind's value is its index here, and a found index is
// cast back to a kind.
constexpr std::array<std::string_view, 4> kNames = {"arithmetic", "unitConversion", "timeZone", "date"};

}  // namespace

std::string_view toString(CalculationKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

std::optional<CalculationKind> calculationKindFromString(std::string_view text) {
    const auto found = std::ranges::find(kNames, text);
    if (found == kNames.end()) return std::nullopt;
    return static_cast<CalculationKind>(found - kNames.begin());
}

}  // namespace tavrin
