#pragma once
// One calculation line of the search panel: what was understood, the result,
// and whether the result is exact ("=") or rounded ("≈").

#include "sources/calculator/CalculationKind.h"

#include <string>

namespace tavrin {

// Who computed a presentation: a local calculator from the typed text, or the
// local executor from a calculation program the cloud model proposed. Never
// written to a file.
enum class CalculationPresentationOrigin {
    local,
    cloudSemantic,
};

struct CalculationPresentation {
    std::string expression;      // display form, e.g. "(1 + 2) × 3"
    std::string result;          // formatted result, possibly with a unit such as " 元"
    std::string relationSymbol;  // "=" or "≈"
    CalculationPresentationOrigin origin = CalculationPresentationOrigin::local;
    CalculationKind kind = CalculationKind::arithmetic;

    friend bool operator==(const CalculationPresentation&, const CalculationPresentation&) = default;
};

}  // namespace tavrin
