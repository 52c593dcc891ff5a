#pragma once
// The terminal emulator that runs programs of desktop entries marked
// "Terminal=true" (htop, vim, ...), and how it takes the program to run.
//
// The desktop's default comes first: "x-terminal-emulator" (the Debian
// alternative), then the first installed of the common terminals. Each is
// followed by the option after which it takes the program and its
// arguments as separate arguments:
//   x-terminal-emulator -e htop      gnome-terminal -- htop
//   xfce4-terminal -x htop           kitty htop
// The program's argument vector is appended unchanged; no shell reads it.
//
// Reads PATH only; any thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

// Finds a program the way execvp would; empty when it is not installed.
using ProgramFinder = std::function<std::string(const std::string& program)>;

// The terminal's path and its option, or nothing when no known terminal is
// installed.
std::optional<std::vector<std::string>> terminalCommandPrefix(const ProgramFinder& find);

// `argv` wrapped to run inside the terminal of `prefix`.
std::vector<std::string> inTerminal(const std::vector<std::string>& prefix, const std::vector<std::string>& argv);

}  // namespace tavrin::platform
