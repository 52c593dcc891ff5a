#pragma once
// The desktop's tags of a file: its "user.xdg.tags" extended attribute, a
// comma-separated list as the file managers write it. Any thread.

#include <set>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr std::string_view tagAttributeName = "user.xdg.tags";

// The tags, each trimmed of spaces (and a trailing NUL); empty ones dropped.
std::set<std::string> parseTagAttribute(std::string_view raw);

// The tags of the entry at `path` (a link's own, never its target's); none
// when it has no attribute or cannot be read.
std::set<std::string> tagsOfFile(std::string_view path);

}  // namespace tavrin
