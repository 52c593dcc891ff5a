/*
 * Reads one extended attribute into a fixed buffer and splits it at commas into a set, which
 * merges duplicate tags.
 */
#include "sources/files/TagAttribute.h"

#include <sys/xattr.h>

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

std::set<std::string> tagsOfFile(std::string_view path) {
    char value[1024];
    // A value longer than the buffer makes the call fail, which yields no tags.
    const ssize_t got = ::lgetxattr(std::string(path).c_str(), tagAttributeName.data(), value, sizeof value);
    if (got <= 0) return {};
    // The value need not end in a NUL, so its length is passed along.
    return parseTagAttribute(std::string_view(value, static_cast<std::size_t>(got)));
}

}  // namespace tavrin
