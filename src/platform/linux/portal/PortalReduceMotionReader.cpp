/*
 * Keeps a yes-or-no answer in memory that follows the desktop's animations setting. connect()
 * subscribes through followPortalSetting, whose two callbacks post jobs to the main executor.
 * Those jobs write the shared State and the getters read it there, so State needs no lock. The
 * jobs hold State weakly, so one that runs after the reader is gone does nothing.
 */
#include "platform/linux/portal/PortalReduceMotionReader.h"

#include "platform/linux/portal/PortalSetting.h"

namespace tavrin::platform {

namespace {

// Animations off: reduced motion. Anything but a boolean counts as
// animations on.
bool animationsOff(GVariant* value) {
    // The type test has to come before g_variant_get_boolean, which accepts only a boolean; a null
    // value stops at the first test.
    return value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && !g_variant_get_boolean(value);
}

}  // namespace

struct PortalReduceMotionReader::State {
    std::unique_ptr<PortalBus> bus;
    bool reduce = false;
    std::function<void(bool)> handler;
    bool settled = false;
};

PortalReduceMotionReader::PortalReduceMotionReader(std::shared_ptr<State> state) : state_(std::move(state)) {}
PortalReduceMotionReader::~PortalReduceMotionReader() = default;

std::expected<std::unique_ptr<PortalReduceMotionReader>, std::string> PortalReduceMotionReader::connect(
    Executor& mainExecutor, Options options) {
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    Executor* main = &mainExecutor;
    // The value is turned into a bool before the job is posted, so the job never touches the
    // GVariant after the callback has returned.
    auto changed = [weak, main](GVariant* value) {
        main->post([weak, reduce = animationsOff(value)] {
            auto state = weak.lock();
            if (!state) return;
            state->reduce = reduce;
            if (state->handler) state->handler(reduce);
        });
    };
    auto settled = [weak, main] {
        main->post([weak] {
            if (auto state = weak.lock()) state->settled = true;
        });
    };
    auto bus = followPortalSetting(options.portalName, kNamespace, kKey, options.callTimeout, changed, settled);
    if (!bus) return std::unexpected(bus.error());
    state->bus = std::move(*bus);
    return std::unique_ptr<PortalReduceMotionReader>(new PortalReduceMotionReader(std::move(state)));
}

std::expected<std::unique_ptr<PortalReduceMotionReader>, std::string> PortalReduceMotionReader::connect(
    Executor& mainExecutor) {
    return connect(mainExecutor, Options{});
}

bool PortalReduceMotionReader::reducesMotion() const { return state_->reduce; }

// Replaces the previous handler and does not call the new one with the current value; what arrived
// earlier is read with reducesMotion().
void PortalReduceMotionReader::onChange(std::function<void(bool)> handler) { state_->handler = std::move(handler); }

bool PortalReduceMotionReader::hasSettled() const { return state_->settled; }

}  // namespace tavrin::platform
