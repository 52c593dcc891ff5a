/*
 * Connects to the compositor, lets one round trip deliver its list of globals into a local set,
 * and disconnects again whether or not the compositor answered.
 */
#include "platform/linux/wayland/WaylandGlobals.h"

#include <wayland-client.h>

namespace tavrin::platform {

namespace {

void addGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (interface) static_cast<std::set<std::string>*>(data)->insert(interface);
}

void removeGlobal(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kGlobalsListener = {addGlobal, removeGlobal};

}  // namespace

std::optional<std::set<std::string>> waylandGlobalInterfaces() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return std::nullopt;
    std::set<std::string> interfaces;
    wl_registry* registry = wl_display_get_registry(display);
    // The listener is attached first, because the round trip dispatches the announcements into it;
    // the set is complete once that returns.
    const bool answered = registry && wl_registry_add_listener(registry, &kGlobalsListener, &interfaces) == 0 &&
                          wl_display_roundtrip(display) >= 0;
    if (registry) wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered) return std::nullopt;
    return interfaces;
}

}  // namespace tavrin::platform
