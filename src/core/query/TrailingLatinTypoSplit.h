#pragma once
// Recognises a Chinese query that ends in a few stray Latin letters, as in
// "项目计划ab" typed for "项目计划".
//
// splitTrailingLatinTypo(query) accepts, after trimming white space, 4 to 48
// characters made only of basic CJK ideographs (U+4E00...U+9FFF) and ASCII
// letters, ending in 2 to 6 ASCII letters preceded by at least 2 ideographs
// and nothing else. Anything else (a space, a digit, punctuation, a kana, a
// full-width letter, a letter inside the Chinese part, letters only) gives
// nothing. Pure, any thread; invalid UTF-8 gives nothing.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct TrailingLatinTypoSplit {
    std::string trimmedQuery;  // the query trimmed of white space
    std::string core;          // the leading ideographs
    std::string latinSuffix;   // the trailing ASCII letters, as typed

    bool operator==(const TrailingLatinTypoSplit&) const = default;
};

std::optional<TrailingLatinTypoSplit> splitTrailingLatinTypo(std::string_view query);

}  // namespace tavrin
