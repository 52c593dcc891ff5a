/*
 * Builds the argument vector that runs a program inside a terminal emulator: a fixed table is
 * tried in order through the caller's finder, and the program's own arguments are then joined on
 * behind the path and option found.
 */
#include "platform/linux/xdg/TerminalEmulator.h"

#include <string_view>

namespace tavrin::platform {
namespace {

struct KnownTerminal {
    std::string_view program;
    std::string_view option;  // empty: the program follows directly
};

// The row order is the preference, since the first program found wins and later rows are not
// looked at.
constexpr KnownTerminal knownTerminals[] = {
    {"x-terminal-emulator", "-e"},
    {"gnome-terminal", "--"},
    {"kgx", "--"},
    {"konsole", "-e"},
    {"xfce4-terminal", "-x"},
    {"mate-terminal", "-x"},
    {"tilix", "-e"},
    {"alacritty", "-e"},
    {"kitty", ""},
    {"foot", ""},
    {"wezterm", "start"},
    {"lxterminal", "-e"},
    {"xterm", "-e"},
};

}  // namespace

std::optional<std::vector<std::string>> terminalCommandPrefix(const ProgramFinder& find) {
    for (const auto& terminal : knownTerminals) {
        std::string path = find(std::string(terminal.program));
        if (path.empty()) continue;
        std::vector<std::string> prefix{std::move(path)};
        // For kitty the prefix is the path alone; an empty string added here would reach the
        // terminal as an argument of its own.
        if (!terminal.option.empty()) prefix.emplace_back(terminal.option);
        return prefix;
    }
    return std::nullopt;
}

std::vector<std::string> inTerminal(const std::vector<std::string>& prefix, const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped = prefix;
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

}  // namespace tavrin::platform
