// "日期：" — a date shifted by days, weeks or months, or the number of days
// between two dates, in the gregorian calendar of the zone passed in.
//
// Counts are checked before they reach the calendar: a count that does not fit
// in 64 bits is a format error, and a result outside the calendar's range
// (ICU's roughly ±5.8 million years) or before year 1 is "无法完成日期计算。"
// rather than a pinned or wrapped date.
#include "sources/calculator/AdvancedLocalCalculator.h"
#include "sources/calculator/CalculatorText.h"
#include "sources/calculator/CalendarSupport_p.h"
#include "sources/calculator/IcuRegex.h"

#include <unicode/gregocal.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tavrin {
namespace {

namespace text = calculator_text;

constexpr std::u32string_view kDateSeparators = U"和至到";
constexpr std::string_view kShiftFormatText = "请写成“日期：2026-09-29 + 30 天”或“日期：2026-01-01 和 2026-01-31 相差”。";
constexpr std::string_view kCannotComputeText = "无法完成日期计算。";
constexpr std::string_view kTwoDatesText = "请提供两个明确日期，例如“日期：2026-01-01 和 2026-01-31 相差”。";
constexpr std::array<std::u16string_view, 3> kDateForms = {u"yyyy-MM-dd", u"yyyy/MM/dd", u"yyyy年M月d日"};
constexpr std::u16string_view kResultPattern = u"yyyy-MM-dd";
// ICU calendars hold no field arithmetic beyond 32 bits; larger counts are out
// of its range in every unit anyway.
constexpr std::int64_t kLargestCount = 2'000'000'000;

// Dates stay in ICU milliseconds: the calendar's range is far wider than a
// nanosecond time point's.
std::optional<UDate> parseDateMillis(std::string_view input, AdvancedLocalCalculator::TimePoint now,
                                     std::string_view timeZoneID);

CalculationOutcome message(std::string_view s) { return CalculationOutcome::message(std::string(s)); }

// The groups of the first match, leaving out groups that took no part.
std::optional<std::vector<std::string>> captureGroups(std::u32string_view s, const IcuRegex& pattern) {
    const auto groups = pattern.firstMatch(s);
    if (!groups) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& g : *groups) {
        if (g) out.push_back(text::toUtf8(*g));
    }
    return out;
}

std::optional<UDate> shifted(UDate start, std::int64_t count, UCalendarDateFields field, const icu::TimeZone& zone) {
    if (count > kLargestCount || count < -kLargestCount) return std::nullopt;
    auto calendar = detail::gregorianCalendar(zone);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(start, status);
    const std::int64_t startYear = calendar->get(UCAL_EXTENDED_YEAR, status);
    calendar->add(field, static_cast<std::int32_t>(count), status);
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status) || calendar->get(UCAL_ERA, status) != icu::GregorianCalendar::AD || U_FAILURE(status)) {
        return std::nullopt;
    }
    // Far beyond its range the calendar wraps silently instead of failing:
    // the result must lie where the count says (a year of slack for months,
    // two days for zone changes otherwise).
    if (field == UCAL_MONTH) {
        const std::int64_t year = calendar->get(UCAL_EXTENDED_YEAR, status);
        const std::int64_t expected = startYear + count / 12;
        if (U_FAILURE(status) || year < expected - 1 || year > expected + 1) return std::nullopt;
    } else {
        const double days = static_cast<double>(count) * (field == UCAL_WEEK_OF_YEAR ? 7.0 : 1.0);
        const double expected = start + days * 86'400'000.0;
        if (std::abs(result - expected) > 2 * 86'400'000.0) return std::nullopt;
    }
    return result;
}

