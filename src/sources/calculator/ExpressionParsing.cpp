// Tokens, the recursive-descent grammar and the display form of an
// expression.
//
//   expression := term (("+" | "-") term)*
//   term       := factor (("*" | "/") factor)*
//   factor     := number | "+" factor | "-" factor | "(" expression ")"
//
// Left-associative, no implicit multiplication ("2(3+4)" leaves tokens over and
// is incomplete), at most 16 nested parentheses. Every binary step is one
// exact decimal step whose approximate flag is OR-ed into the value.
#include "sources/calculator/CalculationArithmetic.h"
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <string>

namespace tavrin {
namespace {

using Error = CalculatorError;
using Kind = CalculatorToken::Kind;
using Value = NaturalLanguageCalculator::Value;
using Result = std::expected<Value, Error>;

// Walks the token list once with a single cursor, each grammar method consuming what it recognises
// and leaving the rest to its caller. The cursor and depth are never reset, so an instance serves
// one parse. A failure travels up as an unexpected result and ends the parse, so no method has to
// restore state.
class Parser {
public:
    explicit Parser(const std::vector<CalculatorToken>& tokens) : tokens_(tokens) {}

    // Tokens left over make a valid prefix incomplete: in "1+2)" the expression stops at position
    // 3 of 4.
    Result parseAll() {
        auto value = expression();
        if (value && position_ != tokens_.size()) return std::unexpected(Error::incomplete);
        return value;
    }

private:
    // Advances only on a match, so a refused operator stays for an outer level: term() leaves "+"
    // where expression() will find it.
    bool take(Kind kind) {
        if (position_ < tokens_.size() && tokens_[position_].kind == kind) {
            ++position_;
            return true;
        }
        return false;
    }

    // Approximation is sticky: in "1/3*3" the rounded quotient marks the final value approximate
    // even if the multiplication itself is exact.
    static Result combine(const Value& left, DecimalOperator op, const Value& right) {
        const auto step = decimalOperation(left.value, op, right.value);
        if (!step) {
            switch (step.error()) {
            case DecimalOperationFailure::zeroDivisor: return std::unexpected(Error::divideByZero);
            case DecimalOperationFailure::outOfRange: return std::unexpected(Error::tooLarge);
            case DecimalOperationFailure::invalid: return std::unexpected(Error::invalidNumber);
            }
        }
        return Value{step->value, left.isApproximate || right.isApproximate || step->isApproximate};
    }

    Result expression() {
        auto left = term();
        // A failed combine() puts its error in `left`, which ends the loop and is returned below.
        while (left) {
            DecimalOperator op;
            if (take(Kind::add)) op = DecimalOperator::add;
            else if (take(Kind::subtract)) op = DecimalOperator::subtract;
            else break;
            // The right operand is a term, not an expression. That binds "*" and "/" tighter and
            // groups to the left: "10-4-3" goes 10, 6, 3, whereas recursing into expression()
            // would give 10-(4-3) = 9.
            const auto right = term();
            if (!right) return right;
            left = combine(*left, op, *right);
        }
        return left;
    }

    // Same loop one level down, with factors as operands: "8/4*2" goes 8, 2, 4.
    Result term() {
        auto left = factor();
        while (left) {
            DecimalOperator op;
            if (take(Kind::multiply)) op = DecimalOperator::multiply;
            else if (take(Kind::divide)) op = DecimalOperator::divide;
            else break;
            const auto right = factor();
            if (!right) return right;
            left = combine(*left, op, *right);
        }
        return left;
    }

    // Signs are handled here by recursion, so they bind tighter than any binary operator and may
    // follow one: "2*-3" is 2 times -3, and "--3" is 3.
    Result factor() {
        if (position_ >= tokens_.size()) return std::unexpected(Error::incomplete);
        const CalculatorToken& token = tokens_[position_];
        switch (token.kind) {
        case Kind::number: ++position_; return Value{token.value, token.isApproximate};
        case Kind::add: ++position_; return factor();
        case Kind::subtract: {
            ++position_;
            auto inner = factor();
            // Only the sign changes; the approximate flag of the operand is kept.
            if (inner) inner->value = inner->value.negated();
            return inner;
        }
        case Kind::leftParenthesis: {
            ++position_;
            // Counts parentheses open at the same time, not in total. The increment comes before
            // the test, so a depth equal to the maximum still passes and the next one fails.
            if (++depth_ > NaturalLanguageCalculator::maximumNesting) return std::unexpected(Error::tooLarge);
            auto inner = expression();
            if (!inner) return inner;
            if (!take(Kind::rightParenthesis)) return std::unexpected(Error::incomplete);
            // Gives the level back so that siblings such as "(1)+(2)" do not add up. The error
            // returns above skip this, which is harmless because they end the whole parse.
            --depth_;
            return inner;
        }
        default: return std::unexpected(Error::incomplete);
        }
    }

