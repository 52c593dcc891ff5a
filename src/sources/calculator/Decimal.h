#pragma once
// Decimal: the exact decimal number every calculator computes with.
//
// A value is sign × mantissa × 10^exponent with a mantissa of at most 38
// decimal digits and an exponent that keeps the value within
// 10^-128 … (10^38 − 1) × 10^127. Every operation is exact when its result
// fits in 38 significant digits; otherwise it rounds halves away from zero and
// reports `lostPrecision`, which the calculators turn into "≈". A result beyond
// the largest value is `overflow`, a non-zero result that would round to zero
// below the smallest is `underflow`, and a zero divisor is `divideByZero`.
// There is no NaN and no infinity.
//
// Values are kept canonical (no trailing zeros in the mantissa, zero is +0), so
// equality is field equality and -0 never shows up. Pure value type; every
// operation is callable from any thread and allocates nothing except
// `toString`.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

enum class DecimalError {
    overflow,
    underflow,
    divideByZero,
};

struct DecimalResult;

class Decimal {
public:
    static constexpr int maxDigits = 38;
    static constexpr int minExponent = -128;
    static constexpr int maxExponent = 127;

    constexpr Decimal() = default;  // zero
    static Decimal fromInt64(std::int64_t value);

    // Reads a plain decimal number, as typed with ASCII digits. The WHOLE text
    // must be the number: an optional "+" or "-", digits, and at most one "."
    // anywhere among them, with at least one digit ("3.", ".5" and "-2.5" are
    // numbers; "3abc", "1.2.3", ".", "1e5" and " 3" are not). Digits beyond the
    // 38th significant one are rounded away. A value outside the range is
    // nothing. Linear in the length of the text.
    static std::optional<Decimal> parse(std::string_view text);
    // The same, saying whether digits were rounded away (`lostPrecision`).
    static std::optional<DecimalResult> parseReportingRounding(std::string_view text);

    static std::expected<DecimalResult, DecimalError> add(const Decimal& a, const Decimal& b);
    static std::expected<DecimalResult, DecimalError> subtract(const Decimal& a, const Decimal& b);
    static std::expected<DecimalResult, DecimalError> multiply(const Decimal& a, const Decimal& b);
    static std::expected<DecimalResult, DecimalError> divide(const Decimal& a, const Decimal& b);

    Decimal negated() const;
    // Rounded to `scale` digits after the point, halves away from zero.
    Decimal rounded(int scale) const;

    bool isZero() const { return mantissa_ == 0; }
    bool isNegative() const { return negative_; }
    int exponent() const { return exponent_; }
    int significantDigits() const;

    // Plain rendering: "-" for negatives, "." as the point, no grouping, no
    // exponent and no trailing zeros after the point ("0.5", "1000000", "0").
    std::string toString() const;

    friend bool operator==(const Decimal&, const Decimal&) = default;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    friend struct DecimalBuilder;
    unsigned __int128 mantissa_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
};

struct DecimalResult {
    Decimal value;
    bool lostPrecision = false;
    friend bool operator==(const DecimalResult&, const DecimalResult&) = default;
};

}  // namespace tavrin
