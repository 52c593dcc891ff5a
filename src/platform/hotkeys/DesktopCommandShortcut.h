#pragma once
// A keyboard shortcut kept by the desktop itself that runs a command, for
// desktops that give programs no global keys of their own (GNOME under
// Wayland has no shortcut portal). Lomantis adds one entry, under a place
// of its own, whose command starts the program again (a second start shows
// the palette); the user sees it, by name, in the desktop's keyboard
// settings and may change or delete it there.
//
// Engines write the desktop's settings synchronously (a local settings
// database, no service round trip); main thread. Errors are short English
// descriptions for the log and the status line.

#include "core/config/HotKeyConfiguration.h"

#include <expected>
#include <string>
#include <vector>

namespace tavrin::platform {

class DesktopCommandShortcut {
public:
    struct Entry {
        std::string name;                  // as shown in the desktop's settings
        HotKeyConfiguration key;
        std::vector<std::string> command;  // an argument vector; [0] an absolute path
    };

    virtual ~DesktopCommandShortcut() = default;

    // True when the desktop's list holds our entry.
    virtual bool isInstalled() const = 0;
    // Adds the entry, or replaces ours (name, key and command) in place.
    virtual std::expected<void, std::string> install(const Entry& entry) = 0;
    // Takes our entry out of the desktop's list; nothing to do is success.
    virtual std::expected<void, std::string> remove() = 0;
};

}  // namespace tavrin::platform
