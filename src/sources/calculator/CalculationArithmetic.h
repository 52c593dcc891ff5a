#pragma once
// The two decimal helpers every calculator shares: one arithmetic step with
// its exactness flag, and the display form of a result. Pure; any thread.

#include "sources/calculator/Decimal.h"

#include <expected>
#include <string>

namespace tavrin {

enum class DecimalOperator {
    add,
    subtract,
    multiply,
    divide,
};

// Each caller maps these classes onto its own error type.
enum class DecimalOperationFailure {
    zeroDivisor,
    outOfRange,
    invalid,  // kept for callers' mappings; this decimal type has no NaN
};

struct DecimalStep {
    Decimal value;
    bool isApproximate = false;
    friend bool operator==(const DecimalStep&, const DecimalStep&) = default;
};

// One step, rounding halves away from zero. It is approximate when digits were
// lost; a division is also approximate when quotient × divisor does not give
// back the dividend exactly (1 ÷ 3 is approximate, 1 ÷ 4 is not).
std::expected<DecimalStep, DecimalOperationFailure> decimalOperation(const Decimal& left, DecimalOperator op,
                                                                     const Decimal& right);

struct FormattedCalculationResult {
    std::string text;
    bool isApproximate = false;
    friend bool operator==(const FormattedCalculationResult&, const FormattedCalculationResult&) = default;
};

// Rounds to 12 digits after the point (halves away from zero) and renders the
// value plainly ("0.5", "1000000", "0"); approximate when rounding changed it.
FormattedCalculationResult formatCalculationResult(const Decimal& value);

}  // namespace tavrin
