#pragma once
// The group of a command-mode entry. Stored and exchanged as its case name.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tavrin {

enum class ActionKind {
    system,
    menuCommand,
    quickLink,
    snippet,
    calculationHistory,
};

std::string_view toString(ActionKind kind);
// Exactly the five case names; anything else is nothing.
std::optional<ActionKind> actionKindFromString(std::string_view text);

}  // namespace tavrin

template <>
struct std::hash<tavrin::ActionKind> {
    std::size_t operator()(tavrin::ActionKind kind) const noexcept {
        return std::hash<std::string_view>{}(tavrin::toString(kind));
    }
};
