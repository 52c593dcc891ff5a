#pragma once
// Lower-casing for identifiers and table keys. Pure; any thread.

#include <string>
#include <string_view>

namespace tavrin {

// A-Z -> a-z; every other byte unchanged (bundle identifiers are ASCII).
std::string asciiLowercased(std::string_view text);
// Full Unicode lower-casing (ICU, root locale) for names such as "Finder";
// invalid UTF-8 is read lossily.
std::string lowercased(std::string_view text);

}  // namespace tavrin
