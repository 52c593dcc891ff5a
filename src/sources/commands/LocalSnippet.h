#pragma once
// One snippet of the user: a titled text that the palette pastes.

#include "core/base/Uuid.h"

#include <string>

namespace tavrin {

struct LocalSnippet {
    Uuid id;
    std::string title;
    std::string body;

    bool operator==(const LocalSnippet&) const = default;
};

}  // namespace tavrin
