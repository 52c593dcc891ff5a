/*
 * Checks a proposed stack program against its number slots, runs it and turns the last value into
 * a display line. executeProgram goes through both validators before it parses the slot values
 * into a map and hands them to run. There each stack entry is a Node that carries its value, its
 * display text and whether rounding has occurred, and combine merges two such nodes through the
 * steps of a Chain. Failures travel back as std::expected: the validators name the precise reason,
 * while executeProgram reduces a refusal to invalidProgram. No state outlives a call.
 */
#include "sources/calculator/CalculationProgramExecutor.h"

#include "sources/calculator/CalculationArithmetic.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavrin {
namespace {

using VError = CalculationProgramValidationError;
using XError = CalculationProgramExecutionError;
using Node = CalculationProgramExecutor::Node;

std::unexpected<VError> refuse(auto reason) { return std::unexpected(VError{reason}); }
std::unexpected<XError> fail(XError::Kind kind, std::string detail = {}) {
    return std::unexpected(XError{kind, std::move(detail)});
}

// Joins display pieces by appending (operator+ chains trip a false
// -Wrestrict in GCC 12 at -O3).
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) out.append(part);
    return out;
}

std::string idAt(std::size_t i) { return joined({"n", std::to_string(i)}); }

// One checked step; `left` names the operand reported when a step is invalid.
std::expected<DecimalStep, XError> step(const Decimal& l, DecimalOperator op, const Decimal& r) {
    const auto result = decimalOperation(l, op, r);
    if (result) return *result;
    switch (result.error()) {
    case DecimalOperationFailure::zeroDivisor: return fail(XError::Kind::divideByZero);
    case DecimalOperationFailure::outOfRange: return fail(XError::Kind::overflow);
    case DecimalOperationFailure::invalid: break;
    }
    // The detail is the first operand as calculated, so for a swapped Chain step it is the
    // argument of `then`, not the running value.
    return fail(XError::Kind::invalidNumber, l.toString());
}

// A running value taken through several steps. After the first error the later steps do nothing,
// so calls can be strung together and `error` checked once at the end; `approximate` stays set
// once a step has rounded.
struct Chain {
    Decimal value;
    bool approximate = false;
    std::optional<XError> error;

    // With `swap` the running value becomes the right operand. This matters for subtraction: from
    // 0.2, `then(subtract, one, true)` gives 1 − 0.2 = 0.8 and not −0.8.
    Chain& then(DecimalOperator op, const Decimal& right, bool swap = false) {
        if (error) return *this;
        const auto s = swap ? step(right, op, value) : step(value, op, right);
        if (!s) error = s.error();
        else {
            value = s->value;
            approximate = approximate || s->isApproximate;
        }
        return *this;
    }
};

// Applies a two-operand opcode. The text is built from the operands' own texts and always enclosed
// in one pair of brackets, so it keeps its grouping when it becomes part of a larger expression.
std::expected<Node, XError> combine(CalculationProgramOpcode opcode, const Node& l, const Node& r) {
    const Decimal one = Decimal::fromInt64(1);
    // Starts from the right operand, because the percent and discount cases convert that one
    // first; the four basic operations start again from the left.
    Chain c{r.value};
    std::string expression;
    switch (opcode) {
    case CalculationProgramOpcode::add:
    case CalculationProgramOpcode::subtract:
    case CalculationProgramOpcode::multiply:
    case CalculationProgramOpcode::divide: {
        static constexpr std::pair<DecimalOperator, std::string_view> kBinary[] = {
            {DecimalOperator::add, "+"}, {DecimalOperator::subtract, "−"},
            {DecimalOperator::multiply, "×"}, {DecimalOperator::divide, "÷"}};
        // The opcode's distance from `add` is the table index, for example divide gives 4 − 1 = 3.
        // This needs add, subtract, multiply and divide to stay adjacent in the enum and in the
        // same order as this table.
        const auto& [op, symbol] = kBinary[static_cast<int>(opcode) - static_cast<int>(CalculationProgramOpcode::add)];
        c = Chain{l.value};
        c.then(op, r.value);
        expression = joined({"(", l.expression, " ", symbol, " ", r.expression, ")"});
        break;
    }
    case CalculationProgramOpcode::percentOf:
        // 200 and 15 give 15 ÷ 100 = 0.15, then 200 × 0.15 = 30.
        c.then(DecimalOperator::divide, Decimal::fromInt64(100)).then(DecimalOperator::multiply, l.value, true);
        expression = joined({"(", l.expression, " × ", r.expression, "%)"});
        break;
    case CalculationProgramOpcode::increasePercent:
    case CalculationProgramOpcode::decreasePercent: {
        const bool up = opcode == CalculationProgramOpcode::increasePercent;
        // Builds the factor first, then scales the left operand: 50 increased by 20 is 50 × (1 +
        // 0.2) = 60, decreased by 20 it is 50 × (1 − 0.2) = 40.
        c.then(DecimalOperator::divide, Decimal::fromInt64(100))
            .then(up ? DecimalOperator::add : DecimalOperator::subtract, one, true)
            .then(DecimalOperator::multiply, l.value, true);
        expression = joined({"(", l.expression, up ? " × (1 + " : " × (1 − ", r.expression, "%))"});
        break;
    }
    case CalculationProgramOpcode::applyDiscount: {
        c.then(DecimalOperator::divide, Decimal::fromInt64(10));
        // The range is checked on the divided value: 8 becomes 0.8 and passes, 10 becomes 1 and
        // just passes, 0 and 12 are refused. After a failed division the value is still the
        // unconverted operand, so the check is skipped and the error is returned below.
        if (!c.error && (c.value <= Decimal{} || c.value > one)) return fail(XError::Kind::invalidNumber, r.expression);
        c.then(DecimalOperator::multiply, l.value, true);
        expression = joined({"(", l.expression, " × ", r.expression, " 折)"});
        break;
    }
    default: return fail(XError::Kind::invalidProgram);
    }
    if (c.error) return std::unexpected(*c.error);
    // A rounded operand makes the result approximate even if this operation is exact.
    return Node{c.value, std::move(expression), l.isApproximate || r.isApproximate || c.approximate};
}

