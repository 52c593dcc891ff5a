// The natural-language calculator's pipeline, run on every keystroke.
//
// Order: trim → explicit request ("计算一下…", leading "=") → full-width
// symbols to ASCII → length cap (256 characters, before any regex, so a huge
// paste costs one linear pass) → strip a trailing question ("等于多少") →
// reject look-alikes (dates, versions, telephone numbers, words) unless the
// request is explicit → percentage and discount forms → a leftover "元", "块",
// "%" or "折" is unsupported → rewrite chains and operator words → replace
// written numbers by digits → tokenize → recursive descent with exactness
// flags → format. A failure is a message only for an explicit request; for any
// other text it is "not a calculation", so ordinary searches go on.
//
// Cost: linear in the text; every regular expression is compiled once per
// process. A typical query takes a few microseconds (see the benchmark).
#include "sources/calculator/NaturalLanguageCalculator.h"

#include "sources/calculator/CalculationArithmetic.h"
#include "sources/calculator/CalculatorText.h"
#include "sources/calculator/IcuRegex.h"

#include <array>

namespace tavrin {
namespace {

namespace text = calculator_text;
using Error = CalculatorError;

constexpr std::array<std::u32string_view, 9> kRequestPhrases = {
    U"请帮我计算一下", U"帮我计算一下", U"请帮我算一下", U"帮我算一下", U"请计算一下",
    U"计算一下",       U"算一下",       U"请计算",       U"计算",
};

constexpr std::u32string_view kOperatorMarkers = U"加减乘除+-−＋*×/÷%％折(（";
constexpr std::u32string_view kStartCharacters = U"零〇一二两三四五六七八九十百千万亿负+-−＋（(.．";

constexpr std::array<std::u32string_view, 5> kQuestionSuffixes = {U"结果是多少", U"等于多少", U"是多少", U"等于几",
                                                                   U"等于"};
constexpr std::u32string_view kEdgePunctuation = U"。！？?!，,；;：:”’」』";

constexpr std::string_view kTooLongText = "算式太长了，请缩短到 256 个字符以内。";
constexpr std::string_view kEmptyBodyText = "请在“计算”后输入完整算式。";
constexpr std::string_view kOtherFailureText = "暂时无法理解这个算式，请改用明确的加、减、乘、除和括号。";

char32_t normalizedSymbol(char32_t c) {
    if (c >= U'０' && c <= U'９') return U'0' + (c - U'０');
    switch (c) {
    case U'＋': return U'+';
    case U'－': return U'-';
    case U'×': return U'*';
    case U'＊': return U'*';
    case U'÷': return U'/';
    case U'／': return U'/';
    case U'（': return U'(';
    case U'）': return U')';
    case U'％': return U'%';
    case U'．': return U'.';
    case U'＝': return U'=';
    case U'−': return U'-';
    default: return c;
    }
}

bool startsWith(std::u32string_view s, std::u32string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool hasOperatorMarker(std::u32string_view s) {
    for (const char32_t c : s) {
        if (kOperatorMarkers.find(c) != std::u32string_view::npos) return true;
    }
    return false;
}

CalculationOutcome failure(bool isExplicit, std::string_view message) {
    if (!isExplicit) return CalculationOutcome::notCalculation();
    return CalculationOutcome::message(std::string(message));
}

// Whether a number typed in the text has more significant digits than a
// Decimal keeps (from the first non-zero digit to the last non-zero one): it
// is rounded on input, so no answer computed from it is exact.
bool hasRoundedNumber(std::u32string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto isNumberPart = [&](std::size_t at) { return (text[at] >= U'0' && text[at] <= U'9') || text[at] == U'.'; };
        if (!isNumberPart(i)) {
            ++i;
            continue;
        }
        int significant = 0;
        int pendingZeros = 0;
        bool started = false;
        for (; i < text.size() && isNumberPart(i); ++i) {
            if (text[i] == U'.') continue;
            if (text[i] == U'0') {
                if (started) ++pendingZeros;
                continue;
            }
            significant += started ? pendingZeros + 1 : 1;
            pendingZeros = 0;
            started = true;
        }
        if (significant > Decimal::maxDigits) return true;
    }
    return false;
}

// Steps 8 to 15 on a non-empty core; throws nothing, returns errors.
NaturalLanguageCalculator::Result<CalculationPresentation> compute(std::u32string_view core) {
    using NLC = NaturalLanguageCalculator;
    const auto percentage = NLC::percentageCalculation(core);
    if (!percentage) return std::unexpected(percentage.error());
    if (*percentage) return **percentage;
    for (const char32_t c : {U'元', U'块', U'%', U'％', U'折'}) {
        if (text::contains(core, c)) return std::unexpected(Error::unsupported);
    }
    const auto expression = NLC::normalizedExpression(core);
    if (!expression) return std::unexpected(expression.error());
    const auto tokens = NLC::tokenize(*expression);
    if (!tokens) return std::unexpected(tokens.error());
    int numbers = 0;
    bool hasOperator = false;
    for (const CalculatorToken& t : *tokens) {
        if (t.kind == CalculatorToken::Kind::number) ++numbers;
        hasOperator = hasOperator || t.kind == CalculatorToken::Kind::add || t.kind == CalculatorToken::Kind::subtract ||
                      t.kind == CalculatorToken::Kind::multiply || t.kind == CalculatorToken::Kind::divide;
    }
    if (numbers < 2 || !hasOperator) return std::unexpected(Error::incomplete);
    const auto value = NLC::evaluateTokens(*tokens);
    if (!value) return std::unexpected(value.error());
    const FormattedCalculationResult formatted = formatCalculationResult(value->value);
    return CalculationPresentation{
        NLC::renderExpression(*tokens),
        formatted.text,
        (value->isApproximate || formatted.isApproximate || hasRoundedNumber(core)) ? "≈" : "=",
        CalculationPresentationOrigin::local,
        CalculationKind::arithmetic,
    };
}

}  // namespace

CalculationOutcome NaturalLanguageCalculator::evaluate(std::string_view query) {
    const std::u32string all = text::toUtf32(query);
    const ExplicitRequest request = explicitRequest(text::trimmed(all));
    const std::u32string normalized = normalizedSymbols(request.body);
    const std::u32string_view body = text::trimmed(normalized);
    if (body.size() > maximumBodyScalars ||
        (body.size() > maximumBodyLength && text::characterCount(body) > maximumBodyLength)) {
        return failure(request.isExplicit, kTooLongText);
    }
    const std::u32string core = strippedQuestion(body);
    if (core.empty()) return failure(request.isExplicit, kEmptyBodyText);
    if (!request.isExplicit && looksLikeNonCalculation(core)) return CalculationOutcome::notCalculation();
    const auto presentation = compute(core);
    if (!presentation) return failure(request.isExplicit, describe(presentation.error()));
    return CalculationOutcome::presentation(*presentation);
}

NaturalLanguageCalculator::ExplicitRequest NaturalLanguageCalculator::explicitRequest(std::u32string_view query) {
    for (const std::u32string_view phrase : kRequestPhrases) {
        if (!startsWith(query, phrase)) continue;
        const std::u32string_view rest = text::trimmed(query.substr(phrase.size()));
        if (rest.empty() || !hasOperatorMarker(rest)) continue;
        if (phrase == U"计算" || phrase == U"请计算") {
            const char32_t first = rest.front();
            if (!text::isNumeric(first) && kStartCharacters.find(first) == std::u32string_view::npos) continue;
        }
        return {true, std::u32string(rest)};
    }
    if (!query.empty() && (query.front() == U'=' || query.front() == U'＝')) {
        return {true, std::u32string(query.substr(1))};
    }
    return {false, std::u32string(query)};
}

std::u32string NaturalLanguageCalculator::normalizedSymbols(std::u32string_view s) {
    std::u32string out(s);
    for (char32_t& c : out) c = normalizedSymbol(c);
    return out;
}

std::u32string NaturalLanguageCalculator::strippedQuestion(std::u32string_view s) {
    s = text::trimmed(s);
    for (const std::u32string_view suffix : kQuestionSuffixes) {
        if (s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix) {
            s.remove_suffix(suffix.size());
            break;
        }
    }
    return std::u32string(text::trimmed(s, kEdgePunctuation));
}

bool NaturalLanguageCalculator::looksLikeNonCalculation(std::u32string_view core) {
    static const IcuRegex date("^[0-9]{4}[-/.][0-9]{1,2}[-/.][0-9]{1,2}$");
    static const IcuRegex version("^[vV]?[0-9]+(?:\\.[0-9]+){1,3}$");
    static const IcuRegex telephone("^\\+?[0-9][0-9 -]{6,}$");
    static const IcuRegex word("[A-Za-z_]");
    const std::u32string compact = text::removingAll(core, U' ');
    if (!compact.empty() && compact.front() == U'.') return true;
    return date.search(compact) || version.search(compact) || telephone.search(compact) || word.search(compact);
}

}  // namespace tavrin
