// Exact decimal arithmetic on a 128-bit mantissa.
//
// Each operation first computes its exact result as a 256-bit integer times a
// power of ten (a product of two 38-digit mantissas has at most 76 digits; a
// quotient is computed to 39 digits plus a remainder), then `finish` rounds it
// to 38 digits with the remainder as a sticky digit, strips trailing zeros and
// checks the exponent range. Addition aligns the operands exactly when their
// exponents lie within 38 of each other after the larger one has been widened
// to 38 digits; beyond that the smaller operand lies wholly below the result's
// last digit and is first rounded to one position below it. Cost: a handful of
// 128-bit operations, at most 256 shift steps for a division.
#include "sources/calculator/Decimal.h"

#include "sources/calculator/WideUnsigned_p.h"

#include <algorithm>

namespace tavrin {

using detail::kPowersOfTen;
using detail::u128;
using detail::WideUnsigned;

namespace {

constexpr int kMaxOrder = Decimal::maxExponent + Decimal::maxDigits;  // exponent + digits

int digitsOf(u128 value) { return detail::decimalDigits(WideUnsigned::from(value)); }

u128 pow10u(int k) { return kPowersOfTen[k].low128(); }

// Drops the `drop` lowest decimal digits of `value`, rounding halves away from
// zero; `lost` is set when a dropped digit was not zero.
WideUnsigned dropDigits(WideUnsigned value, int drop, bool& lost) {
    if (drop <= 0) return value;
    int remaining = drop - 1;
    while (remaining > 0) {
        const int step = std::min(remaining, 19);
        if (detail::divideSmall(value, kPowersOfTen[step].limb[0]) != 0) lost = true;
        remaining -= step;
    }
    const std::uint64_t last = detail::divideSmall(value, 10);
    if (last != 0) lost = true;
    if (last >= 5) value = detail::add(value, WideUnsigned::from(1));
    return value;
}

}  // namespace

// Builds canonical values; the only code that writes Decimal's fields.
struct DecimalBuilder {
    static std::expected<DecimalResult, DecimalError> finish(WideUnsigned m, int exponent, bool negative,
                                                             bool lost) {
        if (m.isZero()) return DecimalResult{Decimal{}, lost};
        const int digits = detail::decimalDigits(m);
        if (digits > Decimal::maxDigits) {
            const int drop = digits - Decimal::maxDigits;
            m = dropDigits(m, drop, lost);
            exponent += drop;
            if (m == kPowersOfTen[Decimal::maxDigits]) {
                m = kPowersOfTen[Decimal::maxDigits - 1];
                exponent += 1;
            }
        }
        u128 mantissa = m.low128();
        stripZeros(mantissa, exponent);
        if (exponent < Decimal::minExponent) {
            const int drop = Decimal::minExponent - exponent;
            WideUnsigned rest = drop > digitsOf(mantissa) ? WideUnsigned{} : dropDigits(WideUnsigned::from(mantissa), drop, lost);
            if (rest.isZero()) return std::unexpected(DecimalError::underflow);
            lost = true;
            mantissa = rest.low128();
            exponent = Decimal::minExponent;
            stripZeros(mantissa, exponent);
        }
        if (exponent + digitsOf(mantissa) > kMaxOrder) return std::unexpected(DecimalError::overflow);
        return DecimalResult{make(mantissa, exponent, negative), lost};
    }

    static Decimal make(u128 mantissa, int exponent, bool negative) {
        Decimal d;
        if (mantissa == 0) return d;
        d.mantissa_ = mantissa;
        d.exponent_ = exponent;
        d.negative_ = negative;
        return d;
    }

    static void stripZeros(u128& mantissa, int& exponent) {
        if (mantissa == 0) return;
        while (mantissa % 10 == 0) {
            mantissa /= 10;
            ++exponent;
        }
    }

    static u128 mantissa(const Decimal& d) { return d.mantissa_; }
};

Decimal Decimal::fromInt64(std::int64_t value) {
    const bool negative = value < 0;
    const auto bits = static_cast<std::uint64_t>(value);
    u128 m = negative ? ~bits + 1 : bits;  // two's complement magnitude, INT64_MIN included
    int e = 0;
    DecimalBuilder::stripZeros(m, e);
    return DecimalBuilder::make(m, e, negative);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    auto parsed = parseReportingRounding(text);
    if (!parsed) return std::nullopt;
    return parsed->value;
}

std::optional<DecimalResult> Decimal::parseReportingRounding(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Keep up to 40 significant digits; the rest only count for the exponent
    // and as a sticky digit for rounding.
    constexpr int kKept = Decimal::maxDigits + 2;
    WideUnsigned m;
    int kept = 0;
    long long exponent = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    bool sticky = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (sawPoint) return std::nullopt;
            sawPoint = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        sawDigit = true;
        const int digit = c - '0';
        if (kept == 0 && digit == 0) {
            if (sawPoint) --exponent;  // a leading zero after the point
            continue;
        }
        if (kept < kKept) {
            m = detail::add(detail::multiply(m, WideUnsigned::from(10)), WideUnsigned::from(digit));
            ++kept;
            if (sawPoint) --exponent;
        } else {
            if (digit != 0) sticky = true;
            if (!sawPoint) ++exponent;
        }
        if (exponent < -1'000'000 || exponent > 1'000'000) return std::nullopt;
    }
    if (!sawDigit) return std::nullopt;
    if (m.isZero()) return DecimalResult{Decimal{}, false};
    auto result = DecimalBuilder::finish(m, static_cast<int>(exponent), negative, sticky);
    if (!result) return std::nullopt;
    return *result;
}

