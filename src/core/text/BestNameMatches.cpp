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
// The values past which fewer of the matcher's steps remain (Matcher.cpp):
// past 900 only a name equal to the query, past 800 only a prefix of title
// or stem, past 750 only the name's own bytes, past 700 those or the
// pinyin key's start, past 710 those or a pinyin key equal to the query's.
constexpr int kOnlyExactAbove = 900;
constexpr int kOnlyPrefixesAbove = 800;
constexpr int kOnlyBytesAbove = 750;
constexpr int kOnlyPinyinEqualAbove = 710;
constexpr int kOnlyPinyinStartAbove = 700;

std::uint32_t sketchOfQueryBytes(std::string_view bytes) {
    std::uint32_t sketch = 0;
    for (char byte : bytes) sketch |= SearchTextProfile::sketchBit(byte);
    return sketch;
}

bool pinyinStepsApply(const PreparedSearchQuery& query) {
    return (query.isASCII || query.characterCount >= 2) && !query.pinyinFullUTF8.empty();
}

bool ranksBefore(const NameMatch& a, const NameMatch& b) {
    return a.verdict.value != b.verdict.value ? a.verdict.value > b.verdict.value : a.position < b.position;
}

// The profile objects' own sketches: the matcher's first test.
struct ProfileSketchTest {
    std::span<const SearchTextProfile> profiles;
    std::uint32_t bytesWanted;
    std::uint32_t pinyinWanted;
    bool pinyinApplies;

    ProfileSketchTest(const PreparedSearchQuery& query, std::span<const SearchTextProfile> list)
        : profiles(list),
          bytesWanted(sketchOfQueryBytes(query.foldedUTF8)),
          pinyinWanted(sketchOfQueryBytes(query.pinyinFullUTF8)),
          pinyinApplies(pinyinStepsApply(query)) {}

    bool mayEnter(std::size_t position, int) const {
        const SearchTextProfile& profile = profiles[position];
        return (profile.byteSketch() & bytesWanted) == bytesWanted ||
               (pinyinApplies && (profile.phoneticSketch() & pinyinWanted) == pinyinWanted);
    }

    // The first place in [position, end) that may enter, or `end`.
    std::size_t next(std::size_t position, std::size_t end, int atLeast) const {
        while (position < end && !mayEnter(position, atLeast)) ++position;
        return position;
    }
};

// The first `size` bytes (at most 4) of `bytes` as a little-endian number,
// and the mask of those bytes.
std::uint32_t leadingBytes(const char* bytes, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return value;
}
std::uint32_t leadingMask(std::size_t size) { return size >= 4 ? ~std::uint32_t{0} : (std::uint32_t{1} << (8 * size)) - 1; }

// A list's leading bytes, judged against the value a name must reach.
struct LeadTest {
    const PreparedNameList& list;
    std::uint32_t bytesWanted;
    std::uint32_t pinyinWanted;
    std::uint32_t pairsWanted;  // of the query's adjacent bytes
    bool pinyinApplies;
    std::string_view query;
    std::string_view start;        // the query's first bytes, as many as a lead keeps
    std::string_view pinyinStart;  // the query's pinyin key's first bytes, likewise
    std::size_t pinyinSize;

    LeadTest(const PreparedSearchQuery& prepared, const PreparedNameList& names)
        : list(names),
          bytesWanted(PreparedNameList::leadSketch(prepared.foldedUTF8)),
          pinyinWanted(PreparedNameList::leadSketch(prepared.pinyinFullUTF8)),
          pairsWanted(PreparedNameList::pairSketch(prepared.foldedUTF8)),
          pinyinApplies(pinyinStepsApply(prepared)),
          query(prepared.foldedUTF8),
          start(query.substr(0, sizeof(PreparedNameList::Lead::title))),
          pinyinStart(
              std::string_view(prepared.pinyinFullUTF8).substr(0, sizeof(PreparedNameList::Lead::pinyin))),
          pinyinSize(prepared.pinyinFullUTF8.size()) {}