CalculationOutcome shiftedDate(std::u32string_view s, AdvancedLocalCalculator::TimePoint now, std::string_view zoneID) {
    static const IcuRegex form("^(.+?)\\s*([+-])\\s*(\\d+)\\s*(天|日|周|星期|月)$");
    const auto groups = captureGroups(s, form);
    if (!groups || groups->size() != 4) return message(kShiftFormatText);
    const auto& [dateText, sign, countText, unit] = std::tie((*groups)[0], (*groups)[1], (*groups)[2], (*groups)[3]);
    const auto date = parseDateMillis(dateText, now, zoneID);
    if (!date) return message(kShiftFormatText);
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
    if (error != std::errc{} || end != countText.data() + countText.size()) return message(kShiftFormatText);
    if (sign == "-") count = -count;

    const UCalendarDateFields field = unit == "月"                   ? UCAL_MONTH
                                      : (unit == "周" || unit == "星期") ? UCAL_WEEK_OF_YEAR
                                                                       : UCAL_DATE;
    const auto zone = detail::timeZoneOrUtc(zoneID);
    const auto result = shifted(*date, count, field, *zone);
    if (!result) return message(kCannotComputeText);
    return CalculationOutcome::presentation({
        dateText + " " + sign + " " + countText + " " + unit,
        detail::formatInstant(*result, kResultPattern, *zone),
        "=",
        CalculationPresentationOrigin::local,
        CalculationKind::date,
    });
}

CalculationOutcome dayDifference(std::u32string_view before, AdvancedLocalCalculator::TimePoint now,
                                 std::string_view zoneID) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= before.size(); ++i) {
        if (i < before.size() && kDateSeparators.find(before[i]) == std::u32string_view::npos) continue;
        if (i > begin) pieces.push_back(text::toUtf8(before.substr(begin, i - begin)));
        begin = i + 1;
    }
    if (pieces.size() != 2) return message(kTwoDatesText);
    const auto first = parseDateMillis(pieces[0], now, zoneID);
    const auto second = parseDateMillis(pieces[1], now, zoneID);
    if (!first || !second) return message(kTwoDatesText);
    const auto zone = detail::timeZoneOrUtc(zoneID);
    auto calendar = detail::gregorianCalendar(*zone);
    if (!calendar) return message(kCannotComputeText);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(*first, status);
    const std::int32_t days = calendar->fieldDifference(*second, UCAL_DATE, status);
    if (U_FAILURE(status)) return message(kCannotComputeText);
    return CalculationOutcome::presentation({
        "两个日期相差",
        std::to_string(std::llabs(days)) + " 天",
        "=",
        CalculationPresentationOrigin::local,
        CalculationKind::date,
    });
}

}  // namespace

CalculationOutcome AdvancedLocalCalculator::dateArithmetic(std::string_view input, TimePoint now,
                                                           std::string_view timeZoneID) {
    const std::u32string wide = text::toUtf32(input);
    const std::u32string_view s = text::trimmed(wide, U":：");
    if (s.size() > maximumTextLength) return message(kShiftFormatText);
    const std::size_t differenceAt = s.find(U"相差");
    if (differenceAt != std::u32string_view::npos) return dayDifference(s.substr(0, differenceAt), now, timeZoneID);
    return shiftedDate(s, now, timeZoneID);
}

std::optional<AdvancedLocalCalculator::TimePoint> AdvancedLocalCalculator::parseDate(std::string_view input,
                                                                                     TimePoint now,
                                                                                     std::string_view timeZoneID) {
    const auto date = parseDateMillis(input, now, timeZoneID);
    if (!date || !detail::isRepresentable(*date)) return std::nullopt;
    return detail::fromUDate(*date);
}

namespace {

std::optional<UDate> parseDateMillis(std::string_view input, AdvancedLocalCalculator::TimePoint now,
                                     std::string_view timeZoneID) {
    const std::u32string wide = text::toUtf32(input);
    const std::u32string_view s = text::trimmed(wide);
    const auto zone = detail::timeZoneOrUtc(timeZoneID);
    auto calendar = detail::gregorianCalendar(*zone);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (s == U"今天") {
        calendar->setTime(detail::toUDate(now), status);
        for (const auto field : {UCAL_HOUR_OF_DAY, UCAL_MINUTE, UCAL_SECOND, UCAL_MILLISECOND}) calendar->set(field, 0);
        calendar->setLenient(true);  // a day whose midnight is skipped starts at the first valid time
        const UDate start = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return start;
    }
    const icu::UnicodeString target = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(s.data()),
                                                                    static_cast<std::int32_t>(s.size()));
    for (const std::u16string_view pattern : kDateForms) {
        icu::SimpleDateFormat* format = detail::sharedFormat(pattern, *zone);
        if (!format) continue;
        icu::ParsePosition position(0);
        const UDate date = format->parse(target, position);
        if (position.getErrorIndex() < 0 && position.getIndex() == target.length()) return date;
    }
    return std::nullopt;
}

}  // namespace

}  // namespace tavrin
