#pragma once
// Text form of the intent protocol's enumerations: every value is exchanged
// as its case name, matched exactly (case-sensitive); any other text names
// no value. `enumValues<E>()` lists every value in declaration order.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tavrin {

// Specialised next to each enumeration with `static constexpr std::array names`.
template <class E>
struct IntentEnumNames;

template <class E>
constexpr std::string_view enumText(E value) {
    return IntentEnumNames<E>::names[static_cast<std::size_t>(value)];
}

template <class E>
constexpr std::optional<E> enumFromText(std::string_view text) {
    const auto& names = IntentEnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

template <class E>
constexpr auto enumValues() {
    std::array<E, IntentEnumNames<E>::names.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<E>(i);
    return values;
}

}  // namespace tavrin