    // The sketch of the name's keys: its own, or the title's and stem's
    // where that one stands for it.
    // (Masks, not a choice: the scan must not branch on names it cannot predict.)
    static std::uint32_t keysInTextMask(const PreparedNameList::Lead& lead) {
        return std::uint32_t{0} - static_cast<std::uint32_t>((lead.sizes & PreparedNameList::keySketchIsTextFlag) != 0);
    }
    static std::uint32_t keysOf(const PreparedNameList::Lead& lead) {
        const std::uint32_t inText = keysInTextMask(lead);
        return (lead.textSketch & inText) | (lead.keySketch & ~inText);
    }
    // The query's bytes may run together in the name's title or stem (a
    // name without a sketch of pairs may hold any).
    bool pairsMayHold(const PreparedNameList::Lead& lead) const {
        return (lead.keySketch & pairsWanted & keysInTextMask(lead)) == (pairsWanted & keysInTextMask(lead));
    }

    // The name's pinyin key may begin with the query's.
    bool pinyinMayBegin(const PreparedNameList::Lead& lead) const {
        if (lead.otherReadings != 0) return true;
        if (pinyinSize < 255 && lead.pinyinSize < pinyinSize) return false;
        for (std::size_t i = 0; i < pinyinStart.size(); ++i) {
            if (lead.pinyin[i] != pinyinStart[i]) return false;
        }
        return true;
    }

    // The first place in [position, end) that may enter, or `end`: the same
    // judgement as mayEnter, for one bound, in a loop without branches per
    // name (most names are passed over, in an order the processor cannot
    // predict).
    std::size_t next(std::size_t position, std::size_t end, int atLeast) const {
        const PreparedNameList::Lead* leads = &list.lead(0);
        const std::uint32_t bytes = bytesWanted;
        const std::uint32_t pinyin = pinyinApplies ? pinyinWanted : ~std::uint32_t{0};
        const bool pinyinPossible = pinyinApplies;
        if (atLeast <= kOnlyPinyinStartAbove) {
            while (position < end) {
                const PreparedNameList::Lead& lead = leads[position];
                const std::uint32_t keys = keysOf(lead);
                const bool pass = (((lead.textSketch | keys) & bytes) == bytes) |
                                  (pinyinPossible & ((keys & pinyin) == pinyin));
                if (pass) break;
                ++position;
            }
            return position;
        }
        if (atLeast <= kOnlyBytesAbove) {
            const bool keyMustEqual = atLeast > kOnlyPinyinEqualAbove && pinyinSize < 255;
            const std::uint32_t startMask = leadingMask(pinyinStart.size());
            const std::uint32_t startBytes = leadingBytes(pinyinStart.data(), pinyinStart.size());
            const auto wantedSize = static_cast<unsigned>(std::min<std::size_t>(pinyinSize, 255));
            const bool sizeKnown = pinyinSize < 255;
            while (position < end) {
                const PreparedNameList::Lead& lead = leads[position];
                const std::uint32_t keyStart = leadingBytes(lead.pinyin, sizeof lead.pinyin);
                const bool keyBegins = (((keyStart & startMask) == startBytes) &
                                        !(sizeKnown & (lead.pinyinSize < wantedSize)) &
                                        (!keyMustEqual | (lead.pinyinSize == wantedSize))) |
                                       (lead.otherReadings != 0);
                const bool pass = (((lead.textSketch & bytes) == bytes) & pairsMayHold(lead)) |
                                  (pinyinPossible & ((keysOf(lead) & pinyin) == pinyin) & keyBegins);
                if (pass) break;
                ++position;
            }
            return position;
        }
        if (atLeast <= kOnlyPrefixesAbove || query.empty()) {
            while (position < end &&
                   !(((leads[position].textSketch & bytes) == bytes) & pairsMayHold(leads[position]))) {
                ++position;
            }
            return position;
        }
        const std::size_t size = query.size();
        const bool sizesKnown = size < PreparedNameList::sizeCap;
        const bool onlyExact = atLeast > kOnlyExactAbove && sizesKnown;
        const std::uint32_t startMask = leadingMask(start.size());
        const std::uint32_t startBytes = leadingBytes(start.data(), start.size());
        while (position < end) {
            const PreparedNameList::Lead& lead = leads[position];
            const unsigned titleSize = PreparedNameList::titleSize(lead);
            const unsigned stemSize = PreparedNameList::stemSize(lead);
            const std::uint32_t titleStart = leadingBytes(lead.title, sizeof lead.title);
            const bool apart = (lead.sizes & PreparedNameList::stemStartsTitleFlag) == 0;
            const bool notExact = onlyExact & (titleSize != size) & (stemSize != size);
            const bool titleBegins = !(sizesKnown & (titleSize < size)) & ((titleStart & startMask) == startBytes);
            const bool pass =
                ((lead.textSketch & bytes) == bytes) & pairsMayHold(lead) & !notExact & (apart | titleBegins);
            if (pass) break;
            ++position;
        }
        return position;
    }

