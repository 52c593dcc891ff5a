#pragma once
// User-perceived characters (extended grapheme clusters, ICU rules).
// Pure; any thread. Input that is not valid UTF-8 is read lossily: every
// invalid byte counts as one character and nothing crashes.

#include <cstddef>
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

}  // namespace tavrin
