#pragma once
// GNOME's custom keyboard shortcuts, through GSettings: the list
// `custom-keybindings` of org.gnome.settings-daemon.plugins.media-keys names
// the places of the entries, each an instance of the relocatable schema
// org.gnome.settings-daemon.plugins.media-keys.custom-keybinding (name,
// binding, command). Ours lives at kEntryPath; the user's own entries are
// left as they are.
//
// The binding is a GTK accelerator ("<Alt>space", "<Super><Shift>s"); the
// command is the argument vector, each argument quoted for GLib's shell
// parser (GNOME splits it with g_shell_parse_argv and starts it without a
// shell). GSettings holds UTF-8 only: a program path that is not UTF-8 is
// refused with an error and nothing is written. Main thread.

#include "platform/hotkeys/DesktopCommandShortcut.h"

#include <gio/gio.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::platform {

class GnomeCustomShortcut final : public DesktopCommandShortcut {
public:
    static constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
    static constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
    static constexpr const char* kEntryPath = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/lomantis/";

    // Fails where GNOME's schemas are not installed. `backend`: the settings
    // database to use (tests use a key file); null for the desktop's own.
    static std::expected<std::unique_ptr<GnomeCustomShortcut>, std::string> connect(GSettingsBackend* backend = nullptr);
    ~GnomeCustomShortcut() override;

    bool isInstalled() const override;
    std::expected<void, std::string> install(const Entry& entry) override;
    std::expected<void, std::string> remove() override;

private:
    GnomeCustomShortcut(GSettings* list, GSettings* entry);

    GSettings* list_;
    GSettings* entry_;
};

// The key as a GTK accelerator; nothing for a key outside the key table.
std::optional<std::string> gnomeAccelerator(const HotKeyConfiguration& configuration);

// The argument vector as one command line that g_shell_parse_argv splits
// back into it; nothing when an argument is not valid UTF-8.
std::optional<std::string> gnomeCommandLine(const std::vector<std::string>& arguments);

}  // namespace tavrin::platform
