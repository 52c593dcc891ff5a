#pragma once
// Dates of history entries.
//
// Files store a date as seconds (with fraction) since 2001-01-01 00:00:00
// UTC. Entries carry microsecond precision: a date made here is cut to whole
// microseconds, and a microsecond count survives the trip through a JSON
// double exactly, so an entry read back equals the entry written.
//
// The retention window is 30 calendar days in the local time zone: the
// cut-off keeps the time of day across a daylight-saving change.
// Pure functions; any thread (they read the process's time zone).

#include <chrono>
#include <optional>

namespace tavrin {

using HistoryTimePoint = std::chrono::system_clock::time_point;

inline constexpr int kHistoryRetentionDays = 30;

// `date` cut to whole microseconds (towards the past).
HistoryTimePoint historyDate(HistoryTimePoint date);

double secondsSinceReferenceDate(HistoryTimePoint date);
// Nothing for a value that is not finite or lies beyond about ±3000 years.
std::optional<HistoryTimePoint> dateFromSecondsSinceReferenceDate(double seconds);

// `now` moved back 30 calendar days in the local time zone; `now` itself
// when the calendar cannot compute that date.
HistoryTimePoint historyRetentionCutoff(HistoryTimePoint now);

}  // namespace tavrin
