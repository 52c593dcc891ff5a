#pragma once
// Why running a calculation program failed; `describe` is the user text.

#include <string>
#include <string_view>

namespace tavrin {

struct CalculationProgramExecutionError {
    enum class Kind {
        invalidNumber,  // `detail` names the slot or number; never shown
        invalidProgram,
        divideByZero,
        overflow,
    };
    Kind kind = Kind::invalidProgram;
    std::string detail;

    friend bool operator==(const CalculationProgramExecutionError&, const CalculationProgramExecutionError&) = default;
};

std::string_view describe(const CalculationProgramExecutionError& error);

}  // namespace tavrin
