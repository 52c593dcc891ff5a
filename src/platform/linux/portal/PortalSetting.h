#pragma once
// One key of the settings portal ("org.freedesktop.portal.Settings"), read
// once and then followed; shared by the setting readers of this folder.
//
// The value is read with ReadOne, or with Read on portals older than it
// (which wrap it in one variant more), and every SettingChanged of the same
// namespace and key is passed on. Values reach the caller with their variant
// wrappings removed. A portal that does not publish the key yields no
// initial value and is still followed, since the desktop may publish it
// later. Without a settings portal, connecting fails with a readable
// sentence.

#include "platform/linux/portal/PortalBus.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tavrin::platform {

struct FollowedPortalSetting {
    std::unique_ptr<PortalBus> bus;  // keeps the key followed
    VariantPtr initial;              // null when the portal does not publish it
};

// `changed` runs on the bus's private thread and must hand its work on.
std::expected<FollowedPortalSetting, std::string> followPortalSetting(const std::string& portalName,
                                                                      const char* space, const char* key,
                                                                      std::chrono::milliseconds callTimeout,
                                                                      std::function<void(GVariant* value)> changed);

}  // namespace tavrin::platform
