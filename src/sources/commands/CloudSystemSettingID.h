#pragma once
// The settings pages a language model may recommend, stored and exchanged
// by case name, in this fixed order. The settings-pane catalog keeps one
// row per case, in the same order.

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class CloudSystemSettingID {
    general, wifi, bluetooth, network, vpn, battery, controlCenter, accessibility, spotlight, wallpaper,
    appearance, display, desktopDock, siri, notifications, sound, focus, screenTime, lockScreen,
    privacySecurity, touchIDPassword, usersGroups, internetAccounts, keyboard, mouse, trackpad,
    printersScanners, softwareUpdate, storage, dateTime, languageRegion, sharing, airdropHandoff,
    timeMachine, loginItems, startupDisk, transferReset, about, appleAccount, walletApplePay, gameCenter,
    deviceManagement,
};

inline constexpr std::size_t cloudSystemSettingIDCount = 42;

std::string_view toString(CloudSystemSettingID id);
std::optional<CloudSystemSettingID> cloudSystemSettingIDFromString(std::string_view text);
// Every case, in order.
const std::array<CloudSystemSettingID, cloudSystemSettingIDCount>& allCloudSystemSettingIDs();

}  // namespace tavrin
