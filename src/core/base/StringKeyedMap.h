#pragma once
// A hash map keyed by std::string that can be searched with a
// std::string_view, so a lookup never copies the key it is given.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tavrin {

struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class Value>
using StringKeyedMap = std::unordered_map<std::string, Value, TransparentStringHash, std::equal_to<>>;

}  // namespace tavrin
