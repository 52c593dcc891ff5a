// Rewriting a natural-language core into a plain ASCII expression: chains
// ("3加5然后乘2" → "(3加5)乘2"), operator words ("乘以" → "*") and written
// numbers ("2万5千" → "25000", "负三" → "-3", "1 000 000" → "1000000").
#include "sources/calculator/CalculationArithmetic.h"
#include "sources/calculator/CalculatorText.h"
#include "sources/calculator/ChineseNumerals.h"
#include "sources/calculator/IcuRegex.h"
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <array>
#include <utility>

namespace tavrin {
namespace {

namespace cn = chinese_numerals;
namespace text = calculator_text;
using Error = CalculatorError;

// Longer words first where one begins another; applied in this order.
constexpr std::array<std::pair<std::u32string_view, std::u32string_view>, 14> kOperatorWords = {{
    {U"再加上", U"+"}, {U"再加", U"+"},   {U"加上", U"+"},   {U"加", U"+"},     {U"再减去", U"-"},
    {U"再减", U"-"},   {U"减去", U"-"},   {U"减", U"-"},     {U"再乘以", U"*"}, {U"乘以", U"*"},
    {U"乘", U"*"},     {U"再除以", U"/"}, {U"除以", U"/"},   {U"除", U"/"},
}};

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool startsRun(char32_t c) { return isAsciiDigit(c) || cn::isNumeral(c) || c == U'.'; }

bool isAllowedExpressionCharacter(char32_t c) {
    return isAsciiDigit(c) || c == U'.' || c == U'+' || c == U'-' || c == U'*' || c == U'/' || c == U'(' ||
           c == U')';
}

// Digits grouped by single spaces, "1 000 000" or "12 345.5": a first group of
// one to three digits, then groups of exactly three, a fraction only on the
// last. Returns the length of the grouped number (0 when there is none here)
// so that it is read as one number rather than group by group.
std::size_t groupedDigitsLength(std::u32string_view s, std::size_t begin) {
    std::size_t i = begin;
    while (i < s.size() && isAsciiDigit(s[i])) ++i;
    if (i - begin == 0 || i - begin > 3) return 0;
    std::size_t groups = 0;
    while (i + 4 <= s.size() && s[i] == U' ' && isAsciiDigit(s[i + 1]) && isAsciiDigit(s[i + 2]) &&
           isAsciiDigit(s[i + 3]) && (i + 4 == s.size() || !isAsciiDigit(s[i + 4]))) {
        i += 4;
        ++groups;
    }
    if (groups == 0) return 0;
    if (i < s.size() && s[i] == U'.') {
        ++i;
        while (i < s.size() && isAsciiDigit(s[i])) ++i;
    }
    return i - begin;
}

// Whether only spaces stand between the number that ends at `end` and another
// written number: "1 2", "1000 000", "两 千", "2万 5千". Spaces go before the
// expression is read, so the two would silently fuse into one; the grouping
// cannot be told, so the text is refused rather than guessed.
bool spacesBeforeAnotherNumber(std::u32string_view s, std::size_t end) {
    if (end >= s.size() || s[end] != U' ') return false;
    while (end < s.size() && s[end] == U' ') ++end;
    return end < s.size() && startsRun(s[end]);
}

std::expected<Decimal, Error> readLeadingDecimal(std::u32string_view s) {
    std::string ascii(s.begin(), s.end());
    const auto value = Decimal::parse(ascii);
    if (!value) return std::unexpected(Error::ambiguousChineseNumber);
    return *value;
}

}  // namespace

NaturalLanguageCalculator::Result<std::u32string> NaturalLanguageCalculator::normalizedExpression(
    std::u32string_view core) {
    std::u32string s = rewriteChain(normalizedSymbols(core));
    for (const auto& [word, symbol] : kOperatorWords) s = text::replacingAll(s, word, symbol);
    s = text::removingAll(s, U'再');
    auto numbers = replacingNumeralRuns(s);
    if (!numbers) return numbers;
    s = text::removingAll(*numbers, U' ');
    if (s.empty()) return std::unexpected(Error::incomplete);
    for (const char32_t c : s) {
        if (!isAllowedExpressionCharacter(c)) return std::unexpected(Error::unsupported);
    }
    return s;
}

std::u32string NaturalLanguageCalculator::rewriteChain(std::u32string_view s) {
    static const IcuRegex chain("^(.+)(?:然后|接着)(?:再)?(乘以|除以|加上|减去|乘|除|加|减)(?:一个)?(.+)$",
                                IcuRegex::Options::caseInsensitive);
    const std::u32string compact = text::removingAll(s, U' ');
    const auto groups = wholeMatchCaptures(compact, chain);
    if (!groups) return std::u32string(s);
    return U"(" + (*groups)[0] + U")" + (*groups)[1] + (*groups)[2];
}

NaturalLanguageCalculator::Result<std::u32string> NaturalLanguageCalculator::replacingNumeralRuns(
    std::u32string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (!startsRun(s[i])) {
            out.push_back(s[i++]);
            continue;
        }
        const std::size_t begin = i;
        if (const std::size_t grouped = groupedDigitsLength(s, i); grouped > 0) {
            i += grouped;
            if (i < s.size() && (startsRun(s[i]) || spacesBeforeAnotherNumber(s, i))) {
                return std::unexpected(Error::invalidNumber);
            }
            out += text::removingAll(s.substr(begin, grouped), U' ');
            continue;
        }
        int points = 0;
        while (i < s.size() && startsRun(s[i])) {
            if (s[i] == U'.' && ++points > 1) break;
            ++i;
        }
        // A second "." would begin the next run right here, and the two digit
        // texts would fuse into one number ("1..2" reading as 10.2): refuse.
        if (i < s.size() && s[i] == U'.') return std::unexpected(Error::invalidNumber);
        if (spacesBeforeAnotherNumber(s, i)) return std::unexpected(Error::invalidNumber);
        const auto value = numeralRunValue(s.substr(begin, i - begin));
        if (!value) return std::unexpected(value.error());
        const std::string digits = value->toString();
        out.append(digits.begin(), digits.end());
    }
    return out;
}

