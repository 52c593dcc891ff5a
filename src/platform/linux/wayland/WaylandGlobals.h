#pragma once
// What the Wayland compositor named by the environment (WAYLAND_DISPLAY)
// offers: the interfaces of its globals, asked on a short connection of our
// own (one round trip), apart from the toolkit's.

#include <optional>
#include <set>
#include <string>

namespace tavrin::platform {

// The interface names the compositor announces, or nothing where no
// compositor answers.
std::optional<std::set<std::string>> waylandGlobalInterfaces();

}  // namespace tavrin::platform
