#pragma once
// CalculationProgramExecutor: validates and runs the calculation programs the
// cloud model proposes. The model never computes: it may only push grounded
// number slots (each exactly once) and apply fixed operations; we check the
// whole program and compute every step ourselves in exact decimal arithmetic.
// Pure functions without shared state; callable from any thread. Programs are
// capped at 32 instructions and 16 slots, so every call is cheap.

#include "sources/calculator/CalculationPresentation.h"
#include "sources/calculator/CalculationNumberSlot.h"
#include "sources/calculator/CalculationProgram.h"
#include "sources/calculator/CalculationProgramExecutionError.h"
#include "sources/calculator/CalculationProgramValidationError.h"
#include "sources/calculator/Decimal.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct CalculationProgramExecutor {
    static constexpr std::size_t maximumSlots = 16;
    static constexpr std::size_t maximumInstructions = 32;
    static constexpr std::size_t maximumStackDepth = 16;

    // One value on the stack with its display text so far.
    struct Node {
        Decimal value;
        std::string expression;
        bool isApproximate = false;
    };

    // Ids "n0", "n1", … in order, non-empty source texts, readable values.
    static std::expected<void, CalculationProgramValidationError> validateNumberSlots(
        const std::vector<CalculationNumberSlot>& slots);

    // Schema 1, 1 to 32 instructions, every slot pushed exactly once, at most
    // 16 values on the stack, at least one operation, one value left.
    static std::expected<void, CalculationProgramValidationError> validateProgram(
        const CalculationProgram& program, const std::vector<CalculationNumberSlot>& slots);

    // Validates everything again (any refusal is invalidProgram) and runs the
    // program; the presentation's origin is cloudSemantic. A `sourceText`
    // holding "元" or "块" gives the result the unit " 元".
    static std::expected<CalculationPresentation, CalculationProgramExecutionError> executeProgram(
        const CalculationProgram& program, const std::vector<CalculationNumberSlot>& slots,
        std::string_view sourceText);
};

}  // namespace tavrin
