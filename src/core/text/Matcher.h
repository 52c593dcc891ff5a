#pragma once
// The name matcher every search source ranks with. See Matcher.cpp for the
// algorithm and the scoring table.
//
// Pure functions: no state, no input or output; any thread, any number at
// once. Both allocate only the reason of a returned score: the query's
// characters are split once when it is prepared, the stem's character count
// is kept in its profile, and a stem that must be split goes into a buffer
// each thread reuses. Callers ask `matchScore` first and `typoMatchScore`
// only when it gave nothing.

#include <optional>

#include "core/text/MatchScore.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchTextProfile.h"

namespace tavrin {

// A score whose reason is one of the matcher's fixed texts: what a caller
// ranking many names keeps until it knows which rows it returns (no
// allocation per match).
struct MatchVerdict {
    int value = 0;
    const char* reason = "";
    SearchMatchConfidence confidence = SearchMatchConfidence::direct;

    MatchScore score() const { return MatchScore{value, reason, confidence}; }
};

// Exact, prefix and contained text; pinyin and initials; letters in order.
std::optional<MatchScore> matchScore(const PreparedSearchQuery& query, const SearchTextProfile& profile);
std::optional<MatchScore> matchScore(const PreparedSearchQuery& query, const SearchTextProfileView& profile);
// The same verdict with its reason unallocated.
std::optional<MatchVerdict> matchVerdict(const PreparedSearchQuery& query, const SearchTextProfileView& profile);
// The same verdict when it is worth at least `atLeast`; a verdict worth less
// may be left out (nothing). A caller keeping only its best rows passes the
// value of the worst row it keeps, and the steps that cannot reach it are
// skipped (from 801 up, the name is only compared at its start).
std::optional<MatchVerdict> matchVerdict(const PreparedSearchQuery& query, const SearchTextProfileView& profile,
                                         int atLeast);

// Small typing errors in the name or in its pinyin; only `suggestion` scores.
std::optional<MatchScore> typoMatchScore(const PreparedSearchQuery& query, const SearchTextProfile& profile);
std::optional<MatchScore> typoMatchScore(const PreparedSearchQuery& query, const SearchTextProfileView& profile);

}  // namespace tavrin
