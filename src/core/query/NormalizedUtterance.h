#pragma once
// A conversational request reduced to its core: "麻烦帮我找合同吧" -> "找合同".
//
// make(input) strips, in this order: leading politeness and filler words
// (repeatedly, with the separators between them), sequence words that join
// two parts of one request ("打开微信然后聊天" -> "打开微信聊天", unless the
// second part starts with an action word), then one trailing hedge ("谢谢",
// "之类的") or, failing that, one sentence-final particle ("吧", "呢") when
// at least three characters stay in front of it. A word is stripped only
// when something with a letter or number remains next to it. A filler that
// is followed by "." (as in "那.pdf") is part of a file name: the input is
// then returned unchanged. When nothing with a letter or number is left,
// `core` is the untouched input.
//
// Callers search every text of searchVariants(). All functions are pure and
// may run on any thread; the word tables are built once per process.
// Input that is not valid UTF-8 is handled byte-transparently.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct NormalizedUtterance {
    std::string original;                      // the input as passed in, untrimmed
    std::string core;                          // what is left, trimmed; or `original`
    std::optional<std::string> trailingHedge;  // the hedge or particle stripped, if any
    std::vector<std::string> strippedSpans;    // every stripped word, in stripping order

    bool operator==(const NormalizedUtterance&) const = default;

    static NormalizedUtterance make(std::string_view input);

    // `core` alone when it equals `original`; otherwise `core`, then `original`.
    std::vector<std::string> searchVariants() const;

    // The text trimmed, with any number of trailing hedges removed as long as
    // a letter or number stays in front of each.
    static std::string removingTrailingHedges(std::string_view text);

    // Whether the trimmed text begins with an action word ("下载", "打开", ...).
    static bool startsWithActionWord(std::string_view text);
};

}  // namespace tavrin
