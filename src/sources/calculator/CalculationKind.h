#pragma once
// What kind of calculation a calculation line shows. Stored in the calculation
// history by its case name; an unknown name does not decode.

#include <optional>
#include <string_view>

namespace tavrin {

enum class CalculationKind {
    arithmetic,
    unitConversion,
    timeZone,
    date,
};

std::string_view toString(CalculationKind kind);
// Exactly one of the four case names (case-sensitive); anything else is nothing.
std::optional<CalculationKind> calculationKindFromString(std::string_view text);

}  // namespace tavrin
