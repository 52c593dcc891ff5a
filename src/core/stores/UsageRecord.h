#pragma once
// How often and when the user chose one result. A value; pure; any thread.
//
// Bonus at time `now` (added to the row's score by the usage store):
//   count part   = min(4 × selectionCount, 40)   full from 10 selections on
//   recency part = 18 within a day (also for a last use in the future),
//                  12 within seven days, 6 within 30 days, else 0
// so at most 58. Examples: 3 selections 2 hours ago gain 12 + 18 = 30;
// one selection 3 days ago gains 4 + 12 = 16.

#include <chrono>
#include <cstdint>

namespace tavrin {

struct UsageRecord {
    static constexpr std::int64_t maxSelectionCount = 10000;

    std::int64_t selectionCount = 0;  // 0 ... maxSelectionCount
    std::chrono::system_clock::time_point lastUsedAt;

    bool operator==(const UsageRecord&) const = default;

    // One record for two that belong to the same result: counts added (up to
    // the cap), the later date kept.
    static UsageRecord merging(const UsageRecord& a, const UsageRecord& b);

    std::int64_t bonus(std::chrono::system_clock::time_point now) const;
};

}  // namespace tavrin
