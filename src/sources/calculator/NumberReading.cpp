// Reading one written number, in ASCII digits or in Chinese numerals.
#include "sources/calculator/CalculatorText.h"
#include "sources/calculator/ChineseNumerals.h"
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <string>

namespace tavrin {
namespace {

namespace cn = chinese_numerals;
namespace text = calculator_text;
using Error = CalculatorError;

// Accepts dots in any number and place, so "1.2.3" also passes and is left to Decimal::parse to
// judge. An empty text passes too, which is why parseNumber rejects it beforehand. One character
// outside this set sends the whole text to readChineseNumber.
bool isAsciiNumberText(std::u32string_view s) {
    for (const char32_t c : s) {
        if (!(c >= U'0' && c <= U'9') && c != U'.') return false;
    }
    return true;
}

// Narrowing each character to a char loses nothing here because only digits and dots can arrive.
std::expected<Decimal, Error> readAsciiNumber(std::u32string_view s) {
    std::string ascii(s.begin(), s.end());  // ASCII only, checked by the caller
    const auto value = Decimal::parse(ascii);
    if (!value) return std::unexpected(Error::invalidNumber);
    return *value;
}

// Adds or multiplies in 64 bits; overflow is tooLarge.
bool checkedMultiply(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_mul_overflow(a, b, &out); }
// The operands are copies, so out may name the same variable as one of them, as the callers do.
// After a false return out holds a wrapped value and must not be used.
bool checkedAdd(std::int64_t a, std::int64_t b, std::int64_t& out) { return !__builtin_add_overflow(a, b, &out); }

// Reads digits by position, without units: 二零二四 goes 2, 20, 202, 2024. Leading zeros do no harm;
// tooLarge comes only once the value itself leaves 64 bits.
std::expected<std::int64_t, Error> readDigitString(std::u32string_view s) {
    std::int64_t value = 0;
    for (const char32_t c : s) {
        const int digit = cn::digitValue(c);
        if (digit < 0) return std::unexpected(Error::invalidNumber);
        if (!checkedMultiply(value, 10, value) || !checkedAdd(value, digit, value)) {
            return std::unexpected(Error::tooLarge);
        }
    }
    return value;
}

// Reads the integer part first, then adds the digits after 点 one at a time, each with a scale ten
// times smaller. For 三点一四 the value goes 3, then 3 + 1 × 0.1 = 3.1, then 3.1 + 4 × 0.01 = 3.14.
std::expected<Decimal, Error> readChineseNumber(std::u32string_view s) {
    const std::size_t point = s.find(U'点');
    // Without 点 the position is npos, and substr then yields the whole text.
    const std::u32string_view integerPart = s.substr(0, point);
    if (point != std::u32string_view::npos && s.find(U'点', point + 1) != std::u32string_view::npos) {
        return std::unexpected(Error::invalidNumber);
    }
    if (integerPart.empty()) return std::unexpected(Error::invalidNumber);
    // This has to come before the reading: readChineseInteger would take 一万二 as 10002 without
    // complaint.
    if (isAbbreviatedChineseNumber(integerPart)) return std::unexpected(Error::ambiguousChineseNumber);
    const auto integer = readChineseInteger(integerPart);
    if (!integer) return std::unexpected(integer.error());
    Decimal value = Decimal::fromInt64(*integer);
    if (point == std::u32string_view::npos) return value;

    const std::u32string_view fraction = s.substr(point + 1);
    if (fraction.empty()) return std::unexpected(Error::invalidNumber);
    Decimal scale = Decimal::fromInt64(1);
    const Decimal ten = Decimal::fromInt64(10);
    // Only digits may follow 点; a unit there, as in 三点五万, makes the number invalid.
    for (const char32_t c : fraction) {
        const int digit = cn::digitValue(c);
        if (digit < 0) return std::unexpected(Error::invalidNumber);
        const auto nextScale = Decimal::divide(scale, ten);
        if (!nextScale) return std::unexpected(Error::tooLarge);
        scale = nextScale->value;
        const auto term = Decimal::multiply(Decimal::fromInt64(digit), scale);
        // A failed product is passed on in place of the sum, so the one check below covers both
        // steps.
        const auto sum = term ? Decimal::add(value, term->value) : term;
        if (!sum) return std::unexpected(Error::tooLarge);
        value = sum->value;
    }
    return value;
}

}  // namespace

NaturalLanguageCalculator::Result<Decimal> NaturalLanguageCalculator::parseNumber(std::string_view s) {
    return parseNumber(text::toUtf32(s));
}

// Takes at most one sign, then picks the reader by the characters left. The sign is applied at the
// end, so both readers see unsigned text only.
NaturalLanguageCalculator::Result<Decimal> NaturalLanguageCalculator::parseNumber(std::u32string_view s) {
    s = text::trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == U'负' || s.front() == U'-')) {
        negative = true;
        s.remove_prefix(1);  // no trimming after the sign: "负 三" is not a number
    }
    // Checked after the sign is removed, so that a lone "-" or 负 fails here as well as an empty
    // text.
    if (s.empty()) return std::unexpected(Error::invalidNumber);
    const auto value = isAsciiNumberText(s) ? readAsciiNumber(s) : readChineseNumber(s);
    if (!value) return value;
    return negative ? value->negated() : *value;
}

