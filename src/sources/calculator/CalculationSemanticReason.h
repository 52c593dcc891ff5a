#pragma once
// Why the cloud model declined to propose a calculation. Exchanged by case name.

#include <optional>
#include <string_view>

namespace tavrin {

enum class CalculationSemanticReason {
    ambiguousScope,
    ambiguousNumber,
    ambiguousReference,
    noCalculationIntent,
    protectedIdentifier,
    unsupportedOperation,
    tooComplex,
};

std::string_view toString(CalculationSemanticReason reason);
std::optional<CalculationSemanticReason> calculationSemanticReasonFromString(std::string_view text);

}  // namespace tavrin
