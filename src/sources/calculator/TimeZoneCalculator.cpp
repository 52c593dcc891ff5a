// "时区：" — the current time in one zone, or in two zones with their
// difference. Offsets are those in force at the instant passed in, so
// daylight-saving time counts.
#include "sources/calculator/AdvancedLocalCalculator.h"
#include "sources/calculator/CalculatorText.h"
#include "sources/calculator/CalendarSupport_p.h"

#include <cstdio>

namespace tavrin {
namespace {

namespace text = calculator_text;

// Each character here is a separator by itself. "/" and "-" are not among them, so an identifier
// such as America/Port-au-Prince stays in one piece.
constexpr std::u32string_view kZoneSeparators = U"和与到→>";
constexpr std::string_view kUsageText = "请写城市名或 IANA 时区，例如“时区：上海 和 纽约”。";
constexpr std::string_view kSecondZoneText = "无法识别第二个时区。";
constexpr std::u16string_view kTimePattern = u"yyyy-MM-dd HH:mm";

// Uses the typographic minus sign, not the ASCII hyphen. Zero counts as positive, which gives
// UTC+00:00.
std::string_view signOf(std::int64_t seconds) { return seconds < 0 ? "−" : "+"; }

std::string timeIn(const icu::TimeZone& zone, UDate now) { return detail::formatInstant(now, kTimePattern, zone); }

}  // namespace

// Cuts at each separator and drops empty pieces, so doubled, leading or trailing separators do no
// harm. Spaces around a name stay in the piece; resolveTimeZone trims them for its lookup.
std::vector<std::string> AdvancedLocalCalculator::splitTimeZoneNames(std::string_view input) {
    const std::u32string s = text::toUtf32(input);
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    // Runs one step past the last character, so that the end of the text closes the last piece
    // like a separator.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && kZoneSeparators.find(s[i]) == std::u32string_view::npos) continue;
        if (i > begin) pieces.push_back(text::toUtf8(std::u32string_view(s).substr(begin, i - begin)));
        begin = i + 1;
    }
    return pieces;
}

// Maps a city name to its identifier; a name not in the table is tried as an identifier itself.
// Whatever is returned has passed knownTimeZone, and convertTimeZone relies on this when it
// dereferences the zone without a check.
std::optional<std::string> AdvancedLocalCalculator::resolveTimeZone(std::string_view name) {
    const std::u32string wide = text::toUtf32(name);
    std::string trimmed = text::toUtf8(text::trimmed(wide));
    for (const auto& [city, identifier] : cityTimeZones) {
        if (city == trimmed) {
            trimmed = identifier;
            break;
        }
    }
    if (!detail::knownTimeZone(trimmed)) return std::nullopt;
    return trimmed;
}

// Works on the magnitude so that the minutes never turn negative. 19800 seconds give 5 hours and
// 330 - 300 = 30 minutes, so UTC+05:30; -12600 gives UTC−03:30. Seconds beyond a whole minute are
// dropped.
std::string AdvancedLocalCalculator::utcOffsetText(std::int64_t seconds) {
    const std::int64_t magnitude = seconds < 0 ? -seconds : seconds;
    const std::int64_t hours = magnitude / 3600;
    const std::int64_t minutes = magnitude / 60 - hours * 60;
    char digits[48];
    std::snprintf(digits, sizeof digits, "%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes));
    return "UTC" + std::string(signOf(seconds)) + digits;
}

// Unlike utcOffsetText this pads nothing and leaves out zero minutes: -46800 becomes "−13 小时" and
// 20700 "+5 小时 45 分钟".
std::string AdvancedLocalCalculator::offsetDifferenceText(std::int64_t seconds) {
    const std::int64_t magnitude = seconds < 0 ? -seconds : seconds;
    const std::int64_t hours = magnitude / 3600;
    const std::int64_t minutes = magnitude / 60 - hours * 60;
    std::string out = std::string(signOf(seconds)) + std::to_string(hours) + " 小时";
    if (minutes != 0) out += " " + std::to_string(minutes) + " 分钟";
    return out;
}

// Splits the text, resolves each name and formats one or two zones. Input that cannot be used ends
// in a message, with a separate text when only the second zone is unknown.
CalculationOutcome AdvancedLocalCalculator::convertTimeZone(std::string_view input, TimePoint now) {
    const std::u32string wide = text::toUtf32(input);
    // s is a view into wide, so wide has to stay alive and unchanged while s is used.
    const std::u32string_view s = text::trimmed(wide, U":：");
    if (s.size() > maximumTextLength) return CalculationOutcome::message(std::string(kUsageText));
    const std::vector<std::string> pieces = splitTimeZoneNames(text::toUtf8(s));
    if (pieces.empty() || pieces.size() > 2) return CalculationOutcome::message(std::string(kUsageText));
    const auto first = resolveTimeZone(pieces[0]);
    if (!first) return CalculationOutcome::message(std::string(kUsageText));
    const auto firstZone = detail::knownTimeZone(*first);
    // Both zones are read at this one instant, so the two times shown and their difference always
    // agree.
    const UDate instant = detail::toUDate(now);
    const std::int64_t firstOffset = detail::offsetSeconds(*firstZone, instant);

    if (pieces.size() == 1) {
        return CalculationOutcome::presentation({
            pieces[0] + " 当前时间",
            timeIn(*firstZone, instant) + "（" + utcOffsetText(firstOffset) + "）",
            "=",
            CalculationPresentationOrigin::local,
            CalculationKind::timeZone,
        });
    }
    const auto second = resolveTimeZone(pieces[1]);
    if (!second) return CalculationOutcome::message(std::string(kSecondZoneText));
    const auto secondZone = detail::knownTimeZone(*second);
    // Second minus first, so a plus sign means that the second zone is ahead. With 28800 for the
    // first and -18000 for the second the difference is -46800, 13 hours behind.
    const std::int64_t difference = detail::offsetSeconds(*secondZone, instant) - firstOffset;
    return CalculationOutcome::presentation({
        pieces[0] + " ↔ " + pieces[1],
        pieces[0] + " " + timeIn(*firstZone, instant) + "，" + pieces[1] + " " + timeIn(*secondZone, instant) +
            "；时差 " + offsetDifferenceText(difference),
        "=",
        CalculationPresentationOrigin::local,
        CalculationKind::timeZone,
    });
}

}  // namespace tavrin
