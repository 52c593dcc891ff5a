#pragma once
// One menu command of the front application: its title as the application
// reports it, its menu path from the menu bar down (the title last), whether
// it can be chosen now, and the reference that runs it. `id` is
// "menu-command:" followed by the path joined with "/".

#include "core/results/MenuCommandReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

struct MenuCommand {
    std::string id;
    std::string title;
    std::vector<std::string> path;  // titles, menu bar first
    bool isEnabled = true;
    MenuCommandReference reference;

    bool operator==(const MenuCommand&) const = default;

    // The command for the item at `path` of the process's menus.
    static MenuCommand make(std::int32_t processIdentifier, std::vector<std::string> path, bool isEnabled);
};

}  // namespace tavrin
