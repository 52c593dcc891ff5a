#include "sources/files/TagAttribute.h"

namespace tavrin {

std::set<std::string> parseTagAttribute(std::string_view raw) {
    std::set<std::string> tags;
    while (!raw.empty()) {
        const auto comma = raw.find(',');
        std::string_view tag = raw.substr(0, comma);
        while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
        while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\0')) tag.remove_suffix(1);
        if (!tag.empty()) tags.emplace(tag);
        if (comma == std::string_view::npos) break;
        raw.remove_prefix(comma + 1);
    }
    return tags;
}

}  // namespace tavrin
