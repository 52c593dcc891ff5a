/*
 * Keeps the last color scheme the settings portal reported and hands each report to one handler.
 * The callbacks built in connect() decode a value and post a job to the main executor. Only those
 * jobs write the scheme and the settled flag, so the state needs no lock. They hold the state
 * weakly, and one that runs after the reader is gone does nothing.
 */
#include "platform/linux/portal/PortalColorSchemeReader.h"

#include "platform/linux/portal/PortalSetting.h"

namespace tavrin::platform {

namespace {

// g_variant_get_uint32 may only be used on a uint32, so the type is tested first.
ColorScheme schemeOf(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return ColorScheme::noPreference;
    switch (g_variant_get_uint32(value)) {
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
    bool settled = false;
};

PortalColorSchemeReader::PortalColorSchemeReader(std::shared_ptr<State> state) : state_(std::move(state)) {}
PortalColorSchemeReader::~PortalColorSchemeReader() = default;

std::expected<std::unique_ptr<PortalColorSchemeReader>, std::string> PortalColorSchemeReader::connect(
    Executor& mainExecutor, Options options) {
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    Executor* main = &mainExecutor;
    auto changed = [weak, main](GVariant* value) {
        // Decoded before posting, so the job carries a plain enum and does not need the GVariant.
        main->post([weak, scheme = schemeOf(value)] {
            // Held for the whole job, so the handler may destroy the reader while it runs.
            auto state = weak.lock();
            if (!state) return;
            state->scheme = scheme;
            if (state->handler) state->handler(scheme);
        });
    };
    auto settled = [weak, main] {
        main->post([weak] {
            if (auto state = weak.lock()) state->settled = true;
        });
    };
    auto bus = followPortalSetting(options.portalName, kNamespace, kKey, options.callTimeout, changed, settled);
    if (!bus) return std::unexpected(bus.error());
    // The callbacks do not use the bus, so it can be stored after they are handed over.
    state->bus = std::move(*bus);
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

bool PortalColorSchemeReader::hasSettled() const { return state_->settled; }

}  // namespace tavrin::platform
