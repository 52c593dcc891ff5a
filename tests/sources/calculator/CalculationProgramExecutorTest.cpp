/*
 * Runs small stack programs over numbered source values and checks the presentation or the error
 * that comes back. The helpers build matching pieces: slots() names its values n0, n1 and so on,
 * push() refers to those names, and program() wraps the instructions in schema version 1. Slot
 * checks, program checks and execution are tested separately, and one execution test shows that an
 * invalid program is refused there too.
 */
#include "sources/calculator/CalculationProgramExecutor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

using Op = CalculationProgramOpcode;
using X = CalculationProgramExecutor;
using V = CalculationProgramValidationError;

// The index gives the id, and the same text fills both remaining fields, so a test that needs them
// to differ edits the slot afterwards.
std::vector<CalculationNumberSlot> slots(std::vector<std::string> values) {
    std::vector<CalculationNumberSlot> out;
    for (std::size_t i = 0; i < values.size(); ++i) out.push_back({"n" + std::to_string(i), values[i], values[i]});
    return out;
}

// Does not check that slot i exists; the validation rows use push(5) with a single slot to get an
// unknown id.
CalculationProgramInstruction push(int i) { return {Op::push, "n" + std::to_string(i)}; }
CalculationProgramInstruction op(Op o) { return {o, std::nullopt}; }
CalculationProgram program(std::vector<CalculationProgramInstruction> instructions) { return {1, std::move(instructions)}; }

TEST(CalculationProgramExecutor, Runs) {
    struct Row {
        std::vector<std::string> values;
        CalculationProgram program;
        const char* source;
        const char* expression;
        const char* relation;
        const char* result;
    };
    // Programs are in postfix order. In the first row 1 and 2 are added to 3, then 3 is pushed and
    // multiplied to give 9; the expression needs parentheses because the sum is an operand of ×.
    // The source text affects only the unit here: with 元 or 块 in it the result ends in 元, and with
    // an empty source it is a bare number. A discount of 8 means eight tenths, so 100 becomes 80.
    const Row rows[] = {
        {{"1", "2", "3"}, program({push(0), push(1), op(Op::add), push(2), op(Op::multiply)}), "", "(1 + 2) × 3", "=", "9"},
        {{"1", "3"}, program({push(0), push(1), op(Op::divide)}), "", "1 ÷ 3", "≈", "0.333333333333"},
        {{"5", "2"}, program({push(0), op(Op::negate), push(1), op(Op::add)}), "", "-(5) + 2", "=", "-3"},
        {{"100", "8"}, program({push(0), push(1), op(Op::applyDiscount)}), "100元打8折", "100 × 8 折", "=", "80 元"},
        {{"200", "15"}, program({push(0), push(1), op(Op::percentOf)}), "", "200 × 15%", "=", "30"},
        {{"100", "13"}, program({push(0), push(1), op(Op::increasePercent)}), "", "100 × (1 + 13%)", "=", "113"},
        {{"100", "20"}, program({push(0), push(1), op(Op::decreasePercent)}), "", "100 × (1 − 20%)", "=", "80"},
        {{"10", "2"}, program({push(0), push(1), op(Op::subtract)}), "10块", "10 − 2", "=", "8 元"},
    };
    for (const Row& row : rows) {
        const auto p = X::executeProgram(row.program, slots(row.values), row.source);
        ASSERT_TRUE(p.has_value()) << row.expression;
        EXPECT_EQ(*p, (CalculationPresentation{row.expression, row.result, row.relation,
                                               CalculationPresentationOrigin::cloudSemantic, CalculationKind::arithmetic}));
    }
}

TEST(CalculationProgramExecutor, ExecutionErrors) {
    // The program itself is well formed; it is the discount value 12 that is refused, hence
    // invalidNumber and not invalidProgram.
    const auto discount = X::executeProgram(program({push(0), push(1), op(Op::applyDiscount)}), slots({"100", "12"}), "");
    EXPECT_EQ(discount.error().kind, CalculationProgramExecutionError::Kind::invalidNumber);
    EXPECT_EQ(describe(discount.error()), "原文中的数字无法在本机安全读取，已拒绝执行。");

    const auto zero = X::executeProgram(program({push(0), push(1), op(Op::divide)}), slots({"1", "0"}), "");
    EXPECT_EQ(describe(zero.error()), "除数不能为 0。");

    // 9 × 10^150 is readable as a slot value, so the failure comes from the product, 8.1 × 10^301.
    const std::string huge = "9" + std::string(150, '0');
    const auto overflow = X::executeProgram(program({push(0), push(1), op(Op::multiply)}), slots({huge, huge}), "");
    EXPECT_EQ(describe(overflow.error()), "计算结果超出当前支持范围。");

    // Two pushes without an operation fail validation, which execution reports with one general
    // message instead of the detailed reason.
    const auto refused = X::executeProgram(program({push(0), push(1)}), slots({"1", "2"}), "");
    EXPECT_EQ(describe(refused.error()), "计算步骤没有通过本机校验，已拒绝执行。");

    // 17 pushes and 16 additions make 33 instructions, one of the refused lengths. Adding after
    // each push keeps the stack at two values or fewer, so depth is not the cause.
    std::vector<CalculationProgramInstruction> seventeen;
    std::vector<std::string> values;
    for (int i = 0; i < 17; ++i) values.push_back("1");
    seventeen.push_back(push(0));
    for (int i = 1; i < 17; ++i) {
        seventeen.push_back(push(i));
        seventeen.push_back(op(Op::add));
    }
    EXPECT_EQ(X::executeProgram(program(seventeen), slots(values), "").error().kind,
              CalculationProgramExecutionError::Kind::invalidProgram);
    // The slot has to go together with its push and add, since a slot that no instruction uses is
    // an error of its own. What remains is 31 instructions that add sixteen ones.
    values.pop_back();
    seventeen.resize(seventeen.size() - 2);
    EXPECT_EQ(X::executeProgram(program(seventeen), slots(values), "")->result, "16");
}

