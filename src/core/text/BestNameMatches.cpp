#include "core/text/BestNameMatches.h"

#include <algorithm>
#include <atomic>

#include "core/async/ParallelRanges.h"

namespace tavrin {
namespace {

// Names scored between two looks at the cancellation.
constexpr std::size_t kNamesPerCancellationCheck = 4096;
// No range shorter than this: below it, posting and merging cost more than
// another thread saves.
constexpr std::size_t kShortestRange = 4096;

std::uint32_t sketchOfQueryBytes(std::string_view bytes) {
    std::uint32_t sketch = 0;
    for (char byte : bytes) sketch |= SearchTextProfile::sketchBit(byte);
    return sketch;
}

bool ranksBefore(const NameMatch& a, const NameMatch& b) {
    return a.verdict.value != b.verdict.value ? a.verdict.value > b.verdict.value : a.position < b.position;
}

// The best `limit` rows of [first, last) into `kept` (a heap, worst on top);
// false when cancelled on the way.
bool keepBestOfRange(const PreparedSearchQuery& query, std::span<const SearchTextProfile> profiles,
                     std::size_t first, std::size_t last, std::size_t limit, const CancellationToken& token,
                     std::vector<NameMatch>& kept) {
    kept.reserve(limit);
    // The matcher's first test, on the profile objects' own sketches: most
    // names fail it, and the loop then reads only their 32-byte objects.
    const std::uint32_t bytesWanted = sketchOfQueryBytes(query.foldedUTF8);
    const std::uint32_t pinyinWanted = sketchOfQueryBytes(query.pinyinFullUTF8);
    const bool pinyinApplies = (query.isASCII || query.characterCount >= 2) && !query.pinyinFullUTF8.empty();
    for (std::size_t block = first; block < last; block += kNamesPerCancellationCheck) {
        if (token.isCancelled()) return false;
        const std::size_t blockEnd = std::min(last, block + kNamesPerCancellationCheck);
        for (std::size_t position = block; position < blockEnd; ++position) {
            const SearchTextProfile& profile = profiles[position];
            if ((profile.byteSketch() & bytesWanted) != bytesWanted &&
                (!pinyinApplies || (profile.phoneticSketch() & pinyinWanted) != pinyinWanted)) {
                continue;
            }
            // A later name ties with the worst kept row and loses: it must score more.
            const int atLeast = kept.size() < limit ? 0 : kept.front().verdict.value + 1;
            const auto verdict = matchVerdict(query, profile.view(), atLeast);
            if (!verdict) continue;
            const NameMatch match{static_cast<std::uint32_t>(position), *verdict};
            // The matcher may still answer a verdict below the bound.
            if (kept.size() == limit && !ranksBefore(match, kept.front())) continue;
            if (kept.size() < limit) {
                kept.push_back(match);
                std::push_heap(kept.begin(), kept.end(), ranksBefore);
            } else {
                std::pop_heap(kept.begin(), kept.end(), ranksBefore);
                kept.back() = match;
                std::push_heap(kept.begin(), kept.end(), ranksBefore);
            }
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<NameMatch>> bestNameMatches(const PreparedSearchQuery& query,
                                                      std::span<const SearchTextProfile> profiles,
                                                      std::size_t limit, const CancellationToken& token,
                                                      const NameListScoring& scoring) {
    std::vector<NameMatch> best;
    if (limit == 0 || profiles.empty()) {
        if (token.isCancelled()) return std::nullopt;
        return best;
    }
    const std::size_t threads = scoring.pool ? scoring.poolThreads + 1 : 1;
    const std::size_t parts =
        parallelPartsFor(profiles.size(), threads, scoring.parallelMinimum, kShortestRange);
    if (parts == 1) {
        if (!keepBestOfRange(query, profiles, 0, profiles.size(), limit, token, best)) return std::nullopt;
    } else {
        std::vector<std::vector<NameMatch>> ranges(parts);
        std::atomic<bool> cancelled{false};
        const bool complete = runRangesOnPool(
            *scoring.pool, scoring.poolThreads, profiles.size(), parts,
            [&](std::size_t part, std::size_t first, std::size_t last) {
                if (!keepBestOfRange(query, profiles, first, last, limit, token, ranges[part])) {
                    cancelled.store(true, std::memory_order_relaxed);
                }
            },
            token);
        if (!complete || cancelled.load(std::memory_order_relaxed)) return std::nullopt;
        for (auto& range : ranges) best.insert(best.end(), range.begin(), range.end());
        if (best.size() > limit) {
            std::nth_element(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(limit), best.end(),
                             ranksBefore);
            best.resize(limit);
        }
    }
    std::sort(best.begin(), best.end(), ranksBefore);
    return best;
}

}  // namespace tavrin
