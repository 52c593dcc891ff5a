/*
 * Follows one settings key over D-Bus by joining a signal subscription with one first read.
 * `followPortalSetting` connects with the signal handler in place and then sends the read, so a
 * change made in between is not lost. Both paths strip the variant wrapping with `unwrapped` and
 * end in the same `changed` callback. The caller owns the returned bus, and the pending read holds
 * only a plain pointer to it.
 */
#include "platform/linux/portal/PortalSetting.h"

#include <string_view>

namespace tavrin::platform {

namespace {

constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr std::string_view kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

// Peels variants until a plain value is left: a uint32 1 wrapped once or twice comes out as uint32
// 1. It takes its own reference, so the caller's value stays untouched.
VariantPtr unwrapped(GVariant* value) {
    VariantPtr held(g_variant_ref(value));
    while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) held.reset(g_variant_get_variant(held.get()));
    return held;
}

// What a read needs until its reply comes; shared, so that the second attempt with Read can use it
// again.
struct SettingRead {
    PortalBus* bus;
    std::string space;
    std::string key;
    std::chrono::milliseconds timeout;
    std::function<void(GVariant*)> changed;
    std::function<void()> settled;
};

// Asks with `method`; ReadOne falls back on Read. Runs its answers on the bus thread.
void readSetting(std::shared_ptr<SettingRead> read, const char* method) {
    // Only a ReadOne call may fall back. The Read call has this false, so there is at most one
    // retry.
    const bool newest = std::string_view(method) == "ReadOne";
    read->bus->callAsync(
        PortalBus::kDesktopPath, kSettingsInterface, method,
        g_variant_new("(ss)", read->space.c_str(), read->key.c_str()), read->timeout,
        [read, newest](std::expected<VariantPtr, PortalBus::CallError> reply) {
            // Returns before `settled` runs, which leaves that call to the retry and keeps it to
            // one.
            if (!reply && newest && reply.error().name == kUnknownMethod) return readSetting(read, "Read");
            // Not published (NotFound), no settings portal, no answer: no value yet.
            if (reply && g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(v)"))) {
                VariantPtr value(g_variant_get_child_value(reply->get(), 0));
                read->changed(unwrapped(value.get()).get());
            }
            if (read->settled) read->settled();
        });
}

}  // namespace

std::expected<std::unique_ptr<PortalBus>, std::string> followPortalSetting(const std::string& portalName,
                                                                           const char* space, const char* key,
                                                                           std::chrono::milliseconds callTimeout,
                                                                           std::function<void(GVariant*)> changed,
                                                                           std::function<void()> settled) {
    auto onSignal = [space = std::string(space), key = std::string(key), changed](const char*, GVariant* parameters) {
        // g_variant_get needs a matching type, so a signal of another shape is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* signalSpace = nullptr;
        const gchar* signalKey = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &signalSpace, &signalKey, &value);
        // The "v" in the format hands over a reference, which `held` releases on each way out; the
        // two strings are only borrowed from `parameters`.
        VariantPtr held(value);
        if (signalSpace != space || signalKey != key) return;
        changed(unwrapped(value).get());
    };
    auto bus = PortalBus::connect(portalName, {{kSettingsInterface, "SettingChanged", std::move(onSignal)}});
    if (!bus) return std::unexpected(bus.error());
    // `bus->get()` stays valid when the unique_ptr is moved out below, since the bus object itself
    // does not move.
    readSetting(std::make_shared<SettingRead>(SettingRead{bus->get(), space, key, callTimeout, std::move(changed),
                                                          std::move(settled)}),
                "ReadOne");
    return std::move(*bus);
}

}  // namespace tavrin::platform