TEST(CalculationProgramExecutor, SlotValidation) {
    auto s = slots({"1", "2"});
    // Ids must follow position without gaps: the second slot has to be n1, and the error names the
    // expected id first, then the one found.
    s[1].id = "n2";
    EXPECT_EQ(X::validateNumberSlots(s).error(), (V{V::InvalidSourceNumberID{"n1", "n2"}}));
    s = slots({"abc"});
    EXPECT_EQ(X::validateNumberSlots(s).error(), (V{V::InvalidNormalizedNumber{"n0", "abc"}}));
    s = slots({"3abc"});
    EXPECT_EQ(X::validateNumberSlots(s).error(), (V{V::InvalidNormalizedNumber{"n0", "3abc"}}));
    s = slots({"1"});
    // The normalized number is still "1", so only the empty source text can cause the error.
    s[0].sourceText.clear();
    EXPECT_EQ(X::validateNumberSlots(s).error(), (V{V::EmptySourceText{"n0"}}));
    // An empty list passes here; it is validateProgram that reports NoSourceNumbers.
    EXPECT_TRUE(X::validateNumberSlots({}).has_value());
}

TEST(CalculationProgramExecutor, ProgramValidation) {
    std::vector<CalculationProgramInstruction> pushes17;
    std::vector<std::string> values17;
    for (int i = 0; i < 17; ++i) {
        pushes17.push_back(push(i));
        values17.push_back("1");
    }
    // The first add would already underflow and n0 is unused, so this row also fixes that the
    // length is checked before the stack is simulated.
    std::vector<CalculationProgramInstruction> long33(33, op(Op::add));
    std::vector<std::string> values11(11, "1");
    std::vector<CalculationProgramInstruction> missingTwo = {push(0), push(1), op(Op::add)};

    struct Row { CalculationProgram program; std::vector<std::string> values; V error; };
    // Several rows break more than one rule, so they also pin which error wins: pushing n0 twice
    // has no operation either, yet ReusedNumberID is expected. Numbers in StackUnderflow,
    // MissingNumberID and UnexpectedNumberID are zero-based instruction indexes, while those in
    // the depth errors are stack sizes. Missing ids are sorted as text, which puts n10 before n2.
    const Row rows[] = {
        {{2, {push(0)}}, {"1"}, V{V::UnsupportedSchemaVersion{2}}},
        {program({push(0)}), {}, V{V::NoSourceNumbers{}}},
        {program({}), {"1"}, V{V::EmptyProgram{}}},
        {program(long33), {"1"}, V{V::TooManyInstructions{33}}},
        {program({push(0), push(1)}), {"1", "2"}, V{V::NoOperation{}}},
        {program({push(0), op(Op::add)}), {"1"}, V{V::StackUnderflow{1}}},
        {program({push(0), push(0)}), {"1"}, V{V::ReusedNumberID{"n0"}}},
        {program({push(0), push(1), op(Op::add)}), {"1", "2", "3"}, V{V::MissingNumberIDs{{"n2"}}}},
        {program(missingTwo), values11, V{V::MissingNumberIDs{{"n10", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"}}}},
        {program({{Op::push, std::nullopt}}), {"1"}, V{V::MissingNumberID{0}}},
        {program({push(0), {Op::negate, "n0"}}), {"1"}, V{V::UnexpectedNumberID{1}}},
        {program({push(5)}), {"1"}, V{V::UnknownNumberID{"n5"}}},
        {program(pushes17), values17, V{V::StackDepthExceeded{17}}},
        {program({push(0), push(1), push(2), op(Op::add)}), {"1", "2", "3"}, V{V::InvalidFinalStackDepth{2}}},
    };
    for (const Row& row : rows) EXPECT_EQ(X::validateProgram(row.program, slots(row.values)).error(), row.error);
}

TEST(CalculationProgramOpcode, NamesRoundTrip) {
    // Walks the shared opcode list, so an opcode added there is covered without touching this
    // test.
    for (const Op o : allCalculationProgramOpcodes) EXPECT_EQ(calculationProgramOpcodeFromString(toString(o)), o);
    EXPECT_FALSE(calculationProgramOpcodeFromString("Push").has_value());
}

}  // namespace
}  // namespace tavrin