    bool mayEnter(std::size_t position, int atLeast) const {
        const PreparedNameList::Lead& lead = list.lead(position);
        const std::uint32_t keys = keysOf(lead);
        const bool pinyinMayMatch = pinyinApplies && (keys & pinyinWanted) == pinyinWanted;
        if (atLeast <= kOnlyPinyinStartAbove) {
            // Any step: the name's bytes, its initials or its pinyin key.
            return ((lead.textSketch | keys) & bytesWanted) == bytesWanted || pinyinMayMatch;
        }
        // From here on, a run of the name's own bytes (title and stem) or the pinyin key's start.
        const bool bytesMayMatch = (lead.textSketch & bytesWanted) == bytesWanted && pairsMayHold(lead);
        if (atLeast <= kOnlyBytesAbove) {
            // Past 710 the key must equal the query's (750), not just begin with it.
            const bool keyMustEqual = atLeast > kOnlyPinyinEqualAbove && pinyinSize < 255;
            return bytesMayMatch || (pinyinMayMatch && pinyinMayBegin(lead) &&
                                     (!keyMustEqual || lead.pinyinSize == pinyinSize || lead.otherReadings != 0));
        }
        if (atLeast <= kOnlyPrefixesAbove || !bytesMayMatch || query.empty()) return bytesMayMatch;
        const unsigned titleSize = PreparedNameList::titleSize(lead);
        const unsigned stemSize = PreparedNameList::stemSize(lead);
        const bool sizesKnown = query.size() < PreparedNameList::sizeCap;  // below the cap, sizes are exact
        // Past 900 only a name equal to the query: the title's or the stem's size is the query's.
        if (atLeast > kOnlyExactAbove && sizesKnown && titleSize != query.size() &&
            stemSize != query.size()) {
            return false;
        }
        // A stem that begins the title begins with the query only if the
        // title does; any other stem is left to the matcher.
        if ((lead.sizes & PreparedNameList::stemStartsTitleFlag) == 0) return true;
        if (sizesKnown && titleSize < query.size()) return false;
        for (std::size_t i = 0; i < start.size(); ++i) {
            if (lead.title[i] != start[i]) return false;
        }
        return true;
    }
};

// Names a range collects before matching them: their profiles and bytes
// are fetched from memory together instead of one after another.
constexpr std::size_t kNamesFetchedTogether = 16;

