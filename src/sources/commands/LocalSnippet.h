#pragma once
// One snippet of the user: a titled text that the palette pastes, found by
// its title and aliases. `aliases` holds every name, the title included.
// Equality covers all six fields.

#include "core/base/Uuid.h"

#include <chrono>
#include <set>
#include <string>

namespace tavrin {

struct LocalSnippet {
    Uuid id;
    std::string title;
    std::set<std::string> aliases;
    std::string body;
    std::chrono::system_clock::time_point createdAt;
    std::chrono::system_clock::time_point updatedAt;

    bool operator==(const LocalSnippet&) const = default;
};

}  // namespace tavrin
