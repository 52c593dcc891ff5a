#pragma once
// Field-by-field hashing for the shared value records. A record's hash feeds
// its fields in declaration order; an optional feeds a presence marker and
// then its value; a sequence feeds its length and then its elements.
// Header-only, pure, any thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void hashAppend(std::size_t& seed, const T& value) {
    hashCombine(seed, std::hash<T>{}(value));
}

inline void hashAppend(std::size_t& seed, std::chrono::system_clock::time_point time) {
    hashCombine(seed, std::hash<std::chrono::system_clock::rep>{}(time.time_since_epoch().count()));
}

template <typename T>
void hashAppend(std::size_t& seed, const std::optional<T>& value) {
    hashCombine(seed, value.has_value() ? 1 : 0);
    if (value) hashAppend(seed, *value);
}

template <typename T>
void hashAppend(std::size_t& seed, const std::vector<T>& values) {
    hashCombine(seed, values.size());
    for (const T& value : values) hashAppend(seed, value);
}

template <typename T>
void hashAppend(std::size_t& seed, const std::set<T>& values) {
    hashCombine(seed, values.size());
    for (const T& value : values) hashAppend(seed, value);
}

}  // namespace tavrin
