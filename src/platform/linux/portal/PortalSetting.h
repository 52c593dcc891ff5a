#pragma once
// One key of the settings portal ("org.freedesktop.portal.Settings"),
// followed; shared by the setting readers of this folder.
//
// Connecting subscribes to every SettingChanged of the key and asks for its
// value without waiting: the portal is another process that the bus may
// first have to start (and that, on a broken desktop, may never answer), so
// nobody waits for it. The value is read with ReadOne, or with Read on
// portals older than it (which wrap it in one variant more), each call
// bounded by `callTimeout`. Values reach the caller with their variant
// wrappings removed. A portal that does not publish the key, has no
// settings, or does not answer yields no value and the key is still
// followed, since the desktop may publish it later. Connecting fails only
// without a session bus, with a readable sentence.

#include "platform/linux/portal/PortalBus.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tavrin::platform {

// `changed` receives the first value and every change after it, on the
// bus's private thread, and must hand its work on; `settled` runs once
// there, when the first read has ended (with a value or not).
std::expected<std::unique_ptr<PortalBus>, std::string> followPortalSetting(const std::string& portalName,
                                                                           const char* space, const char* key,
                                                                           std::chrono::milliseconds callTimeout,
                                                                           std::function<void(GVariant* value)> changed,
                                                                           std::function<void()> settled);

}  // namespace tavrin::platform
