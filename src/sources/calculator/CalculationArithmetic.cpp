/*
 * Runs one decimal operation and says whether its result is exact, and turns a value into the text
 * shown for it. `compute` picks the operation and `failureOf` folds the errors of Decimal into the
 * classes that callers map.
 */
#include "sources/calculator/CalculationArithmetic.h"

namespace tavrin {
namespace {

constexpr int kResultScale = 12;

DecimalOperationFailure failureOf(DecimalError error) {
    switch (error) {
    case DecimalError::divideByZero: return DecimalOperationFailure::zeroDivisor;
    case DecimalError::overflow:
    case DecimalError::underflow: return DecimalOperationFailure::outOfRange;
    }
    return DecimalOperationFailure::invalid;
}

std::expected<DecimalResult, DecimalError> compute(const Decimal& l, DecimalOperator op, const Decimal& r) {
    switch (op) {
    case DecimalOperator::add: return Decimal::add(l, r);
    case DecimalOperator::subtract: return Decimal::subtract(l, r);
    case DecimalOperator::multiply: return Decimal::multiply(l, r);
    case DecimalOperator::divide: return Decimal::divide(l, r);
    }
    return std::unexpected(DecimalError::overflow);
}

}  // namespace

std::expected<DecimalStep, DecimalOperationFailure> decimalOperation(const Decimal& left, DecimalOperator op,
                                                                     const Decimal& right) {
    if (op == DecimalOperator::divide && right.isZero()) return std::unexpected(DecimalOperationFailure::zeroDivisor);
    const auto result = compute(left, op, right);
    if (!result) return std::unexpected(failureOf(result.error()));
    DecimalStep step{result->value, result->lostPrecision};
    // Multiplying back catches a rounded quotient that was not flagged: for 2 ÷ 3 the last 6
    // becomes 7, and times 3 that is a little over 2. A product that fails or loses digits counts
    // as approximate too.
    if (op == DecimalOperator::divide && !step.isApproximate) {
        const auto back = Decimal::multiply(step.value, right);
        step.isApproximate = !back || back->lostPrecision || back->value != left;
    }
    return step;
}

FormattedCalculationResult formatCalculationResult(const Decimal& value) {
    // 0.1234567890125 becomes 0.123456789013 and is flagged, while 0.5 comes back equal and is
    // not.
    const Decimal rounded = value.rounded(kResultScale);  // canonical: a rounded zero is plain 0
    return {rounded.toString(), rounded != value};
}

}  // namespace tavrin
