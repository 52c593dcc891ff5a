/*
 * Reads a PropertyValue as an integer or a double only when the number survives unchanged.
 * fromPropertyValue() builds its numeric conversions on these functions and itself narrows the
 * result to the requested type.
 */
#include "core/observation/PropertyValue.h"

#include <cmath>
#include <limits>

namespace tavrin::detail {

std::optional<std::int64_t> exactInteger(const PropertyValue& value) {
    if (auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
    auto* real = std::get_if<double>(&value);
    // Refuses NaN, infinities and fractions: 2.0 becomes 2, while 2.5 gives nullopt.
    if (!real || !std::isfinite(*real) || std::trunc(*real) != *real) return std::nullopt;
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Must come before the cast, which is undefined for a double out of range; -2^63 itself fits,
    // so the lower test is strict.
    if (*real >= limit || *real < -limit) return std::nullopt;
    return static_cast<std::int64_t>(*real);
}

std::optional<double> exactDouble(const PropertyValue& value) {
    if (auto* real = std::get_if<double>(&value)) return *real;
    auto* integer = std::get_if<std::int64_t>(&value);
    if (!integer) return std::nullopt;
    // With 53 mantissa bits the limit is 9007199254740992; beyond it neighbouring integers can
    // share one double.
    constexpr std::int64_t exactLimit = std::int64_t{1} << std::numeric_limits<double>::digits;
    if (*integer > exactLimit || *integer < -exactLimit) return std::nullopt;
    return static_cast<double>(*integer);
}

}  // namespace tavrin::detail
