/*
 * Checks decimal operations on parsed literals: whether a quotient is flagged approximate, which
 * failure comes back, and how a value is shortened for display. A last test covers the conversion
 * between calculation kinds and their names.
 */
#include "sources/calculator/CalculationArithmetic.h"
#include "sources/calculator/CalculationKind.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Dereferences the parse result unchecked, so pass only text that parses.
Decimal d(const char* text) { return *Decimal::parse(text); }

TEST(CalculationArithmetic, DivisionExactness) {
    EXPECT_TRUE(decimalOperation(d("1"), DecimalOperator::divide, d("3"))->isApproximate);
    EXPECT_FALSE(decimalOperation(d("1"), DecimalOperator::divide, d("4"))->isApproximate);
    EXPECT_EQ(decimalOperation(d("1"), DecimalOperator::divide, d("0")).error(), DecimalOperationFailure::zeroDivisor);
    // 9 × 10^160 still parses, but its square, 8.1 × 10^321, does not fit.
    const Decimal huge = d(("9" + std::string(160, '0')).c_str());
    EXPECT_EQ(decimalOperation(huge, DecimalOperator::multiply, huge).error(), DecimalOperationFailure::outOfRange);
}

TEST(CalculationArithmetic, FormatsResults) {
    struct Row { const char* value; const char* text; bool approximate; };
    // 10^-13 vanishes at the 12 decimals shown, so the text is "0", without a minus sign for the
    // negative value, and the flag records the loss.
    const Row rows[] = {
        {"0.5", "0.5", false},
        {"1000000", "1000000", false},
        {"0.0000000000001", "0", true},
        {"-0.0000000000001", "0", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(formatCalculationResult(d(row.value)), (FormattedCalculationResult{row.text, row.approximate}))
            << row.value;
    }
    const auto twoThirds = decimalOperation(d("2"), DecimalOperator::divide, d("3"));
    EXPECT_EQ(formatCalculationResult(twoThirds->value), (FormattedCalculationResult{"0.666666666667", true}));
}

TEST(CalculationKind, RoundTripsByCaseName) {
    EXPECT_EQ(calculationKindFromString(toString(CalculationKind::unitConversion)), CalculationKind::unitConversion);
    // Lookup is case-sensitive.
    EXPECT_FALSE(calculationKindFromString("UnitConversion").has_value());
}

}  // namespace
}  // namespace tavrin
