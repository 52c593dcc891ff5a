#include "core/stores/UsageRecord.h"

#include <algorithm>

namespace tavrin {
namespace {

constexpr double kDay = 86400;
constexpr double kWeek = 7 * kDay;
constexpr double kMonth = 30 * kDay;

std::int64_t recencyPart(double ageSeconds) {
    // A negative age (a last use in the future, after a clock change) counts
    // as recent rather than as stale.
    if (!(ageSeconds >= 0) || ageSeconds < kDay) return 18;
    if (ageSeconds < kWeek) return 12;
    if (ageSeconds < kMonth) return 6;
    return 0;
}

}  // namespace

UsageRecord UsageRecord::merging(const UsageRecord& a, const UsageRecord& b) {
    return UsageRecord{std::min(a.selectionCount + b.selectionCount, maxSelectionCount),
                       std::max(a.lastUsedAt, b.lastUsedAt)};
}

std::int64_t UsageRecord::bonus(std::chrono::system_clock::time_point now) const {
    const std::int64_t countPart = std::clamp<std::int64_t>(4 * selectionCount, 0, 40);
    using Seconds = std::chrono::duration<double>;
    // In floating point: two far-apart dates cannot overflow the difference.
    const double age = Seconds(now.time_since_epoch()).count() - Seconds(lastUsedAt.time_since_epoch()).count();
    return countPart + recencyPart(age);
}

}  // namespace tavrin
