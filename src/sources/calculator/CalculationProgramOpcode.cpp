/*
 * Translates opcodes to their exchanged names and back through one table, and tells how many
 * operands each takes.
 */
#include "sources/calculator/CalculationProgramOpcode.h"

#include <algorithm>

namespace tavrin {
namespace {

// Indexed by the enum's value, so the names must stay in the enum's order.
constexpr std::array<std::string_view, 10> kNames = {
    "push", "add", "subtract", "multiply", "divide", "negate", "percentOf", "increasePercent", "decreasePercent",
    "applyDiscount",
};

}  // namespace

std::string_view toString(CalculationProgramOpcode opcode) { return kNames[static_cast<std::size_t>(opcode)]; }

std::optional<CalculationProgramOpcode> calculationProgramOpcodeFromString(std::string_view text) {
    const auto found = std::ranges::find(kNames, text);
    if (found == kNames.end()) return std::nullopt;
    // The position found in the names selects from the opcode list: "subtract" is at 2, as in that
    // list. Both must keep the same order.
    return allCalculationProgramOpcodes[static_cast<std::size_t>(found - kNames.begin())];
}

int arity(CalculationProgramOpcode opcode) {
    switch (opcode) {
    case CalculationProgramOpcode::push: return 0;
    case CalculationProgramOpcode::negate: return 1;
    default: return 2;
    }
}

}  // namespace tavrin