// Runs the instructions in order on a stack of nodes. It checks ids and stack size itself, so a
// bad program ends in an error rather than in reading an empty stack.
std::expected<Node, XError> run(const CalculationProgram& program, const std::map<std::string, Decimal>& values) {
    std::vector<Node> stack;
    for (const CalculationProgramInstruction& instruction : program.instructions) {
        if (instruction.opcode == CalculationProgramOpcode::push) {
            const std::string id = instruction.numberID.value_or("");
            const auto found = values.find(id);
            if (found == values.end()) return fail(XError::Kind::invalidNumber, id);
            // The display text is the parsed value's own text, not the slot's sourceText, so the
            // line shows the number that was really used.
            stack.push_back(Node{found->second, found->second.toString(), false});
            continue;
        }
        if (instruction.opcode == CalculationProgramOpcode::negate) {
            if (stack.empty()) return fail(XError::Kind::invalidProgram);
            Node& top = stack.back();
            // Negation changes the top node in place and leaves its approximate flag as it was.
            top.value = top.value.negated();
            top.expression = joined({"-(", top.expression, ")"});
            continue;
        }
        if (stack.size() < 2) return fail(XError::Kind::invalidProgram);
        // The right operand was pushed last and so comes off first: push 10, push 4, subtract
        // means 10 − 4.
        const Node right = std::move(stack.back());
        stack.pop_back();
        const Node left = std::move(stack.back());
        stack.pop_back();
        auto combined = combine(instruction.opcode, left, right);
        if (!combined) return std::unexpected(combined.error());
        stack.push_back(std::move(*combined));
    }
    if (stack.size() != 1) return fail(XError::Kind::invalidProgram);
    return std::move(stack.front());
}

}  // namespace

std::expected<void, VError> CalculationProgramExecutor::validateNumberSlots(
    const std::vector<CalculationNumberSlot>& slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const CalculationNumberSlot& slot = slots[i];
        // Each id must match its position, which rules out duplicates and gaps as well: a second
        // slot called "n0" or "n2" is refused because "n1" is expected.
        if (slot.id != idAt(i)) return refuse(VError::InvalidSourceNumberID{idAt(i), slot.id});
        if (slot.sourceText.empty()) return refuse(VError::EmptySourceText{slot.id});
        // executeProgram dereferences the same parse without a check and relies on this test
        // having passed.
        if (!Decimal::parse(slot.normalizedValue)) {
            return refuse(VError::InvalidNormalizedNumber{slot.id, slot.normalizedValue});
        }
    }
    return {};
}

