#pragma once
// ICU time-zone, calendar and formatter helpers shared by the time-zone and
// date calculators. Private to the calculator library.

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace tavrin::detail {

// The zone with this identifier from the system's tz database, or nothing
// when it has no such zone.
std::unique_ptr<icu::TimeZone> knownTimeZone(std::string_view identifier);
// Like knownTimeZone, but an unknown identifier gives UTC.
std::unique_ptr<icu::TimeZone> timeZoneOrUtc(std::string_view identifier);

UDate toUDate(std::chrono::system_clock::time_point t);
// Only for instants within a time point's range (see isRepresentable).
std::chrono::system_clock::time_point fromUDate(UDate d);
bool isRepresentable(UDate d);

// A gregorian calendar in the zone with locale zh_CN; strict (an instant
// outside the calendar's range is an error, never pinned).
std::unique_ptr<icu::Calendar> gregorianCalendar(const icu::TimeZone& zone);

// A strict (non-lenient) zh_CN gregorian formatter for the pattern, made once
// per thread and set to the zone; valid until the next call on this thread.
icu::SimpleDateFormat* sharedFormat(std::u16string_view pattern, const icu::TimeZone& zone);

// Formats an instant with a zh_CN pattern in the zone, gregorian calendar.
std::string formatInstant(UDate instant, std::u16string_view pattern, const icu::TimeZone& zone);

// Total offset from UTC (standard plus daylight time) at the instant, seconds.
std::int64_t offsetSeconds(const icu::TimeZone& zone, UDate instant);

}  // namespace tavrin::detail
