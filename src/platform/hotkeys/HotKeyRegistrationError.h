#pragma once
// The failure of a global hot-key registration: one status number. It has no
// text of its own; every caller words its own message. Statuses keep the
// classic hot-key vocabulary so stored reports and notices stay comparable:
//   kEventNotHandled  the manager that should register the key is gone
//   kHotKeyExists     another client already holds the combination
//   kHotKeyInvalid    the key cannot be grabbed (not in the key table, or no
//                     key code on this keyboard produces it)
//   kNoDisplay        no connection to the display server
//   kNotBound         the desktop's shortcut service answered but did not
//                     bind the key (left it out, gave it no trigger, or the
//                     user declined); why it did not is the desktop's
//   kNoShortcutService the desktop gives programs no global keys at all (a
//                     Wayland desktop without a shortcut portal): only a
//                     shortcut of the desktop's own can run the program
// A plain value; any thread.

#include <cstdint>
#include <string>

namespace tavrin::platform {

struct HotKeyRegistrationError {
    static constexpr std::int32_t kEventNotHandled = -9874;
    static constexpr std::int32_t kHotKeyExists = -9878;
    static constexpr std::int32_t kHotKeyInvalid = -9879;
    static constexpr std::int32_t kNoDisplay = -9880;
    static constexpr std::int32_t kNotBound = -9881;
    static constexpr std::int32_t kNoShortcutService = -9882;

    std::int32_t systemStatus = 0;

    bool operator==(const HotKeyRegistrationError&) const = default;
};

// "systemStatus(-9878)"; for diagnostics only, never shown to the user.
std::string toString(const HotKeyRegistrationError& error);

}  // namespace tavrin::platform
