/*
 * Converts entry dates to and from the stored number of seconds and works out the retention
 * cut-off. Both conversions go through whole microseconds, so that a date read back can equal the
 * one written.
 */
#include "sources/history/HistoryDates.h"

#include <cmath>
#include <ctime>

namespace tavrin {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr seconds kReferenceDate{978307200};
// About 3000 years either side; far outside any real entry.
constexpr double kLargestSeconds = 1e11;

}  // namespace

HistoryTimePoint historyDate(HistoryTimePoint date) {
    return std::chrono::floor<microseconds>(date);
}

double secondsSinceReferenceDate(HistoryTimePoint date) {
    const auto sinceReference = std::chrono::floor<microseconds>(date.time_since_epoch()) - kReferenceDate;
    return static_cast<double>(sinceReference.count()) / 1e6;
}

std::optional<HistoryTimePoint> dateFromSecondsSinceReferenceDate(double value) {
    if (!std::isfinite(value) || std::fabs(value) > kLargestSeconds) return std::nullopt;
    // Rounds because the product can land just beside the whole number; cutting it would then lose
    // a microsecond.
    const microseconds sinceReference{std::llround(value * 1e6)};
    return HistoryTimePoint(std::chrono::duration_cast<HistoryTimePoint::duration>(kReferenceDate + sinceReference));
}

HistoryTimePoint historyRetentionCutoff(HistoryTimePoint now) {
    const auto whole = std::chrono::floor<seconds>(now);
    const auto fraction = now - whole;
    const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(whole);
    std::tm local{};
    if (!localtime_r(&nowSeconds, &local)) return now;
    // The day may become zero or negative, and mktime brings it back into range: 10 March gives
    // day -20, which is 8 February in a common year.
    local.tm_mday -= kHistoryRetentionDays;
    local.tm_isdst = -1;  // let the calendar decide for the earlier date
    const std::time_t cutoff = std::mktime(&local);
    if (cutoff == static_cast<std::time_t>(-1)) return now;
    // time_t holds whole seconds here, so the fraction split off above is added again.
    return std::chrono::system_clock::from_time_t(cutoff) + fraction;
}

}  // namespace tavrin