// Walks the characters once, collecting amounts below 万, in 万 and in 亿 separately and adding them
// at the end. 三亿五千万零二十 gives total 300000000, section 50000000 and current 20, so 350000020. An 亿
// directly followed by 万 fails with ambiguousChineseNumber.
std::expected<std::int64_t, CalculatorError> readChineseInteger(std::u32string_view s) {
    bool hasUnit = false;
    for (const char32_t c : s) hasUnit = hasUnit || cn::isUnit(c);
    // A run without units needs its own reader: in the loop below each digit would replace the one
    // before, and 二零二四 would come out as 4.
    if (!hasUnit) return readDigitString(s);

    std::int64_t total = 0;    // the part in 亿
    std::int64_t section = 0;  // the part in 万 below the current 亿
    std::int64_t current = 0;  // the part below 万
    std::int64_t pending = 0;  // the last digit, not yet given a unit
    // What the last large unit added, while that unit is the last character:
    // a repeated large unit multiplies it ("一亿亿" is 10^16, "一万万" 10^8)
    // instead of adding one more unit.
    std::int64_t lastLarge = 0;
    // Zero means that the previous character was not a large unit.
    std::int64_t lastLargeUnit = 0;
    const auto fail = [] { return std::unexpected(Error::tooLarge); };
    for (const char32_t c : s) {
        const int digit = cn::digitValue(c);
        const std::int64_t unit = cn::unitValue(c);
        const bool isLarge = unit == 10000 || unit == 100000000;
        if (isLarge && lastLargeUnit != 0 && unit != lastLargeUnit) {
            // 万亿 closes the 万 section under the 亿 as usual; 亿万 has no
            // reading as a product.
            if (unit < lastLargeUnit) return std::unexpected(Error::ambiguousChineseNumber);
        } else if (isLarge && lastLargeUnit != 0) {
            // Takes back what the previous unit added and puts the product in its place. For 一万万
            // section is 10000, scaled is 100000000, and section becomes 10000 - 10000 +
            // 100000000.
            std::int64_t& part = unit == 10000 ? section : total;
            std::int64_t scaled = 0;
            if (!checkedMultiply(lastLarge, unit, scaled) || !checkedAdd(part - lastLarge, scaled, part)) return fail();
            lastLarge = scaled;
            continue;
        }
        // Any other character ends the chance of a repeat, so 一万二万 adds up to 30000 instead of
        // multiplying.
        if (!isLarge) lastLargeUnit = 0;
        if (digit >= 0) {
            pending = digit;  // 二三十 reads 30: a later digit replaces an earlier one
        } else if (unit >= 10 && unit <= 1000) {
            // A unit with no digit before it counts once: 十五 is 10 + 5.
            if (!checkedAdd(current, pending == 0 ? unit : pending * unit, current)) return fail();
            pending = 0;
        } else if (unit == 10000) {
            std::int64_t x = 0;
            std::int64_t scaled = 0;
            // 万 scales only what was gathered since the last large unit; with nothing gathered it
            // counts as one 万.
            if (!checkedAdd(current, pending, x) || !checkedMultiply(x == 0 ? 1 : x, unit, scaled) ||
                !checkedAdd(section, scaled, section)) {
                return fail();
            }
            current = 0;
            pending = 0;
            lastLarge = scaled;
            lastLargeUnit = unit;
        } else if (unit == 100000000) {
            std::int64_t y = 0;
            std::int64_t scaled = 0;
            // 亿 also takes in the 万 section: 一万二千亿 has section 10000 and current 2000, so 12000 ×
            // 100000000 is added to total. That is why section is cleared below along with the
            // smaller parts.
            if (!checkedAdd(section, current, y) || !checkedAdd(y, pending, y) ||
                !checkedMultiply(y == 0 ? 1 : y, unit, scaled) || !checkedAdd(total, scaled, total)) {
                return fail();
            }
            section = 0;
            current = 0;
            pending = 0;
            lastLarge = scaled;
            lastLargeUnit = unit;
        } else {
            return std::unexpected(Error::invalidNumber);
        }
    }
    std::int64_t value = 0;
    // A last digit without a unit is added as it stands, so 三百五 gives 305 here. Callers that want
    // such texts refused must ask isAbbreviatedChineseNumber first.
    if (!checkedAdd(total, section, value) || !checkedAdd(value, current, value) || !checkedAdd(value, pending, value)) {
        return fail();
    }
    return value;
}

// Looks at the last two characters only. 一百零五 is not abbreviated because 零 stands before the last
// digit, and 二十五 is exempt because after 十 the digit can only mean ones.
bool isAbbreviatedChineseNumber(std::u32string_view s) {
    if (s.size() < 2) return false;
    const char32_t last = s[s.size() - 1];
    const char32_t before = s[s.size() - 2];
    return cn::isDigit(last) && cn::isUnit(before) && before != U'十';
}

}  // namespace tavrin
