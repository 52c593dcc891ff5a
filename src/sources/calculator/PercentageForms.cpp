// Shoppers' forms that the expression grammar cannot read: a discount
// ("100元打八折"), an amount raised or lowered by a percentage ("100增加13%",
// "100减少百分之二十") and a share of an amount ("200的15%"). Each form must be
// the whole text; the discount form is tried first, then the six percentage
// forms in order. A text without "折", "%", "％" or "百分之" cannot match any
// form and skips the regular expressions.
#include "sources/calculator/CalculationArithmetic.h"
#include "sources/calculator/CalculatorText.h"
#include "sources/calculator/ChineseNumerals.h"
#include "sources/calculator/IcuRegex.h"
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <array>

namespace tavrin {
namespace {

namespace cn = chinese_numerals;
namespace text = calculator_text;
using Error = CalculatorError;
using Operation = NaturalLanguageCalculator::PercentageOperation;

// One capture group for an amount. Together with the optional currency group it gives each pattern
// the same layout: groups[0] is the amount, groups[1] the currency and groups[2] the rate. Any
// further group in a pattern must be non-capturing, or these indices shift. The class is loose and
// lets "1.2.3" through; parseNumber decides later, and its refusal is then an error, not a missing
// match.
#define TAVRIN_AMOUNT "([负-]?[0-9零〇一二两三四五六七八九十百千万亿点\\.]+)"

// The pattern is built on the first call and kept for the life of the program; initialization of a
// local static is thread-safe.
const IcuRegex& discountForm() {
    static const IcuRegex form("^" TAVRIN_AMOUNT "(元|块)?打" TAVRIN_AMOUNT "折$", IcuRegex::Options::caseInsensitive);
    return form;
}

// Ties a pattern to the arithmetic it stands for. The pointer does not own the pattern, which must
// outlive the entry.
struct PercentageForm {
    Operation operation;
    const IcuRegex* pattern;
};

// A rate may carry its own sign, so "100+-13%" matches the first form and is then refused by
// percentage. The order of the entries is the order in which percentageCalculation tries them.
const std::array<PercentageForm, 6>& percentageForms() {
    constexpr auto ci = IcuRegex::Options::caseInsensitive;
    static const IcuRegex increaseSign("^" TAVRIN_AMOUNT "(元|块)?(?:增加|加上|\\+)" TAVRIN_AMOUNT "[%％]$", ci);
    static const IcuRegex decreaseSign("^" TAVRIN_AMOUNT "(元|块)?(?:减少|减去|-)" TAVRIN_AMOUNT "[%％]$", ci);
    static const IcuRegex increaseWords("^" TAVRIN_AMOUNT "(元|块)?(?:增加|加上)百分之" TAVRIN_AMOUNT "$", ci);
    static const IcuRegex decreaseWords("^" TAVRIN_AMOUNT "(元|块)?(?:减少|减去)百分之" TAVRIN_AMOUNT "$", ci);
    static const IcuRegex portionSign("^" TAVRIN_AMOUNT "(元|块)?的" TAVRIN_AMOUNT "[%％]$", ci);
    static const IcuRegex portionWords("^" TAVRIN_AMOUNT "(元|块)?的百分之" TAVRIN_AMOUNT "$", ci);
    // Holds the addresses of the patterns above, which therefore have to be static as well.
    static const std::array<PercentageForm, 6> forms = {{
        {Operation::increase, &increaseSign},
        {Operation::decrease, &decreaseSign},
        {Operation::increase, &increaseWords},
        {Operation::decrease, &decreaseWords},
        {Operation::portion, &portionSign},
        {Operation::portion, &portionWords},
    }};
    return forms;
}

#undef TAVRIN_AMOUNT

// Runs one decimal operation and translates its failure into the calculator's own errors, so that
// the callers can pass errors on unchanged. The result keeps its approximation flag for
// presentation.
std::expected<DecimalStep, Error> step(const Decimal& l, DecimalOperator op, const Decimal& r) {
    const auto result = decimalOperation(l, op, r);
    if (result) return *result;
    switch (result.error()) {
    case DecimalOperationFailure::zeroDivisor: return std::unexpected(Error::divideByZero);
    case DecimalOperationFailure::outOfRange: return std::unexpected(Error::tooLarge);
    case DecimalOperationFailure::invalid: break;
    }
    return std::unexpected(Error::invalidNumber);
}

// The currency group is empty when the text named none. 块 is shown as 元 too.
std::string unitSuffix(const std::u32string& currency) { return currency.empty() ? "" : " 元"; }

// The sign becomes "≈" when either the last calculation step or the formatting for display was
// inexact.
CalculationPresentation presentation(std::string expression, const DecimalStep& value, const std::u32string& currency) {
    const FormattedCalculationResult formatted = formatCalculationResult(value.value);
    return {std::move(expression), formatted.text + unitSuffix(currency),
            (value.isApproximate || formatted.isApproximate) ? "≈" : "=", CalculationPresentationOrigin::local,
            CalculationKind::arithmetic};
}

// For 100元打八折 the price is 100 and the factor 0.8, which gives the expression "100 × 0.8" and the
// value 80 with the suffix 元.
std::expected<CalculationPresentation, Error> discount(const std::vector<std::u32string>& groups) {
    const auto price = NaturalLanguageCalculator::parseNumber(groups[0]);
    if (!price) return std::unexpected(price.error());
    const auto factor = NaturalLanguageCalculator::discountFactor(groups[2]);
    if (!factor) return std::unexpected(factor.error());
    const auto value = step(*price, DecimalOperator::multiply, *factor);
    if (!value) return std::unexpected(value.error());
    return presentation(price->toString() + " × " + factor->toString(), *value, groups[1]);
}

// Turns the percentage into a rate, then multiplies the amount by that rate or by one plus or
// minus it. 200的15% is 200 × 0.15 = 30; 100增加13% is 100 × 1.13 = 113. The expression shows the
// percentage itself, not the rate.
std::expected<CalculationPresentation, Error> percentage(Operation operation, const std::vector<std::u32string>& groups) {
    const auto amount = NaturalLanguageCalculator::parseNumber(groups[0]);
    if (!amount) return std::unexpected(amount.error());
    const auto percent = NaturalLanguageCalculator::parseNumber(groups[2]);
    if (!percent) return std::unexpected(percent.error());
    // The direction comes from the wording alone, so a signed percentage such as "100减少-5%" is
    // refused. There is no upper limit: 100减少150% has the factor -0.5 and gives -50.
    if (percent->isNegative()) return std::unexpected(Error::invalidPercentage);
    const auto rate = step(*percent, DecimalOperator::divide, Decimal::fromInt64(100));
    if (!rate) return std::unexpected(rate.error());
    // Rendered from the parsed values, so numerals typed in Chinese appear as digits: 百分之二十 is
    // shown as 20%.
    const std::string a = amount->toString();
    const std::string p = percent->toString();
    // Only a starting value: both branches below assign value before it is read.
    std::expected<DecimalStep, Error> value = std::unexpected(Error::invalidNumber);
    std::string expression;
    if (operation == Operation::portion) {
        value = step(*amount, DecimalOperator::multiply, rate->value);
        expression = a + " × " + p + "%";
    } else {
        const bool up = operation == Operation::increase;
        const auto factor = step(Decimal::fromInt64(1), up ? DecimalOperator::add : DecimalOperator::subtract,
                                 rate->value);
        if (!factor) return std::unexpected(factor.error());
        value = step(*amount, DecimalOperator::multiply, factor->value);
        expression = a + (up ? " × (1 + " : " × (1 - ") + p + "%)";
    }
    if (!value) return std::unexpected(value.error());
    return presentation(std::move(expression), *value, groups[1]);
}

}  // namespace

// Has three outcomes: nothing when no form matches, an error when a form matches but its numbers
// cannot be used, and otherwise the finished presentation. The first matching form decides, even
// when it fails; later forms are not tried after an error.
NaturalLanguageCalculator::Result<std::optional<CalculationPresentation>>
NaturalLanguageCalculator::percentageCalculation(std::u32string_view core) {
    // The patterns allow no spaces, so "100 元 打 八折" can match only after they are removed.
    const std::u32string s = text::removingAll(core, U' ');
    const bool mayDiscount = text::contains(s, U'折');
    const bool mayPercent = text::contains(s, U'%') || text::contains(s, U'％') || text::contains(s, U"百分之");
    if (!mayDiscount && !mayPercent) return std::nullopt;

    if (mayDiscount) {
        if (const auto groups = wholeMatchCaptures(s, discountForm())) {
            const auto result = discount(*groups);
            if (!result) return std::unexpected(result.error());
            return *result;
        }
    }
    // A text with 折 that is not a discount gets this far, and goes on only if it also has a
    // percent mark.
    if (!mayPercent) return std::nullopt;
    for (const PercentageForm& form : percentageForms()) {
        const auto groups = wholeMatchCaptures(s, *form.pattern);
        if (!groups) continue;
        const auto result = percentage(form.operation, *groups);
        if (!result) return std::unexpected(result.error());
        return *result;
    }
    return std::nullopt;
}

// Two or more Chinese digits without a unit are read as hundredths, anything else as tenths. So 八五
// is 85 / 100 = 0.85, while 八 is 8 / 10 and 8.5 is 8.5 / 10.
NaturalLanguageCalculator::Result<Decimal> NaturalLanguageCalculator::discountFactor(std::u32string_view rate) {
    const std::u32string signs = text::replacingAll(rate, U"负", U"-");
    // A single digit must not take the hundredths path, or 八 would become 0.08. A signed rate
    // fails the digit test and goes to parseNumber, which understands the sign.
    bool allDigits = signs.size() >= 2;
    for (const char32_t c : signs) allDigits = allDigits && cn::isDigit(c);
    Decimal factor;
    if (allDigits) {  // 八五 → 0.85
        std::string digits;
        for (const char32_t c : signs) digits.push_back(static_cast<char>('0' + cn::digitValue(c)));
        const auto number = Decimal::parse(digits);
        if (!number) return std::unexpected(Error::invalidNumber);
        const auto value = step(*number, DecimalOperator::divide, Decimal::fromInt64(100));
        if (!value) return std::unexpected(value.error());
        factor = value->value;
    } else {  // 八, 8, 8.5 count in tenths
        const auto number = parseNumber(rate);
        if (!number) return number;
        const auto value = step(*number, DecimalOperator::divide, Decimal::fromInt64(10));
        if (!value) return std::unexpected(value.error());
        factor = value->value;
    }
    // Both paths meet this limit: above zero and at most one. 十折 gives exactly 1 and passes as the
    // full price; 零折, a negative rate and 八八八 (8.88) are refused.
    if (factor <= Decimal{} || factor > Decimal::fromInt64(1)) return std::unexpected(Error::invalidPercentage);
    return factor;
}

}  // namespace tavrin
