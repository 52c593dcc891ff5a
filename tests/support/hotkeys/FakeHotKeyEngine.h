#pragma once
// A scripted hot-key engine: records every call, refuses the combinations
// listed in `taken` (as another client holding them would) and delivers
// presses on demand through the installed handlers. Like a desktop's
// shortcut portal, it can refuse the keys listed in `notBound` at the end of
// a batch, through `lateRefusal`.

#include "platform/hotkeys/HotKeyEngine.h"
#include "platform/hotkeys/HotKeyHandlerTable.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavrin::testing {

class FakeHotKeyEngine : public platform::HotKeyEngine {
public:
    std::expected<HandlerId, platform::HotKeyRegistrationError> installHandler(Handler handler) override;
    void removeHandler(HandlerId handler) override;
    std::expected<void, platform::HotKeyRegistrationError> registerHotKey(const HotKeyConfiguration& configuration,
                                                                          std::uint32_t identifier) override;
    void unregisterHotKey(std::uint32_t identifier) override;
    void beginBatch() override;
    void endBatch() override;

    // Offers a press of `configuration` to the handlers, as the engine does
    // for a registered key; false when no registered key or no handler took it.
    bool press(const HotKeyConfiguration& configuration);
    // Offers a raw identifier, registered or not.
    bool pressIdentifier(std::uint32_t identifier);

    std::vector<HotKeyConfiguration> taken;
    std::optional<platform::HotKeyRegistrationError> failInstall;
    std::map<std::uint32_t, HotKeyConfiguration> registered;
    platform::HotKeyHandlerTable handlers;
    std::vector<HotKeyConfiguration> notBound;
    std::function<void(std::uint32_t identifier)> lateRefusal;
    bool batching = false;
    int batches = 0;  // ended
    int registerCalls = 0;
    int installCalls = 0;
};

}  // namespace tavrin::testing
