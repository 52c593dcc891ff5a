#pragma once
// A calculation program proposed by the cloud model: a short stack program
// whose only operands are grounded number slots. It is validated completely
// and run locally by CalculationProgramExecutor.

#include "sources/calculator/CalculationProgramOpcode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct CalculationProgramInstruction {
    CalculationProgramOpcode opcode = CalculationProgramOpcode::push;
    std::optional<std::string> numberID;  // present exactly for push

    friend bool operator==(const CalculationProgramInstruction&, const CalculationProgramInstruction&) = default;
};

struct CalculationProgram {
    std::int64_t schemaVersion = 1;
    std::vector<CalculationProgramInstruction> instructions;  // 1 to 32

    friend bool operator==(const CalculationProgram&, const CalculationProgram&) = default;
};

}  // namespace tavrin
