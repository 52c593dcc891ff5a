#pragma once
// Linux desktop-file ids of well-known applications mapped to the bundle
// identifiers the built-in profiles, category and alias tables use, so that
// "firefox.desktop" is known as "org.mozilla.firefox" and the system file
// manager as "com.apple.finder". Keys are compared lower-cased. Built once,
// thread-safely; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// The built-in identifier for `desktopFileId` ("code.desktop"), or nothing.
std::optional<std::string> builtInIdentifierForDesktopFileId(std::string_view desktopFileId);

}  // namespace tavrin