std::expected<DecimalResult, DecimalError> Decimal::add(const Decimal& a, const Decimal& b) {
    if (b.isZero()) return DecimalResult{a, false};
    if (a.isZero()) return DecimalResult{b, false};
    const Decimal& big = a.exponent_ >= b.exponent_ ? a : b;  // the larger exponent
    const Decimal& small = a.exponent_ >= b.exponent_ ? b : a;
    u128 bigM = big.mantissa_;
    int bigE = big.exponent_;
    const int widen = std::min(maxDigits - digitsOf(bigM), bigE - small.exponent_);
    bigM *= pow10u(widen);
    bigE -= widen;

    bool lost = false;
    WideUnsigned smallM = WideUnsigned::from(small.mantissa_);
    int smallE = small.exponent_;
    if (bigE - smallE > maxDigits) {
        const int drop = (bigE - maxDigits) - smallE;
        smallM = drop > digitsOf(small.mantissa_) ? WideUnsigned{} : dropDigits(smallM, drop, lost);
        lost = true;
        smallE = bigE - maxDigits;
    }
    const WideUnsigned aligned = detail::multiply(WideUnsigned::from(bigM), kPowersOfTen[bigE - smallE]);
    if (big.negative_ == small.negative_) {
        return DecimalBuilder::finish(detail::add(aligned, smallM), smallE, big.negative_, lost);
    }
    const int order = compare(aligned, smallM);
    if (order == 0) return DecimalResult{Decimal{}, lost};
    if (order > 0) return DecimalBuilder::finish(detail::subtract(aligned, smallM), smallE, big.negative_, lost);
    return DecimalBuilder::finish(detail::subtract(smallM, aligned), smallE, small.negative_, lost);
}

std::expected<DecimalResult, DecimalError> Decimal::subtract(const Decimal& a, const Decimal& b) {
    return add(a, b.negated());
}

std::expected<DecimalResult, DecimalError> Decimal::multiply(const Decimal& a, const Decimal& b) {
    if (a.isZero() || b.isZero()) return DecimalResult{Decimal{}, false};
    const WideUnsigned product = detail::multiply(WideUnsigned::from(a.mantissa_), WideUnsigned::from(b.mantissa_));
    return DecimalBuilder::finish(product, a.exponent_ + b.exponent_, a.negative_ != b.negative_, false);
}

std::expected<DecimalResult, DecimalError> Decimal::divide(const Decimal& a, const Decimal& b) {
    if (b.isZero()) return std::unexpected(DecimalError::divideByZero);
    if (a.isZero()) return DecimalResult{Decimal{}, false};
    // Scale the dividend so that the quotient has at least 39 digits: the
    // 39th decides the rounding and the remainder is the sticky digit.
    const int k = maxDigits + 1 + digitsOf(b.mantissa_) - digitsOf(a.mantissa_);
    const WideUnsigned dividend = detail::multiply(WideUnsigned::from(a.mantissa_), kPowersOfTen[k]);
    u128 remainder = 0;
    const WideUnsigned quotient = detail::divide(dividend, b.mantissa_, remainder);
    return DecimalBuilder::finish(quotient, a.exponent_ - b.exponent_ - k, a.negative_ != b.negative_,
                                  remainder != 0);
}

Decimal Decimal::negated() const {
    Decimal d = *this;
    if (!d.isZero()) d.negative_ = !d.negative_;
    return d;
}

Decimal Decimal::rounded(int scale) const {
    if (isZero() || exponent_ >= -scale) return *this;
    const int drop = -scale - exponent_;
    if (drop > significantDigits()) return Decimal{};  // below a tenth of the last kept digit
    bool lost = false;
    u128 m = dropDigits(WideUnsigned::from(mantissa_), drop, lost).low128();
    int e = -scale;
    DecimalBuilder::stripZeros(m, e);
    return DecimalBuilder::make(m, e, negative_);
}

int Decimal::significantDigits() const { return digitsOf(mantissa_); }

std::string Decimal::toString() const {
    if (isZero()) return "0";
    std::string digits;
    for (u128 m = mantissa_; m != 0; m /= 10) digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    std::reverse(digits.begin(), digits.end());
    std::string out = negative_ ? "-" : "";
    if (exponent_ >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent_), '0');
        return out;
    }
    const int point = static_cast<int>(digits.size()) + exponent_;
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

namespace {

// Compares the magnitudes of two canonical non-zero values.
std::strong_ordering compareMagnitude(u128 am, int ae, u128 bm, int be) {
    const int aOrder = ae + digitsOf(am);
    const int bOrder = be + digitsOf(bm);
    if (aOrder != bOrder) return aOrder <=> bOrder;
    // Same order of magnitude: the one with the larger exponent has fewer
    // digits, so widening it keeps it below 10^38.
    if (ae > be) am *= pow10u(ae - be);
    else bm *= pow10u(be - ae);
    return am <=> bm;
}

}  // namespace

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const int aSign = a.isZero() ? 0 : (a.isNegative() ? -1 : 1);
    const int bSign = b.isZero() ? 0 : (b.isNegative() ? -1 : 1);
    if (aSign != bSign || aSign == 0) return aSign <=> bSign;
    const auto magnitude = compareMagnitude(DecimalBuilder::mantissa(a), a.exponent(), DecimalBuilder::mantissa(b),
                                            b.exponent());
    return aSign > 0 ? magnitude : 0 <=> magnitude;
}

}  // namespace tavrin