// Simulates the program on a depth counter without computing anything, and reports the first rule
// broken. The ids in `slots` are taken as given; their form is validateNumberSlots' concern.
std::expected<void, VError> CalculationProgramExecutor::validateProgram(const CalculationProgram& program,
                                                                        const std::vector<CalculationNumberSlot>& slots) {
    if (program.schemaVersion != 1) return refuse(VError::UnsupportedSchemaVersion{program.schemaVersion});
    if (slots.empty()) return refuse(VError::NoSourceNumbers{});
    if (program.instructions.empty()) return refuse(VError::EmptyProgram{});
    if (program.instructions.size() > maximumInstructions) {
        return refuse(VError::TooManyInstructions{program.instructions.size()});
    }
    std::set<std::string> known;
    for (const auto& slot : slots) known.insert(slot.id);
    std::set<std::string> pushed;
    std::size_t depth = 0;
    bool operated = false;
    for (std::size_t index = 0; index < program.instructions.size(); ++index) {
        const CalculationProgramInstruction& instruction = program.instructions[index];
        if (instruction.opcode == CalculationProgramOpcode::push) {
            if (!instruction.numberID) return refuse(VError::MissingNumberID{index});
            const std::string& id = *instruction.numberID;
            if (!known.contains(id)) return refuse(VError::UnknownNumberID{id});
            if (!pushed.insert(id).second) return refuse(VError::ReusedNumberID{id});
            // The depth is counted before the test, so the seventeenth value on the stack is
            // reported as 17.
            if (++depth > maximumStackDepth) return refuse(VError::StackDepthExceeded{depth});
            continue;
        }
        if (instruction.numberID) return refuse(VError::UnexpectedNumberID{index});
        const auto needed = static_cast<std::size_t>(arity(instruction.opcode));
        if (depth < needed) return refuse(VError::StackUnderflow{index});
        // An operation takes its operands and leaves one result: a binary one at depth 3 leaves 2,
        // a negate leaves the depth unchanged.
        depth = depth - needed + 1;
        operated = true;
    }
    // A lone push would pass the depth check below, since it leaves one value, so it needs its own
    // refusal.
    if (!operated) return refuse(VError::NoOperation{});
    if (depth != 1) return refuse(VError::InvalidFinalStackDepth{depth});
    std::vector<std::string> missing;
    // Unknown and repeated ids were refused in the loop, so if none is missing here each slot has
    // been used exactly once.
    for (const std::string& id : known) {
        if (!pushed.contains(id)) missing.push_back(id);  // std::set keeps text order: "n10" before "n2"
    }
    if (!missing.empty()) return refuse(VError::MissingNumberIDs{std::move(missing)});
    return {};
}

std::expected<CalculationPresentation, XError> CalculationProgramExecutor::executeProgram(
    const CalculationProgram& program, const std::vector<CalculationNumberSlot>& slots, std::string_view sourceText) {
    // The slot count is compared here because neither validator limits it. Sixteen slots need 16
    // pushes and 15 binary operations to end in one value, 31 instructions, which leaves room for
    // a single negate.
    if (!validateNumberSlots(slots) || slots.size() > maximumSlots || !validateProgram(program, slots)) {
        return fail(XError::Kind::invalidProgram);
    }
    std::map<std::string, Decimal> values;
    for (const CalculationNumberSlot& slot : slots) values.emplace(slot.id, *Decimal::parse(slot.normalizedValue));
    const auto node = run(program, values);
    if (!node) return std::unexpected(node.error());

    const FormattedCalculationResult formatted = formatCalculationResult(node->value);
    // The unit depends only on the text containing one of these characters, not on which number it
    // belongs to.
    const bool currency = sourceText.find("元") != std::string_view::npos || sourceText.find("块") != std::string_view::npos;
    std::string expression = node->expression;
    // Drops the outer brackets that combine adds: "((1 + 2) × 3)" becomes "(1 + 2) × 3". The first
    // and last bracket belong together here, as a negated expression starts with "-(" and is left
    // alone.
    if (expression.size() >= 2 && expression.front() == '(' && expression.back() == ')') {
        expression = expression.substr(1, expression.size() - 2);
    }
    // Formatting can round a value that was computed exactly, so either flag is enough for "≈".
    return CalculationPresentation{
        std::move(expression),
        formatted.text + (currency ? " 元" : ""),
        (node->isApproximate || formatted.isApproximate) ? "≈" : "=",
        CalculationPresentationOrigin::cloudSemantic,
        CalculationKind::arithmetic,
    };
}

// Chosen by kind alone; `detail` is not read. A kind outside the four cases gets the
// invalidProgram text.
std::string_view describe(const CalculationProgramExecutionError& error) {
    switch (error.kind) {
    case XError::Kind::invalidNumber: return "原文中的数字无法在本机安全读取，已拒绝执行。";
    case XError::Kind::invalidProgram: return "计算步骤没有通过本机校验，已拒绝执行。";
    case XError::Kind::divideByZero: return "除数不能为 0。";
    case XError::Kind::overflow: return "计算结果超出当前支持范围。";
    }
    return "计算步骤没有通过本机校验，已拒绝执行。";
}

}  // namespace tavrin
