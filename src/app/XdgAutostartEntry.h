#pragma once
// Launch at login through an XDG autostart entry:
// <configHome>/autostart/"lomantis.desktop", written atomically (mode 0644).
//
//   status: no file → notRegistered; a file that says Hidden=true or
//   X-GNOME-Autostart-enabled=false (the desktop's start-up settings switched
//   it off) → requiresApproval; otherwise enabled.
//   registerItem: writes the entry, starting `executable` directly (no shell).
//   unregisterItem: removes the file; an absent file is success.
// Main thread only.

#include "settings/LoginItemService.h"

#include <filesystem>

namespace tavrin {

class XdgAutostartEntry final : public LoginItemService {
public:
    static constexpr const char* kFileName = "lomantis.desktop";

    XdgAutostartEntry(std::filesystem::path configHome, std::filesystem::path executable);

    Status status() const override;
    std::expected<void, std::string> registerItem() override;
    std::expected<void, std::string> unregisterItem() override;

    std::filesystem::path file() const;
    // The entry's text; the executable path is quoted as the Desktop Entry
    // specification asks.
    static std::string entryText(const std::filesystem::path& executable);

private:
    std::filesystem::path configHome_;
    std::filesystem::path executable_;
};

}  // namespace tavrin
