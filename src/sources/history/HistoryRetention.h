#pragma once
// The retention rule shared by both histories and by both of their layers
// (the store's published list and the persistence object's cached list):
//
//   retainedHistory  keeps entries dated from the cut-off 30 calendar days
//                    before `now` up to `now` itself (both ends included;
//                    entries from the future go), newest first with equal
//                    dates in their old order, and at most 200 of them.
//   mergedHistory    puts a new entry first after dropping every entry with
//                    the same query, then applies the rule above.
//
// `Entry` has `query` (text) and `createdAt` (HistoryTimePoint). Pure; any
// thread; O(n log n) in the list length.

#include "sources/history/HistoryDates.h"
#include "sources/history/HistoryText.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tavrin {

inline constexpr std::size_t kHistoryEntryLimit = 200;

template <class Entry>
std::vector<Entry> retainedHistory(std::vector<Entry> entries, HistoryTimePoint now) {
    const HistoryTimePoint cutoff = historyRetentionCutoff(now);
    std::erase_if(entries, [&](const Entry& entry) { return entry.createdAt < cutoff || entry.createdAt > now; });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.createdAt > b.createdAt; });
    if (entries.size() > kHistoryEntryLimit) entries.resize(kHistoryEntryLimit);
    return entries;
}

template <class Entry>
std::vector<Entry> mergedHistory(const Entry& entry, const std::vector<Entry>& entries, HistoryTimePoint now) {
    std::vector<Entry> merged;
    merged.reserve(entries.size() + 1);
    merged.push_back(entry);
    for (const Entry& old : entries) {
        if (!isSameHistoryQuery(old.query, entry.query)) merged.push_back(old);
    }
    return retainedHistory(std::move(merged), now);
}

}  // namespace tavrin
