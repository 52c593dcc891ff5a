#pragma once
// User-perceived characters (extended grapheme clusters, ICU rules).
// Pure; any thread. Input that is not valid UTF-8 is read lossily: every
// invalid byte counts as one character and nothing crashes.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin {

// Number of extended grapheme clusters of `text`.
std::size_t graphemeCount(std::string_view text);

// The clusters of `text` in order, as views into `text` (which must outlive
// them). Allocates one vector.
std::vector<std::string_view> graphemeClusters(std::string_view text);

// The same clusters written into `clusters` (cleared first). The vector keeps
// its capacity, so a caller that splits many texts into one buffer stops
// allocating once the buffer has grown.
void graphemeClusters(std::string_view text, std::vector<std::string_view>& clusters);

// The byte length of the first `count` clusters of `text`, or none when it
// has fewer; the clusters after them are not looked at (a word matched at
// the start of a long text costs the word's length, not the text's).
std::optional<std::size_t> leadingClustersSize(std::string_view text, std::size_t count);
// Where the last `count` clusters of `text` begin, or none when it has
// fewer; found from the end.
std::optional<std::size_t> trailingClustersStart(std::string_view text, std::size_t count);

}  // namespace tavrin
