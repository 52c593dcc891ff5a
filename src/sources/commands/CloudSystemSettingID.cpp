/*
 * Maps setting cases to their names and back through one table whose index is the case's numeric
 * value. The functions rely on the cases being numbered from 0 without gaps, so an inserted case
 * needs its name at the same position and a higher count.
 */
#include "sources/commands/CloudSystemSettingID.h"

namespace tavrin {

namespace {

// A missing name still compiles and leaves an empty last entry; one too many does not compile.
constexpr std::array<std::string_view, cloudSystemSettingIDCount> names = {
    "general", "wifi", "bluetooth", "network", "vpn", "battery", "controlCenter", "accessibility", "spotlight",
    "wallpaper", "appearance", "display", "desktopDock", "siri", "notifications", "sound", "focus", "screenTime",
    "lockScreen", "privacySecurity", "touchIDPassword", "usersGroups", "internetAccounts", "keyboard", "mouse",
    "trackpad", "printersScanners", "softwareUpdate", "storage", "dateTime", "languageRegion", "sharing",
    "airdropHandoff", "timeMachine", "loginItems", "startupDisk", "transferReset", "about", "appleAccount",
    "walletApplePay", "gameCenter", "deviceManagement",
};

}  // namespace

// at throws std::out_of_range for a value outside the table.
std::string_view toString(CloudSystemSettingID id) { return names.at(static_cast<std::size_t>(id)); }

std::optional<CloudSystemSettingID> cloudSystemSettingIDFromString(std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<CloudSystemSettingID>(i);
    }
    return std::nullopt;
}

const std::array<CloudSystemSettingID, cloudSystemSettingIDCount>& allCloudSystemSettingIDs() {
    static const auto all = [] {
        std::array<CloudSystemSettingID, cloudSystemSettingIDCount> ids{};
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<CloudSystemSettingID>(i);
        return ids;
    }();
    return all;
}

}  // namespace tavrin
