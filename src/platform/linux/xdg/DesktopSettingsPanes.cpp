/*
 * Maps the program's own pane names to GNOME panels and KDE modules and opens them with whichever
 * settings program is installed. panels() scans the desktop entries once and caches which panels
 * and modules exist; commandForPane matches a pane's row of the table against that cache and
 * builds the command, and openPane starts it. The session's desktop decides which side is tried
 * first, and the other serves as the fallback. The cache is filled under mutex_, which
 * commandForPane takes for each lookup.
 */
#include "platform/linux/xdg/DesktopSettingsPanes.h"

#include "core/files/Files.h"
#include "platform/linux/xdg/DesktopEntry.h"
#include "platform/linux/xdg/DesktopEntryLocator.h"
#include "platform/linux/xdg/DetachedProcess.h"

#include <algorithm>
#include <set>

namespace tavrin::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t maxEntryBytes = 256 * 1024;
constexpr std::string_view gnomeSettings = "gnome-control-center";
// In order of preference: the first one found installed opens the module.
constexpr std::string_view kdeSettings[] = {"systemsettings", "kcmshell6", "kcmshell5"};

// One row of the allow-list. An empty list means that side has nothing for the pane, as with
// "screenTime" on KDE. The views point at string literals, so they stay valid for the whole run.
struct PaneTarget {
    std::string_view pane;
    std::vector<std::string_view> gnome;  // panels, newest name first
    std::vector<std::string_view> kde;    // modules
};

// The allow-list. Panes no Linux desktop has a panel for are absent.
const std::vector<PaneTarget>& paneTargets() {
    // Built on first use and never changed, which keeps the pointers returned by targetFor valid.
    static const std::vector<PaneTarget> table = {
        {"general", {"system"}, {}},
        {"wifi", {"wifi"}, {"kcm_networkmanagement"}},
        {"bluetooth", {"bluetooth"}, {"kcm_bluetooth"}},
        {"network", {"network"}, {"kcm_networkmanagement"}},
        {"vpn", {"network"}, {"kcm_networkmanagement"}},
        {"battery", {"power"}, {"kcm_powerdevilprofilesconfig"}},
        {"accessibility", {"accessibility", "universal-access"}, {"kcm_access"}},
        {"spotlight", {"search"}, {"kcm_baloofile"}},
        {"wallpaper", {"background"}, {"kcm_wallpaper"}},
        {"appearance", {"background"}, {"kcm_lookandfeel"}},
        {"display", {"display"}, {"kcm_kscreen"}},
        {"desktopDock", {"multitasking"}, {"kcm_kwin_virtualdesktops"}},
        {"notifications", {"notifications"}, {"kcm_notifications"}},
        {"sound", {"sound"}, {"kcm_pulseaudio"}},
        {"screenTime", {"wellbeing"}, {}},
        {"lockScreen", {}, {"kcm_screenlocker"}},
        {"privacySecurity", {"privacy"}, {}},
        {"usersGroups", {"users", "user-accounts"}, {"kcm_users"}},
        {"internetAccounts", {"online-accounts"}, {"kcm_kaccounts"}},
        {"keyboard", {"keyboard"}, {"kcm_keyboard"}},
        {"mouse", {"mouse"}, {"kcm_mouse"}},
        {"trackpad", {"mouse"}, {"kcm_touchpad"}},
        {"printersScanners", {"printers"}, {"kcm_printer_manager"}},
        {"dateTime", {"datetime"}, {"kcm_clock"}},
        {"languageRegion", {"region"}, {"kcm_regionandlang"}},
        {"sharing", {"sharing"}, {}},
        {"loginItems", {}, {"kcm_autostart"}},
        {"about", {"about", "info-overview"}, {"kcm_about-distro"}},
    };
    return table;
}

const PaneTarget* targetFor(std::string_view pane) {
    const auto& table = paneTargets();
    const auto found = std::find_if(table.begin(), table.end(), [&](const PaneTarget& t) { return t.pane == pane; });
    return found == table.end() ? nullptr : &*found;
}

