#pragma once
// One folder the user included in the search scope, as the file-query
// parser names it ("下载", "项目"). A plain value.

#include "core/url/Url.h"

#include <string>
#include <vector>

namespace tavrin {

struct LocalSearchScopeRoot {
    std::string id;
    std::string displayName;
    Url url;
    std::vector<std::string> aliases;

    bool operator==(const LocalSearchScopeRoot&) const = default;
};

}  // namespace tavrin
