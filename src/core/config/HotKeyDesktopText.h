#pragma once
// A hot key as a Linux desktop names it: "Alt+Space", "Super+Shift+S",
// "Ctrl+Alt+K". The stored modifiers map as everywhere in the shell: the
// command flag is Ctrl, option is Alt, control is Super. The key keeps the
// label of HotKeyConfiguration::displayText(), whose glyph form stays the
// stored and recorded one. Pure; any thread.

#include "core/config/HotKeyConfiguration.h"

#include <string>

namespace tavrin {

std::string hotKeyDesktopText(const HotKeyConfiguration& configuration);

}  // namespace tavrin
