#pragma once
// One menu command of a running application: the process that owns the menu
// and the item titles from the menu-bar title down to the command.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

struct MenuCommandReference {
    std::int32_t processIdentifier = 0;
    std::vector<std::string> menuPath;

    bool operator==(const MenuCommandReference&) const = default;
};

}  // namespace tavrin

// Process identifier, number of titles, then each title in order.
template <>
struct std::hash<tavrin::MenuCommandReference> {
    std::size_t operator()(const tavrin::MenuCommandReference& reference) const noexcept;
};
