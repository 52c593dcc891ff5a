#pragma once
// The operations a calculation program may use. Exchanged by case name.

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class CalculationProgramOpcode {
    push,
    add,
    subtract,
    multiply,
    divide,
    negate,
    percentOf,        // left × (right ÷ 100)
    increasePercent,  // left × (1 + right ÷ 100)
    decreasePercent,  // left × (1 − right ÷ 100)
    applyDiscount,    // left × (right ÷ 10), right in tenths within (0, 10]
};

inline constexpr std::array<CalculationProgramOpcode, 10> allCalculationProgramOpcodes = {
    CalculationProgramOpcode::push,          CalculationProgramOpcode::add,
    CalculationProgramOpcode::subtract,      CalculationProgramOpcode::multiply,
    CalculationProgramOpcode::divide,        CalculationProgramOpcode::negate,
    CalculationProgramOpcode::percentOf,     CalculationProgramOpcode::increasePercent,
    CalculationProgramOpcode::decreasePercent, CalculationProgramOpcode::applyDiscount,
};

std::string_view toString(CalculationProgramOpcode opcode);
std::optional<CalculationProgramOpcode> calculationProgramOpcodeFromString(std::string_view text);

// Values taken from the stack: 0 for push, 1 for negate, 2 otherwise.
int arity(CalculationProgramOpcode opcode);

}  // namespace tavrin
