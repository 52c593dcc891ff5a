/*
 * Converts action kinds to names and back by searching one shared table, so the two directions
 * cannot disagree.
 */
#include "core/results/ActionKind.h"

#include <array>
#include <utility>

namespace tavrin {
namespace {

constexpr std::array<std::pair<ActionKind, std::string_view>, 5> kNames = {{
    {ActionKind::system, "system"},
    {ActionKind::menuCommand, "menuCommand"},
    {ActionKind::quickLink, "quickLink"},
    {ActionKind::snippet, "snippet"},
    {ActionKind::calculationHistory, "calculationHistory"},
}};

}  // namespace

std::string_view toString(ActionKind kind) {
    for (const auto& [k, name] : kNames) {
        if (k == kind) return name;
    }
    // A value with no table entry gives an empty view.
    return {};
}

std::optional<ActionKind> actionKindFromString(std::string_view text) {
    for (const auto& [k, name] : kNames) {
        // The comparison is exact, including case: "System" gives nullopt.
        if (name == text) return k;
    }
    return std::nullopt;
}

}  // namespace tavrin
