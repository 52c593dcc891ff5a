#pragma once
// The verdict of the matcher for one name: a score (higher is better), a
// short Chinese reason the caller carries into its result row, and how sure
// the match is. Scores are comparable across every search source:
// 1000 exact, 900 prefix, 800 contains, 750..650 pinyin and initials,
// 560..400 letters in order, 490..420 typos.

#include <string>

#include "core/text/SearchMatchConfidence.h"

namespace tavrin {

struct MatchScore {
    int value = 0;
    std::string reason;
    SearchMatchConfidence confidence = SearchMatchConfidence::direct;

    bool operator==(const MatchScore&) const = default;
};

}  // namespace tavrin