std::optional<std::string> readSmallFile(const fs::path& path) {
    // Read at the file's own size: a room of the limit's size cleared for
    // every entry was a megabyte of writing per desktop file.
    auto bytes = readFile(path, maxEntryBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool installed(std::string_view program) { return !findExecutable(std::string(program)).empty(); }

std::optional<std::string> installedKDESettings() {
    for (std::string_view program : kdeSettings) {
        if (installed(program)) return std::string(program);
    }
    return std::nullopt;
}

// Empty parts are skipped: in "a::b" the first cut leaves ":b", whose colon at 0 adds nothing, and
// the last part "b" has no colon and ends the loop.
std::vector<std::string> splitColons(const char* text) {
    std::vector<std::string> parts;
    if (text == nullptr) return parts;
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        if (colon != 0) parts.emplace_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return parts;
}

// Only a program that was not found becomes openerUnavailable; every other spawn error is reported
// as launchFailed.
std::expected<void, WorkspaceError> start(const std::vector<std::string>& argv) {
    if (auto started = spawnDetached(argv); !started) {
        return std::unexpected(started.error() == LaunchError::notFound ? WorkspaceError::openerUnavailable
                                                                        : WorkspaceError::launchFailed);
    }
    return {};
}

}  // namespace

DesktopSettingsPanes::DesktopSettingsPanes(Options options) : options_(std::move(options)) {}

DesktopSettingsPanes::Options DesktopSettingsPanes::optionsFromEnvironment() {
    return Options{.applicationFolders = DesktopEntryLocator::optionsFromEnvironment().applicationFolders,
                   .currentDesktops = splitColons(std::getenv("XDG_CURRENT_DESKTOP"))};
}

// commandForPane calls this with mutex_ held, because the first call writes panels_. Nothing here
// resets the cache, so an entry installed later goes unnoticed by this object.
const DesktopSettingsPanes::Panels& DesktopSettingsPanes::panels() {
    if (panels_) return *panels_;
    Panels found;
    std::set<std::string> seenIds;
    for (const fs::path& folder : options_.applicationFolders) {
        for (const fs::path& file : desktopFiles(folder)) {
            const std::string id = desktopFileId(folder, file);
            // The id is claimed before the file is read, so a hidden copy in an earlier folder
            // keeps the later one from counting.
            if (id.empty() || !seenIds.insert(id).second) continue;
            const auto bytes = readSmallFile(file);
            if (!bytes) continue;
            const auto entry = DesktopEntry::parse(*bytes);
            // NoDisplay is not tested, unlike in the application list: a panel kept out of menus
            // can still be opened.
            if (!entry || entry->boolean("Hidden").value_or(false)) continue;
            if (auto panel = entry->string("X-GNOME-Settings-Panel"); panel && !panel->empty()) {
                found.gnomePanels.insert(*panel);
            }
            // A non-empty id ends in ".desktop", so cutting 8 characters leaves the module name:
            // "kcm_mouse.desktop" becomes "kcm_mouse". In a subfolder the id starts with the
            // folder's name and does not match.
            if (id.starts_with("kcm_")) found.kdeModules.insert(id.substr(0, id.size() - std::string_view(".desktop").size()));
        }
    }
    // Entries can be present without the program that shows them; such panels are dropped, since
    // no command could open them.
    if (!installed(gnomeSettings)) found.gnomePanels.clear();
    if (!installedKDESettings()) found.kdeModules.clear();
    panels_ = std::move(found);
    return *panels_;
}

bool DesktopSettingsPanes::prefersKDE() const {
    return std::any_of(options_.currentDesktops.begin(), options_.currentDesktops.end(),
                       [](const std::string& desktop) { return desktop == "KDE"; });
}

std::optional<std::vector<std::string>> DesktopSettingsPanes::commandForPane(std::string_view paneIdentifier) {
    const PaneTarget* target = targetFor(paneIdentifier);
    if (target == nullptr) return std::nullopt;
    // Held until the return, because found refers to the cached panels and both lambdas read it.
    std::lock_guard lock(mutex_);
    const Panels& found = panels();
    auto gnome = [&]() -> std::optional<std::vector<std::string>> {
        // Takes the first name that is installed: for "accessibility" with only "universal-access"
        // present, the command is "gnome-control-center universal-access".
        for (std::string_view panel : target->gnome) {
            if (found.gnomePanels.contains(std::string(panel))) return std::vector<std::string>{std::string(gnomeSettings), std::string(panel)};
        }
        return std::nullopt;
    };
    auto kde = [&]() -> std::optional<std::vector<std::string>> {
        for (std::string_view module : target->kde) {
            if (!found.kdeModules.contains(std::string(module))) continue;
            if (auto program = installedKDESettings()) return std::vector<std::string>{*program, std::string(module)};
        }
        return std::nullopt;
    };
    if (prefersKDE()) {
        if (auto command = kde()) return command;
        return gnome();
    }
    if (auto command = gnome()) return command;
    return kde();
}

std::set<std::string> DesktopSettingsPanes::installedPaneIdentifiers() {
    std::set<std::string> panes;
    for (const PaneTarget& target : paneTargets()) {
        // commandForPane locks mutex_ itself, so this loop must not hold it.
        if (commandForPane(target.pane)) panes.insert(std::string(target.pane));
    }
    return panes;
}

std::expected<void, WorkspaceError> DesktopSettingsPanes::openPane(std::string_view paneIdentifier) {
    const auto command = commandForPane(paneIdentifier);
    // An unknown pane and one with no installed panel give the same error.
    if (!command) return std::unexpected(WorkspaceError::invalidTarget);
    return start(*command);
}

std::expected<void, WorkspaceError> DesktopSettingsPanes::openSettingsApplication() {
    const bool gnome = installed(gnomeSettings);
    const bool kde = installed("systemsettings");
    // With both installed, systemsettings is chosen only in a KDE session; alone, it is used on
    // any desktop.
    if (kde && (prefersKDE() || !gnome)) return start({"systemsettings"});
    if (gnome) return start({std::string(gnomeSettings)});
    return std::unexpected(WorkspaceError::openerUnavailable);
}

}  // namespace tavrin::platform
