#include "platform/linux/portal/PortalReduceMotionReader.h"

#include "platform/linux/portal/PortalBus.h"

#include <string_view>

namespace tavrin::platform {

namespace {

constexpr std::string_view kNotFound = "org.freedesktop.portal.Error.NotFound";
constexpr std::string_view kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

// Animations off: reduced motion. Anything but a boolean (older portals wrap
// the value in one variant more) counts as animations on.
bool animationsOff(GVariant* value) {
    VariantPtr held(g_variant_ref(value));
    while (g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT)) held.reset(g_variant_get_variant(held.get()));
    return g_variant_is_of_type(held.get(), G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(held.get());
}

}  // namespace

struct PortalReduceMotionReader::State {
    std::unique_ptr<PortalBus> bus;
    bool reduce = false;
    std::function<void(bool)> handler;

    std::expected<bool, PortalBus::CallError> read(const char* method, std::chrono::milliseconds timeout) {
        auto reply = bus->call(PortalBus::kDesktopPath, kInterface, method, g_variant_new("(ss)", kNamespace, kKey),
                               timeout);
        if (!reply) return std::unexpected(reply.error());
        if (!g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(v)"))) return false;
        VariantPtr value(g_variant_get_child_value(reply->get(), 0));
        return animationsOff(value.get());
    }
};

PortalReduceMotionReader::PortalReduceMotionReader(std::shared_ptr<State> state) : state_(std::move(state)) {}
PortalReduceMotionReader::~PortalReduceMotionReader() = default;

std::expected<std::unique_ptr<PortalReduceMotionReader>, std::string> PortalReduceMotionReader::connect(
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
        main->post([weak, reduce = animationsOff(value)] {
            auto state = weak.lock();
            if (!state) return;
            state->reduce = reduce;
            if (state->handler) state->handler(reduce);
        });
    };
    auto bus = PortalBus::connect(options.portalName, {{kInterface, "SettingChanged", changed}});
    if (!bus) return std::unexpected(bus.error());
    state->bus = std::move(*bus);

    auto reduce = state->read("ReadOne", options.callTimeout);
    if (!reduce && reduce.error().name == kUnknownMethod) reduce = state->read("Read", options.callTimeout);
    if (reduce) {
        state->reduce = *reduce;
    } else if (reduce.error().name != kNotFound) {
        return std::unexpected("the desktop offers no settings portal: " + reduce.error().message);
    }
    return std::unique_ptr<PortalReduceMotionReader>(new PortalReduceMotionReader(std::move(state)));
}

std::expected<std::unique_ptr<PortalReduceMotionReader>, std::string> PortalReduceMotionReader::connect(
    Executor& mainExecutor) {
    return connect(mainExecutor, Options{});
}

bool PortalReduceMotionReader::reducesMotion() const { return state_->reduce; }

void PortalReduceMotionReader::onChange(std::function<void(bool)> handler) { state_->handler = std::move(handler); }

}  // namespace tavrin::platform
