#pragma once
// Failures of the natural-language calculator and of its number reader.

#include <string_view>

namespace tavrin {

enum class CalculatorError {
    incomplete,              // an operand, operator or ")" is missing, or nothing to compute
    invalidNumber,           // a number cannot be read
    ambiguousChineseNumber,  // 一万二, or digits and numerals mixed unreadably
    divideByZero,
    invalidPercentage,  // a negative percentage or a discount outside (0, 1]
    tooLarge,           // out of range, or parentheses nested deeper than 16
    unsupported,        // something the calculator does not compute
};

// The user-facing text (simplified Chinese; localised when shown).
std::string_view describe(CalculatorError error);

}  // namespace tavrin