    // Held by reference, so the vector must outlive the parser.
    const std::vector<CalculatorToken>& tokens_;
    std::size_t position_ = 0;
    int depth_ = 0;
};

std::string_view displayForm(Kind kind) {
    switch (kind) {
    case Kind::add: return "+";
    case Kind::subtract: return "−";
    case Kind::multiply: return "×";
    case Kind::divide: return "÷";
    case Kind::leftParenthesis: return "(";
    case Kind::rightParenthesis: return ")";
    // Numbers have no fixed text; renderExpression() prints their value instead.
    case Kind::number: break;
    }
    return "";
}

}  // namespace

// Expects text already reduced to ASCII digits, points, operators and parentheses; even a space is
// unsupported here. A minus is always its own token, so "3-2" gives number, subtract, number, and
// the parser decides whether it is a sign.
NaturalLanguageCalculator::Result<std::vector<CalculatorToken>> NaturalLanguageCalculator::tokenize(
    std::u32string_view expression) {
    std::vector<CalculatorToken> tokens;
    std::string pending;
    const auto endNumber = [&]() -> std::optional<Error> {
        if (pending.empty()) return std::nullopt;
        const auto value = Decimal::parseReportingRounding(pending);  // "." alone and "1.2.3" are not numbers
        pending.clear();
        if (!value) return Error::invalidNumber;
        // Rounding on input enters the token here and reaches the result through factor() and
        // combine().
        tokens.push_back(CalculatorToken::number(value->value, value->lostPrecision));
        return std::nullopt;
    };
    for (const char32_t c : expression) {
        if ((c >= U'0' && c <= U'9') || c == U'.') {
            pending.push_back(static_cast<char>(c));
            continue;
        }
        // The number before a symbol must be pushed first to keep the tokens in reading order.
        if (const auto error = endNumber()) return std::unexpected(*error);
        switch (c) {
        case U'+': tokens.push_back(CalculatorToken::symbol(Kind::add)); break;
        case U'-': tokens.push_back(CalculatorToken::symbol(Kind::subtract)); break;
        case U'*': tokens.push_back(CalculatorToken::symbol(Kind::multiply)); break;
        case U'/': tokens.push_back(CalculatorToken::symbol(Kind::divide)); break;
        case U'(': tokens.push_back(CalculatorToken::symbol(Kind::leftParenthesis)); break;
        case U')': tokens.push_back(CalculatorToken::symbol(Kind::rightParenthesis)); break;
        default: return std::unexpected(Error::unsupported);
        }
    }
    // No symbol follows a number at the very end, such as the 2 in "1+2", so it is still pending
    // here.
    if (const auto error = endNumber()) return std::unexpected(*error);
    if (tokens.empty()) return std::unexpected(Error::incomplete);
    return tokens;
}

NaturalLanguageCalculator::Result<NaturalLanguageCalculator::Value> NaturalLanguageCalculator::evaluateTokens(
    const std::vector<CalculatorToken>& tokens) {
    return Parser(tokens).parseAll();
}

// Puts one space between tokens except inside parentheses: "(3+5)*2" becomes "(3 + 5) × 2".
std::string NaturalLanguageCalculator::renderExpression(const std::vector<CalculatorToken>& tokens) {
    std::string out;
    for (const CalculatorToken& token : tokens) {
        const bool tight = token.kind == Kind::rightParenthesis ||
                           (!out.empty() && out.back() == '(');  // "( " → "(", " )" → ")"
        if (!out.empty() && !tight) out.push_back(' ');
        if (token.kind == Kind::number) out += token.value.toString();
        else out += displayForm(token.kind);
    }
    return out;
}

}  // namespace tavrin