// The best `limit` rows of [first, last) into `kept` (a heap, worst on top);
// false when cancelled on the way.
// `shared`, when several ranges run at once: the best value any range's
// worst kept row has reached. That range already holds `limit` rows worth
// it, so no name worth less can be among the best; every range asks for at
// least that much (a name worth as much may still win on its position).
// Names that pass the test are matched a few at a time, in order, each
// against the value the kept rows ask for when its turn comes: a name the
// test passed for a lower value is judged again, so the rows kept are those
// of matching one name after another.
template <class Test>
bool keepBestOfRange(const PreparedSearchQuery& query, std::span<const SearchTextProfile> profiles,
                     const Test& test, std::size_t first, std::size_t last, std::size_t limit,
                     const CancellationToken& token, std::vector<NameMatch>& kept, std::atomic<int>* shared) {
    int published = 0;
    kept.reserve(limit);
    // A later name ties with the worst kept row and loses: it must score more.
    const auto asked = [&] {
        int atLeast = kept.size() < limit ? 0 : kept.front().verdict.value + 1;
        if (shared) atLeast = std::max(atLeast, shared->load(std::memory_order_relaxed));
        return atLeast;
    };
    const auto consider = [&](std::size_t position) {
        const int atLeast = asked();
        if (!test.mayEnter(position, atLeast)) return;
        const auto verdict = matchVerdict(query, profiles[position].view(), atLeast);
        if (!verdict) return;
        const NameMatch match{static_cast<std::uint32_t>(position), *verdict};
        // The matcher may still answer a verdict below the bound.
        if (kept.size() == limit && !ranksBefore(match, kept.front())) return;
        if (kept.size() < limit) {
            kept.push_back(match);
            std::push_heap(kept.begin(), kept.end(), ranksBefore);
        } else {
            std::pop_heap(kept.begin(), kept.end(), ranksBefore);
            kept.back() = match;
            std::push_heap(kept.begin(), kept.end(), ranksBefore);
        }
        if (shared && kept.size() == limit && kept.front().verdict.value > published) {
            published = kept.front().verdict.value;
            int known = shared->load(std::memory_order_relaxed);
            while (known < published && !shared->compare_exchange_weak(known, published)) {
            }
        }
    };
    std::size_t waiting[kNamesFetchedTogether];
    std::size_t waitingCount = 0;
    const auto matchWaiting = [&] {
        for (std::size_t i = 0; i < waitingCount; ++i) {
            __builtin_prefetch(profiles[waiting[i]].textualUTF8().data());
        }
        for (std::size_t i = 0; i < waitingCount; ++i) consider(waiting[i]);
        waitingCount = 0;
    };
    for (std::size_t block = first; block < last; block += kNamesPerCancellationCheck) {
        if (token.isCancelled()) return false;
        const std::size_t blockEnd = std::min(last, block + kNamesPerCancellationCheck);
        for (std::size_t position = block; position < blockEnd; ++position) {
            position = test.next(position, blockEnd, asked());
            if (position == blockEnd) break;
            __builtin_prefetch(&profiles[position]);
            waiting[waitingCount++] = position;
            if (waitingCount == kNamesFetchedTogether) matchWaiting();
        }
        matchWaiting();
    }
    return true;
}

template <class Test>
std::optional<std::vector<NameMatch>> bestOfList(const PreparedSearchQuery& query,
                                                 std::span<const SearchTextProfile> profiles,
                                                 const Test& test, std::size_t limit,
                                                 const CancellationToken& token,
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
        if (!keepBestOfRange(query, profiles, test, 0, profiles.size(), limit, token, best, nullptr)) {
            return std::nullopt;
        }
    } else {
        std::vector<std::vector<NameMatch>> ranges(parts);
        std::atomic<bool> cancelled{false};
        std::atomic<int> shared{0};
        const bool complete = runRangesOnPool(
            *scoring.pool, scoring.poolThreads, profiles.size(), parts,
            [&](std::size_t part, std::size_t first, std::size_t last) {
                if (!keepBestOfRange(query, profiles, test, first, last, limit, token, ranges[part],
                                     &shared)) {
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

}  // namespace

std::optional<std::vector<NameMatch>> bestNameMatches(const PreparedSearchQuery& query,
                                                      std::span<const SearchTextProfile> profiles,
                                                      std::size_t limit, const CancellationToken& token,
                                                      const NameListScoring& scoring) {
    return bestOfList(query, profiles, ProfileSketchTest(query, profiles), limit, token, scoring);
}

std::optional<std::vector<NameMatch>> bestNameMatches(const PreparedSearchQuery& query,
                                                      const PreparedNameList& list, std::size_t limit,
                                                      const CancellationToken& token,
                                                      const NameListScoring& scoring) {
    return bestOfList(query, list.profiles(), LeadTest(query, list), limit, token, scoring);
}

}  // namespace tavrin
