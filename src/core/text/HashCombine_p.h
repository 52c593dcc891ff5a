#pragma once
// Field-by-field hashing for the text layer's value types.

#include <cstddef>

namespace tavrin::detail {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

}  // namespace tavrin::detail
