#pragma once
// The hot-key engine where no X11 display can be reached: every
// registration is refused with kNoDisplay, so the stores and notices report
// it the way they report a key held by another program.

#include "platform/hotkeys/HotKeyEngine.h"

namespace tavrin {

class UnavailableHotKeyEngine final : public platform::HotKeyEngine {
public:
    std::expected<HandlerId, platform::HotKeyRegistrationError> installHandler(Handler) override { return ++next_; }
    void removeHandler(HandlerId) override {}
    std::expected<void, platform::HotKeyRegistrationError> registerHotKey(const HotKeyConfiguration&,
                                                                          std::uint32_t) override {
        return std::unexpected(platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kNoDisplay});
    }
    void unregisterHotKey(std::uint32_t) override {}

private:
    HandlerId next_ = 0;
};

}  // namespace tavrin
