#pragma once
// Bounded optimal-string-alignment distance: Levenshtein (insert, delete,
// substitute, each 1) plus the swap of two adjacent elements (1), where no
// substring is edited twice. One algorithm over any element kind with ==:
// bytes (std::string_view) and characters (spans of grapheme views, or any
// random-access sequence with size() and operator[]).
//
// Returns the distance when it is at most `limit`, nothing when it exceeds
// it (including when the lengths differ by more than `limit`).
//
// Cost: a cell (i, j) of the table is never below |i - j|, so only the band
// |i - j| <= limit can hold values within the limit. We fill just that band
// and treat every cell outside it as limit + 1; since min and +1 commute with
// capping at limit + 1, the answer is exactly the full table's.
// O(min(n, m) * (2 * limit + 1)) time, three rows of 2 * limit + 3 cells.
// Two 20,000-character texts with limit 3 take ~140k cell updates.
//
// Pure; any thread. Limits up to `kInlineLimit` (the typo matcher's are 1 to
// 3) keep their rows on the stack and allocate nothing; larger limits
// allocate three rows. A negative limit is treated as 0.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavrin {

namespace detail {

inline constexpr int kInlineLimit = 6;

// Fills the band over `rows` (3 * (2 * limit + 3) cells, any contents).
template <class A, class B>
std::optional<int> boundedOsaDistanceIn(const A& a, const B& b, int limit, int* rows) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    const std::size_t k = static_cast<std::size_t>(limit);
    if ((n > m ? n - m : m - n) > k) return std::nullopt;
    if (n == 0) return static_cast<int>(m);
    if (m == 0) return static_cast<int>(n);

    // Row i keeps columns j in [i - k, i + k]; slot s = j - i + k + 1, with a
    // sentinel slot on either side so neighbours outside the band read as
    // "too far".
    const int far = limit + 1;
    const std::size_t width = 2 * k + 3;
    int* older = rows;
    int* previous = rows + width;
    int* current = rows + 2 * width;
    std::fill(rows, rows + 3 * width, far);
    // Row 0: cell (0, j) = j for j <= k.
    for (std::size_t j = 0; j <= std::min(k, m); ++j) previous[j + k + 1] = static_cast<int>(j);

    for (std::size_t i = 1; i <= n; ++i) {
        std::fill(current, current + width, far);
        const std::size_t jLow = i > k ? i - k : 0;
        const std::size_t jHigh = std::min(m, i + k);
        for (std::size_t j = jLow; j <= jHigh; ++j) {
            const std::size_t s = j + k + 1 - i;  // slot of (i, j) in row i
            if (j == 0) {
                current[s] = std::min(static_cast<int>(i), far);
                continue;
            }
            // In row i - 1 the same column j sits one slot to the right.
            const int above = previous[s + 1] + 1;
            const int left = current[s - 1] + 1;
            const int diagonal = previous[s] + (a[i - 1] == b[j - 1] ? 0 : 1);
            int best = std::min({above, left, diagonal});
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                best = std::min(best, older[s] + 1);  // (i-2, j-2): same slot two rows up
            }
            current[s] = std::min(best, far);
        }
        int* const recycled = older;
        older = previous;
        previous = current;
        current = recycled;
    }
    const int result = previous[m + k + 1 - n];
    if (result > limit) return std::nullopt;
    return result;
}

template <class A, class B>
std::optional<int> boundedOsaDistance(const A& a, const B& b, int limit) {
    if (limit < 0) limit = 0;
    const std::size_t cells = 3 * (2 * static_cast<std::size_t>(limit) + 3);
    if (limit <= kInlineLimit) {
        std::array<int, 3 * (2 * kInlineLimit + 3)> rows;
        return boundedOsaDistanceIn(a, b, limit, rows.data());
    }
    std::vector<int> rows(cells);
    return boundedOsaDistanceIn(a, b, limit, rows.data());
}

}  // namespace detail

// Over bytes.
inline std::optional<int> boundedEditDistance(std::string_view a, std::string_view b, int limit) {
    return detail::boundedOsaDistance(a, b, limit);
}

// Over characters (grapheme clusters compared as strings).
inline std::optional<int> boundedEditDistance(std::span<const std::string_view> a,
                                              std::span<const std::string_view> b, int limit) {
    return detail::boundedOsaDistance(a, b, limit);
}

// Over any two sequences of comparable elements (size() and operator[]).
template <class A, class B>
std::optional<int> boundedSequenceEditDistance(const A& a, const B& b, int limit) {
    return detail::boundedOsaDistance(a, b, limit);
}

}  // namespace tavrin
