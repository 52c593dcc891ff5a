/*
 * Wraps ICU's time zones, calendars and formatters for code that works with identifiers, patterns
 * and system clock time points. Instants travel as UDate, a double holding milliseconds since the
 * epoch, and are converted to and from time points here. Formatting goes through a per-thread
 * cache of formatters, each built with the same strict calendar that callers can also request
 * directly.
 */
#include "sources/calculator/CalendarSupport_p.h"

#include "core/time/SystemTimeZones.h"

#include <unicode/gregocal.h>

#include <map>

namespace tavrin::detail {
namespace {

const icu::Locale& chineseLocale() {
    static const icu::Locale locale("zh_CN");
    return locale;
}

}  // namespace

std::unique_ptr<icu::TimeZone> knownTimeZone(std::string_view identifier) { return systemTimeZone(identifier); }

std::unique_ptr<icu::TimeZone> timeZoneOrUtc(std::string_view identifier) {
    auto zone = knownTimeZone(identifier);
    // ICU owns the GMT zone it returns, so the caller gets a clone it may delete.
    if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
    return zone;
}

UDate toUDate(std::chrono::system_clock::time_point t) {
    // The cast drops fractions of a millisecond toward zero, so -1.5 ms becomes -1.
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

std::chrono::system_clock::time_point fromUDate(UDate d) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(static_cast<long long>(d))));
}

bool isRepresentable(UDate d) {
    using Milliseconds = std::chrono::duration<double, std::milli>;
    // Comparing as doubles avoids overflowing the clock's integer count. With nanosecond ticks in
    // 64 bits the limit is about 9.2e12 ms, or 292 years either side of the epoch.
    const double limit = std::chrono::duration_cast<Milliseconds>(std::chrono::system_clock::duration::max()).count();
    return d > -limit && d < limit;
}

std::unique_ptr<icu::Calendar> gregorianCalendar(const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, chineseLocale(), status);
    if (U_FAILURE(status)) return nullptr;
    calendar->setLenient(false);
    return calendar;
}

icu::SimpleDateFormat* sharedFormat(std::u16string_view pattern, const icu::TimeZone& zone) {
    // Building a formatter costs tens of microseconds; the calculators run on
    // every keystroke, so each thread keeps one per pattern.
    thread_local std::map<std::u16string, std::unique_ptr<icu::SimpleDateFormat>> formats;
    // A failed build leaves this entry null, so the next call with the pattern tries again.
    auto& format = formats[std::u16string(pattern)];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(pattern.data(), static_cast<std::int32_t>(pattern.size())), chineseLocale(), status);
        auto calendar = gregorianCalendar(zone);
        if (U_FAILURE(status) || !calendar) return nullptr;
        // The formatter takes ownership of the calendar, hence the release.
        made->adoptCalendar(calendar.release());
        made->setLenient(false);
        format = std::move(made);
    }
    // The zone is not part of the cache key, so it must be set on every call; otherwise a reused
    // formatter would keep the previous caller's zone.
    format->setTimeZone(zone);
    return format.get();
}

std::string formatInstant(UDate instant, std::u16string_view pattern, const icu::TimeZone& zone) {
    icu::SimpleDateFormat* format = sharedFormat(pattern, zone);
    if (!format) return {};
    icu::UnicodeString out;
    format->format(instant, out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::int64_t offsetSeconds(const icu::TimeZone& zone, UDate instant) {
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false argument marks the instant as UTC rather than local wall time.
    zone.getOffset(instant, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    // ICU reports milliseconds: 3600000 standard plus 3600000 daylight gives 7200.
    return (static_cast<std::int64_t>(raw) + dst) / 1000;
}

}  // namespace tavrin::detail
