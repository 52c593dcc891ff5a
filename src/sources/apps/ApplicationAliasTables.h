#pragma once
// Built-in aliases of well-known applications, keyed by lower-cased bundle
// identifier. Tables are built once, thread-safely; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The entries of the input-method, Finder, Chrome and own-application tables
// for `lowerIdentifier`, in that table order.
std::vector<std::string> builtInAliases(std::string_view lowerIdentifier);
// The input-method table alone.
std::vector<std::string> inputMethodAliases(std::string_view lowerIdentifier);

}  // namespace tavrin
