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
    Decimal value;             // numbers only; zero otherwise
    bool isApproximate = false;  // a number typed with more digits than a Decimal keeps

    static CalculatorToken number(Decimal v, bool approximate = false) { return {Kind::number, v, approximate}; }
    static CalculatorToken symbol(Kind k) { return {k, Decimal{}, false}; }

    friend bool operator==(const CalculatorToken&, const CalculatorToken&) = default;
};

}  // namespace tavrin
