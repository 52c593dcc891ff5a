#pragma once
// One token of a normalised arithmetic expression.

#include "sources/calculator/Decimal.h"

namespace tavrin {

struct CalculatorToken {
    enum class Kind {
        number,
        add,
        subtract,
        multiply,
        divide,
        leftParenthesis,
        rightParenthesis,
    };

    Kind kind = Kind::number;
    Decimal value;  // numbers only; zero otherwise

    static CalculatorToken number(Decimal v) { return {Kind::number, v}; }
    static CalculatorToken symbol(Kind k) { return {k, Decimal{}}; }

    friend bool operator==(const CalculatorToken&, const CalculatorToken&) = default;
};

}  // namespace tavrin
