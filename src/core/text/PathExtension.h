#pragma once
// Path-extension removal for display names, as file managers treat them.
// Pure; any thread; byte-oriented, so any bytes are accepted.
//
// The extension is the text after the last "." of the last path component,
// and it counts only when:
//   - the dot is not the component's first byte       (".hidden" keeps all)
//   - something follows the dot                        ("name." keeps all)
//   - it holds no white space                          ("Mr. Smith" keeps all)
// Trailing slashes of the path are dropped first ("a.b/" -> "a").

#include <string>
#include <string_view>

namespace tavrin {

// The last component's extension without its dot, or "" when it has none.
std::string_view pathExtension(std::string_view path);

// `path` without its extension and the dot before it.
std::string removingPathExtension(std::string_view path);

}  // namespace tavrin
