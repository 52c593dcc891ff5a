#pragma once
// NaturalLanguageCalculator: arithmetic typed in symbols, in Chinese words or
// in a mix of both ("1+2*3", "（1＋2）×3", "三加五乘二", "3加5然后乘2",
// "100元打八折", "200的15%").
//
// `evaluate` is the entry point; the other operations are its steps, public so
// that they can be tested and so that the cloud understanding can read the
// numbers of a text with `parseNumber`. A text the user marked as a
// calculation (a request phrase such as "计算一下", or a leading "=") is always
// answered, with a failure text when it cannot be computed; any other text is
// answered only when it computes cleanly, so that ordinary searches are never
// taken over. Everything here is a pure function without shared mutable state:
// callable from any thread, never blocks, allocates small strings. Texts are
// UTF-8 at the entry points and UTF-32 between the steps.

#include "sources/calculator/CalculationOutcome.h"
#include "sources/calculator/CalculatorError.h"
#include "sources/calculator/CalculatorToken.h"
#include "sources/calculator/Decimal.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class IcuRegex;

struct NaturalLanguageCalculator {
    using CalculatorError = tavrin::CalculatorError;
    template <typename T>
    using Result = std::expected<T, CalculatorError>;

    // Bodies longer than this many characters are refused before any parsing.
    static constexpr std::size_t maximumBodyLength = 256;
    // Scalars of a body, so that a few characters carrying piles of
    // combining marks are refused too.
    static constexpr std::size_t maximumBodyScalars = maximumBodyLength * 16;
    // Deepest parenthesis nesting that is computed.
    static constexpr int maximumNesting = 16;

    static CalculationOutcome evaluate(std::string_view query);

    // --- numbers --------------------------------------------------------
    // Reads one number: "-3.5", "负三", "三点一四", "两点五", "二零二四". ASCII
    // digits and Chinese numerals never mix here ("3点5" is invalidNumber).
    // Fails with invalidNumber, ambiguousChineseNumber (一万二) or tooLarge.
    static Result<Decimal> parseNumber(std::string_view text);
    static Result<Decimal> parseNumber(std::u32string_view text);

    // --- pipeline steps -------------------------------------------------
    struct ExplicitRequest {
        bool isExplicit = false;
        std::u32string body;
        friend bool operator==(const ExplicitRequest&, const ExplicitRequest&) = default;
    };
    static ExplicitRequest explicitRequest(std::u32string_view trimmedQuery);
    static std::u32string normalizedSymbols(std::u32string_view text);
    static std::u32string strippedQuestion(std::u32string_view text);
    static bool looksLikeNonCalculation(std::u32string_view core);
    // The core rewritten to ASCII digits, ".", "+", "-", "*", "/", "(" and ")".
    static Result<std::u32string> normalizedExpression(std::u32string_view core);
    static std::u32string rewriteChain(std::u32string_view text);
    static Result<std::u32string> replacingNumeralRuns(std::u32string_view text);
    static Result<Decimal> numeralRunValue(std::u32string_view run);
    static Result<std::vector<CalculatorToken>> tokenize(std::u32string_view expression);
    static std::string renderExpression(const std::vector<CalculatorToken>& tokens);

    struct Value {
        Decimal value;
        bool isApproximate = false;
    };
    // Parses and evaluates the whole token list (tokens left over: incomplete).
    static Result<Value> evaluateTokens(const std::vector<CalculatorToken>& tokens);

    // --- percentage and discount forms ----------------------------------
    enum class PercentageOperation {
        increase,
        decrease,
        portion,
    };
    // The whole core as a discount ("100元打八折") or percentage form
    // ("100增加13%", "200的百分之十五"); nothing when no form matches.
    static Result<std::optional<CalculationPresentation>> percentageCalculation(std::u32string_view core);
    // The price multiplier of a discount rate in tenths: 八 → 0.8, 八五 → 0.85.
    static Result<Decimal> discountFactor(std::u32string_view rate);
};

// Reads a run of Chinese digit and unit characters as an integer: 一百零五 →
// 105, 一亿二千万 → 120000000, 二零二四 → 2024. invalidNumber or tooLarge.
std::expected<std::int64_t, CalculatorError> readChineseInteger(std::u32string_view text);

// Whether a numeral leaves out its last unit (一万二, 三百五), which leaves its
// meaning open: at least two characters, ending in a digit after a unit other
// than 十.
bool isAbbreviatedChineseNumber(std::u32string_view text);

// The capture groups (1…n) when the pattern's first match covers the whole
// text; a group that took no part gives the empty text.
std::optional<std::vector<std::u32string>> wholeMatchCaptures(std::u32string_view text, const IcuRegex& pattern);

}  // namespace tavrin
