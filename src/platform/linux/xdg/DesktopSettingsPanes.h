#pragma once
// The settings panels of the common Linux desktops behind our pane
// identifiers. One table (the allow-list) names, for each pane, the GNOME
// Settings panels and the KDE System Settings modules that show it, in the
// order they are tried; only names from this table are ever started.
//
// What is installed is read from the desktop entries of the XDG
// application folders (the first folder that holds a desktop-file id wins,
// and a hidden entry there shadows the others):
//   - GNOME: an entry carrying "X-GNOME-Settings-Panel=<panel>", with the
//     program "gnome-control-center" installed;
//   - KDE: an entry whose desktop-file id is "kcm_<module>.desktop", with
//     "systemsettings" (or "kcmshell6", "kcmshell5") installed.
// A pane is installed when one of its table entries is. Opening starts
// "gnome-control-center <panel>" or "systemsettings <module>" (else
// "kcmshell6 <module>", "kcmshell5 <module>") from an argument vector,
// preferring the desktop the session names in $XDG_CURRENT_DESKTOP. The
// settings application alone is "gnome-control-center" or "systemsettings".
//
// The scan is made once and kept; `installedPaneIdentifiers` runs it on the
// caller's thread, the openers reuse it (scanning first if needed). The
// kept scan is guarded by a mutex, so the catalog's executor and the main
// thread may both call in.

#include "platform/workspace/SettingsPanes.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::platform {

class DesktopSettingsPanes final : public SettingsPanes {
public:
    struct Options {
        std::vector<std::filesystem::path> applicationFolders;  // highest priority first
        std::vector<std::string> currentDesktops;               // from $XDG_CURRENT_DESKTOP
    };

    struct Panels {
        std::set<std::string> gnomePanels;  // X-GNOME-Settings-Panel values found
        std::set<std::string> kdeModules;   // "kcm_..." module names found
    };

    explicit DesktopSettingsPanes(Options options);
    static Options optionsFromEnvironment();

    std::set<std::string> installedPaneIdentifiers() override;
    std::expected<void, WorkspaceError> openPane(std::string_view paneIdentifier) override;
    std::expected<void, WorkspaceError> openSettingsApplication() override;

    // The argument vector that opens the pane on this desktop, or nothing
    // when it is not installed or not in the table.
    std::optional<std::vector<std::string>> commandForPane(std::string_view paneIdentifier);

private:
    const Panels& panels();
    bool prefersKDE() const;

    Options options_;
    std::mutex mutex_;
    std::optional<Panels> panels_;
};

}  // namespace tavrin::platform
