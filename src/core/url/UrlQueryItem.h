#pragma once
// One "name=value" piece of a URL query, percent-decoded.

#include <optional>
#include <string>

namespace tavrin {

struct UrlQueryItem {
    std::string name;
    std::optional<std::string> value;  // nothing when the piece has no "="

    bool operator==(const UrlQueryItem&) const = default;
};

}  // namespace tavrin
