/*
 * Describes a refusal as one of many small structs held in a variant: the type says which rule was
 * broken, the members say where or by which value. Each struct compares its members, which lets
 * the variant, and so the whole error, be compared with ==.
 */
#pragma once
// Why a calculation program or its number slots were refused. Compared by case
// and payload; it has no user text of its own (the executor shows its own).
// Instruction indexes count from 0.

#include "sources/calculator/CalculationSemanticReason.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tavrin {

// Code that reads an error must ask the variant which case it holds, as several cases have
// payloads of the same form.
struct CalculationProgramValidationError {
    struct UnsupportedSchemaVersion { std::int64_t version; bool operator==(const UnsupportedSchemaVersion&) const = default; };
    struct TooManySourceNumbers { std::size_t count; bool operator==(const TooManySourceNumbers&) const = default; };
    // For a second slot called "n5", `expected` is "n1" and `actual` is "n5".
    struct InvalidSourceNumberID {
        std::string expected;
        std::string actual;
        bool operator==(const InvalidSourceNumberID&) const = default;
    };
    struct EmptySourceText { std::string id; bool operator==(const EmptySourceText&) const = default; };
    // Holds the text that could not be parsed as a decimal, together with the id of its slot.
    struct InvalidNormalizedNumber {
        std::string id;
        std::string value;
        bool operator==(const InvalidNormalizedNumber&) const = default;
    };
    struct ReasonDoesNotMatchDecision {
        CalculationSemanticReason reason;
        bool operator==(const ReasonDoesNotMatchDecision&) const = default;
    };
    struct TooManyInstructions { std::size_t count; bool operator==(const TooManyInstructions&) const = default; };
    // `instruction` is the index of the push that has no id; the first instruction is 0.
    struct MissingNumberID { std::size_t instruction; bool operator==(const MissingNumberID&) const = default; };
    struct UnexpectedNumberID { std::size_t instruction; bool operator==(const UnexpectedNumberID&) const = default; };
    // UnknownNumberID is an id no slot has, ReusedNumberID one that was already pushed. With the
    // same id they are still different errors.
    struct UnknownNumberID { std::string id; bool operator==(const UnknownNumberID&) const = default; };
    struct ReusedNumberID { std::string id; bool operator==(const ReusedNumberID&) const = default; };
    // validateProgram fills this in text order, not by number, so "n10" stands before "n2".
    struct MissingNumberIDs { std::vector<std::string> ids; bool operator==(const MissingNumberIDs&) const = default; };
    struct StackUnderflow { std::size_t instruction; bool operator==(const StackUnderflow&) const = default; };
    // The depth reached by the push that went over the limit, not an instruction index.
    struct StackDepthExceeded { std::size_t depth; bool operator==(const StackDepthExceeded&) const = default; };
    // From validateProgram this is 2 or more: programs without an operation are refused earlier,
    // and after an operation at least one value is left.
    struct InvalidFinalStackDepth { std::size_t depth; bool operator==(const InvalidFinalStackDepth&) const = default; };
    // The structs without members carry no detail, so two errors of the same such case are always
    // equal.
    struct MissingProgram { bool operator==(const MissingProgram&) const = default; };
    struct UnexpectedProgram { bool operator==(const UnexpectedProgram&) const = default; };
    struct MissingReason { bool operator==(const MissingReason&) const = default; };
    struct UnexpectedReason { bool operator==(const UnexpectedReason&) const = default; };
    struct NoSourceNumbers { bool operator==(const NoSourceNumbers&) const = default; };
    struct EmptyProgram { bool operator==(const EmptyProgram&) const = default; };
    struct NoOperation { bool operator==(const NoOperation&) const = default; };

    // A default-constructed error holds the first alternative, UnsupportedSchemaVersion with
    // version 0, so moving the alternatives changes that default.
    std::variant<UnsupportedSchemaVersion, TooManySourceNumbers, InvalidSourceNumberID, EmptySourceText,
                 InvalidNormalizedNumber, ReasonDoesNotMatchDecision, TooManyInstructions, MissingNumberID,
                 UnexpectedNumberID, UnknownNumberID, ReusedNumberID, MissingNumberIDs, StackUnderflow,
                 StackDepthExceeded, InvalidFinalStackDepth, MissingProgram, UnexpectedProgram, MissingReason,
                 UnexpectedReason, NoSourceNumbers, EmptyProgram, NoOperation>
        value;

    friend bool operator==(const CalculationProgramValidationError&, const CalculationProgramValidationError&) = default;
};

}  // namespace tavrin
