/*
 * Sorts a word table by length so that a scanner taking the first match takes the longest one.
 */
#include "core/query/LongestFirst.h"

#include "core/text/Graphemes.h"

#include <algorithm>
#include <utility>

namespace tavrin {

std::vector<std::string_view> longestFirst(std::span<const std::string_view> words) {
    std::vector<std::pair<std::size_t, std::string_view>> counted;
    counted.reserve(words.size());
    // Counts each word once up front, so the sort compares stored numbers instead of segmenting
    // text again.
    for (std::string_view word : words) counted.emplace_back(graphemeCount(word), word);
    // Stability is what keeps equally long words in table order.
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string_view> result;
    result.reserve(counted.size());
    for (const auto& entry : counted) result.push_back(entry.second);
    return result;
}

}  // namespace tavrin
