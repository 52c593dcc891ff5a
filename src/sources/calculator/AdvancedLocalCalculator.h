#pragma once
// AdvancedLocalCalculator: the prefixed commands of the palette that answer
// without the network.
//
//   "换算：" convertUnits     10 千米 = 英里     → 10 千米 → 英里 ≈ 6.213712 英里
//   "时区：" convertTimeZone  上海 和 纽约       → both clocks and their difference
//   "日期：" dateArithmetic   2026-09-29 + 30 天 → 2026-10-29; "… 和 … 相差" → days
//
// Callers pass the text after the prefix (widths already folded). The prefix
// commits the query: every operation answers with a presentation or a
// message, never "not a calculation". The clock and the current time zone are
// passed in, so results depend on nothing else. Pure functions; their only
// state is a per-thread cache of date formatters; callable from any thread;
// they never block. Texts longer than
// `maximumTextLength` characters are refused with the command's format message
// before any parsing, so an absurd paste costs one linear pass.

#include "sources/calculator/CalculationOutcome.h"
#include "sources/calculator/Decimal.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

struct AdvancedLocalCalculator {
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr std::size_t maximumTextLength = 256;

    // ---- units ---------------------------------------------------------
    struct Unit {
        enum class Rule {
            identity,    // the base unit itself
            multiply,    // toBase: × factor, fromBase: ÷ factor
            divide,      // toBase: ÷ factor, fromBase: × factor
            fahrenheit,  // toBase: (v − 32) × 5 ÷ 9, fromBase: v × 9 ÷ 5 + 32
            kelvin,      // toBase: v − 273.15, fromBase: v + 273.15
        };
        std::string_view category;  // "length", "mass", "temperature" or "data"
        std::string_view display;   // as shown in the calculation line
        Rule rule = Rule::identity;
        std::string_view factor;    // exact decimal text, for multiply and divide

        // Into and out of the category's base unit (metre, kilogram, °C, byte).
        std::expected<Decimal, DecimalError> toBase(const Decimal& value) const;
        std::expected<Decimal, DecimalError> fromBase(const Decimal& value) const;
    };

    static CalculationOutcome convertUnits(std::string_view text);
    // A number ("-40", "1.5"; a digit before any point) and a known unit.
    static std::optional<std::pair<Decimal, Unit>> parseQuantity(std::string_view left);
    // Trimmed, lower-cased, then exactly one of the unit's accepted names.
    static std::optional<Unit> unit(std::string_view name);

    // ---- time zones ----------------------------------------------------
    static constexpr std::pair<std::string_view, std::string_view> cityTimeZones[] = {
        {"上海", "Asia/Shanghai"},      {"北京", "Asia/Shanghai"},         {"东京", "Asia/Tokyo"},
        {"纽约", "America/New_York"},   {"伦敦", "Europe/London"},         {"洛杉矶", "America/Los_Angeles"},
        {"旧金山", "America/Los_Angeles"},
    };

    static CalculationOutcome convertTimeZone(std::string_view text, TimePoint now);
    // Splits at 和 与 到 → >, dropping empty pieces; pieces keep their blanks.
    static std::vector<std::string> splitTimeZoneNames(std::string_view text);
    // A city of the table or an IANA identifier; the zone's identifier.
    static std::optional<std::string> resolveTimeZone(std::string_view name);
    // "UTC+08:00", "UTC−05:00" (U+2212 for negative offsets).
    static std::string utcOffsetText(std::int64_t seconds);
    // "+13 小时", "−13 小时", "+0 小时 15 分钟".
    static std::string offsetDifferenceText(std::int64_t seconds);

    // ---- dates ---------------------------------------------------------
    // `timeZoneID` is the zone dates are read, computed and shown in (the
    // application passes the process's zone); an unknown identifier acts as UTC.
    static CalculationOutcome dateArithmetic(std::string_view text, TimePoint now, std::string_view timeZoneID);
    // "今天", "yyyy-MM-dd", "yyyy/MM/dd" or "yyyy年M月d日", strictly; midnight
    // of that day in the zone.
    static std::optional<TimePoint> parseDate(std::string_view text, TimePoint now, std::string_view timeZoneID);
};

}  // namespace tavrin
