#pragma once
// A stored hot key in the desktop portal's vocabulary.
//
// The trigger follows the XDG shortcuts format: xkbcommon modifier names
// joined with "+" to the key's xkbcommon symbol name, e.g. "ALT+space" for
// ⌥Space and "LOGO+SHIFT+s" for ⌃⇧S. The key goes through the one key table
// (X11HotKey: stored key code → key symbol); modifiers map as everywhere in
// the shell (command ⌘ → CTRL, option ⌥ → ALT, control ⌃ → LOGO, shift ⇧ →
// SHIFT) and are written in the order of the displayed glyphs ⌃ ⌥ ⇧ ⌘.
//
// The shortcut id names the combination for the desktop, which remembers
// the user's choice under it from one start to the next: the trigger in
// lower case with "-" for "+" ("alt-space"). Pure; any thread.

#include "core/config/HotKeyConfiguration.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::platform {

// Nothing when the key is not in the key table.
std::optional<std::string> portalShortcutTrigger(const HotKeyConfiguration& configuration);

// The xkbcommon name of a key symbol of the key table ("space", "Return",
// "bracketleft", "F12", "a"); nothing for any other symbol.
std::optional<std::string> keysymName(std::uint32_t keysym);

std::string portalShortcutId(const std::string& trigger);

}  // namespace tavrin::platform
