#pragma once
// One menu command of the front application: its menu path from the menu bar
// down, and whether it can be chosen now.

#include <string>
#include <vector>

namespace tavrin {

struct MenuCommand {
    std::vector<std::string> path;  // titles, menu bar first
    bool isEnabled = true;

    bool operator==(const MenuCommand&) const = default;
};

}  // namespace tavrin
