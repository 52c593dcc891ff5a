#pragma once
// Starts an application whose desktop entry says "DBusActivatable=true" the
// way the desktop does: a call on its well-known bus name, which the session
// bus starts on demand.
//
//   desktop id "org.gnome.Calculator.desktop"
//     -> name "org.gnome.Calculator", object "/org/gnome/Calculator"
//   org.freedesktop.Application.Activate({})             with no files
//   org.freedesktop.Application.Open(uris, {})           with files or URLs
//
// Blocks on the session bus for up to `timeoutMilliseconds`; any thread.

#include "platform/apps/LaunchError.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

struct DBusApplicationAddress {
    std::string busName;
    std::string objectPath;

    bool operator==(const DBusApplicationAddress&) const = default;
};

// From the entry's file name; nothing when it is not a valid bus name.
std::optional<DBusApplicationAddress> dbusApplicationAddress(const std::string& desktopFilePath);

// Targets are absolute paths or URLs; paths are sent as file URLs.
std::expected<void, LaunchError> activateDBusApplication(const DBusApplicationAddress& address,
                                                         const std::vector<std::string>& targets,
                                                         int timeoutMilliseconds = 10000);

}  // namespace tavrin::platform
