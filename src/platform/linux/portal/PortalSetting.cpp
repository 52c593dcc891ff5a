#include "platform/linux/portal/PortalSetting.h"

#include <string_view>

namespace tavrin::platform {

namespace {

constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr std::string_view kNotFound = "org.freedesktop.portal.Error.NotFound";
constexpr std::string_view kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

VariantPtr unwrapped(GVariant* value) {
    VariantPtr held(g_variant_ref(value));
    while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) held.reset(g_variant_get_variant(held.get()));
    return held;
}

std::expected<VariantPtr, PortalBus::CallError> read(PortalBus& bus, const char* method, const char* space,
                                                     const char* key, std::chrono::milliseconds timeout) {
    auto reply = bus.call(PortalBus::kDesktopPath, kInterface, method, g_variant_new("(ss)", space, key), timeout);
    if (!reply) return std::unexpected(reply.error());
    if (!g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(v)"))) return VariantPtr();
    VariantPtr value(g_variant_get_child_value(reply->get(), 0));
    return unwrapped(value.get());
}

}  // namespace

std::expected<FollowedPortalSetting, std::string> followPortalSetting(const std::string& portalName,
                                                                      const char* space, const char* key,
                                                                      std::chrono::milliseconds callTimeout,
                                                                      std::function<void(GVariant*)> changed) {
    auto onSignal = [space = std::string(space), key = std::string(key), changed = std::move(changed)](
                        const char*, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* signalSpace = nullptr;
        const gchar* signalKey = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &signalSpace, &signalKey, &value);
        VariantPtr held(value);
        if (signalSpace != space || signalKey != key) return;
        changed(unwrapped(value).get());
    };
    auto bus = PortalBus::connect(portalName, {{kInterface, "SettingChanged", std::move(onSignal)}});
    if (!bus) return std::unexpected(bus.error());

    auto value = read(**bus, "ReadOne", space, key, callTimeout);
    if (!value && value.error().name == kUnknownMethod) value = read(**bus, "Read", space, key, callTimeout);
    FollowedPortalSetting followed{.bus = std::move(*bus), .initial = {}};
    if (value) {
        followed.initial = std::move(*value);
    } else if (value.error().name != kNotFound) {
        return std::unexpected("the desktop offers no settings portal: " + value.error().message);
    }
    return followed;
}

}  // namespace tavrin::platform