NaturalLanguageCalculator::Result<Decimal> NaturalLanguageCalculator::numeralRunValue(std::u32string_view run) {
    bool hasAscii = false;
    bool hasNumeral = false;
    for (const char32_t c : run) {
        if (isAsciiDigit(c) || c == U'.') hasAscii = true;
        else hasNumeral = true;
    }
    if (!hasAscii || !hasNumeral) return parseNumber(run);

    // Mixed: leading ASCII digits times a unit ("3万", "1.5亿"), plus a
    // remainder that itself has a unit ("2万5千", "3万五千").
    std::size_t firstNumeral = 0;
    while (firstNumeral < run.size() && !cn::isNumeral(run[firstNumeral])) ++firstNumeral;
    if (firstNumeral == 0 || !cn::isUnit(run[firstNumeral])) return std::unexpected(Error::ambiguousChineseNumber);
    const auto lead = readLeadingDecimal(run.substr(0, firstNumeral));
    if (!lead) return lead;
    std::size_t unitsEnd = firstNumeral;
    while (unitsEnd < run.size() && cn::isUnit(run[unitsEnd])) ++unitsEnd;
    const auto units = parseNumber(run.substr(firstNumeral, unitsEnd - firstNumeral));
    if (!units) return units;
    const auto product = decimalOperation(*lead, DecimalOperator::multiply, *units);
    if (!product) return std::unexpected(Error::tooLarge);
    const std::u32string_view rest = run.substr(unitsEnd);
    if (rest.empty()) return product->value;

    bool restHasUnit = false;
    for (const char32_t c : rest) restHasUnit = restHasUnit || cn::isUnit(c);
    if (!restHasUnit) return std::unexpected(Error::ambiguousChineseNumber);
    const auto restValue = numeralRunValue(rest);
    if (!restValue) return restValue;
    const auto sum = decimalOperation(product->value, DecimalOperator::add, *restValue);
    if (!sum) return std::unexpected(Error::tooLarge);
    return sum->value;
}

std::optional<std::vector<std::u32string>> wholeMatchCaptures(std::u32string_view s, const IcuRegex& pattern) {
    const auto groups = pattern.wholeMatch(s);
    if (!groups) return std::nullopt;
    std::vector<std::u32string> out;
    out.reserve(groups->size());
    for (const auto& g : *groups) out.push_back(g.value_or(std::u32string{}));
    return out;
}

}  // namespace tavrin
