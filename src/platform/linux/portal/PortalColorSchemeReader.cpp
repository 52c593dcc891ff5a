#include "platform/linux/portal/PortalColorSchemeReader.h"

#include "platform/linux/portal/PortalBus.h"

#include <string_view>

namespace tavrin::platform {

namespace {

constexpr std::string_view kNotFound = "org.freedesktop.portal.Error.NotFound";
constexpr std::string_view kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

// Unwraps nested variants (older portals answer Read with two) down to
// the value.
ColorScheme schemeOf(GVariant* value) {
    VariantPtr held(g_variant_ref(value));
    while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) held.reset(g_variant_get_variant(held.get()));
    if (!g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return ColorScheme::noPreference;
    switch (g_variant_get_uint32(held.get())) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return ColorScheme::noPreference;
    }
}

}  // namespace

struct PortalColorSchemeReader::State {
    std::unique_ptr<PortalBus> bus;
    ColorScheme scheme = ColorScheme::noPreference;
    std::function<void(ColorScheme)> handler;

    std::expected<ColorScheme, PortalBus::CallError> read(const char* method, std::chrono::milliseconds timeout) {
        auto reply = bus->call(PortalBus::kDesktopPath, kInterface, method, g_variant_new("(ss)", kNamespace, kKey),
                               timeout);
        if (!reply) return std::unexpected(reply.error());
        if (!g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(v)"))) return ColorScheme::noPreference;
        VariantPtr value(g_variant_get_child_value(reply->get(), 0));
        return schemeOf(value.get());
    }
};

PortalColorSchemeReader::PortalColorSchemeReader(std::shared_ptr<State> state) : state_(std::move(state)) {}
PortalColorSchemeReader::~PortalColorSchemeReader() = default;

std::expected<std::unique_ptr<PortalColorSchemeReader>, std::string> PortalColorSchemeReader::connect(
    Executor& mainExecutor, Options options) {
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    Executor* main = &mainExecutor;
    auto changed = [weak, main](const char*, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const gchar* space = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        VariantPtr held(value);
        if (std::string_view(space) != kNamespace || std::string_view(key) != kKey) return;
        main->post([weak, scheme = schemeOf(value)] {
            auto state = weak.lock();
            if (!state) return;
            state->scheme = scheme;
            if (state->handler) state->handler(scheme);
        });
    };
    auto bus = PortalBus::connect(options.portalName, {{kInterface, "SettingChanged", changed}});
    if (!bus) return std::unexpected(bus.error());
    state->bus = std::move(*bus);

    auto scheme = state->read("ReadOne", options.callTimeout);
    if (!scheme && scheme.error().name == kUnknownMethod) scheme = state->read("Read", options.callTimeout);
    if (scheme) {
        state->scheme = *scheme;
    } else if (scheme.error().name != kNotFound) {
        return std::unexpected("the desktop offers no settings portal: " + scheme.error().message);
    }
    return std::unique_ptr<PortalColorSchemeReader>(new PortalColorSchemeReader(std::move(state)));
}

std::expected<std::unique_ptr<PortalColorSchemeReader>, std::string> PortalColorSchemeReader::connect(
    Executor& mainExecutor) {
    return connect(mainExecutor, Options{});
}

ColorScheme PortalColorSchemeReader::current() const { return state_->scheme; }

void PortalColorSchemeReader::onChange(std::function<void(ColorScheme)> handler) {
    state_->handler = std::move(handler);
}

}  // namespace tavrin::platform
