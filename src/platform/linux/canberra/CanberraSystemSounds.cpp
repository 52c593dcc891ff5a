#include "platform/linux/canberra/CanberraSystemSounds.h"

#include <canberra.h>

namespace tavrin::platform {

struct CanberraSystemSounds::Context {
    ca_context* c = nullptr;
    ~Context() {
        if (c) ca_context_destroy(c);
    }
};

std::unique_ptr<CanberraSystemSounds> CanberraSystemSounds::create(std::string applicationName,
                                                                   std::optional<std::string> driver) {
    auto context = std::make_unique<Context>();
    if (ca_context_create(&context->c) != CA_SUCCESS) return nullptr;
    if (driver && ca_context_set_driver(context->c, driver->c_str()) != CA_SUCCESS) return nullptr;
    if (ca_context_change_props(context->c, CA_PROP_APPLICATION_NAME, applicationName.c_str(), nullptr) !=
        CA_SUCCESS) {
        return nullptr;
    }
    return std::unique_ptr<CanberraSystemSounds>(new CanberraSystemSounds(std::move(context)));
}

CanberraSystemSounds::CanberraSystemSounds(std::unique_ptr<Context> context) : context_(std::move(context)) {}

CanberraSystemSounds::~CanberraSystemSounds() = default;

std::string_view CanberraSystemSounds::eventId(SystemSound sound) {
    switch (sound) {
    case SystemSound::screenshotCopied: return "screen-capture";
    case SystemSound::limitReached: return "dialog-warning";
    }
    return "bell";
}

SystemSounds::Played CanberraSystemSounds::play(SystemSound sound) {
    switch (sound) {
    case SystemSound::screenshotCopied: return play(eventId(sound), "Screenshot copied");
    case SystemSound::limitReached: return play(eventId(sound), "Scrolling screenshot reached its length limit");
    }
    return Played::noSuchSound;
}

SystemSounds::Played CanberraSystemSounds::play(std::string_view eventId, std::string_view description) {
    const std::string id(eventId);
    const std::string text(description);
    // Opens the context (again, after a failure) when it is not open yet.
    const int result = ca_context_play(context_->c, 0, CA_PROP_EVENT_ID, id.c_str(), CA_PROP_EVENT_DESCRIPTION,
                                       text.c_str(), nullptr);
    switch (result) {
    case CA_SUCCESS: return Played::played;
    case CA_ERROR_DISABLED: return Played::disabled;
    case CA_ERROR_NOTFOUND: return Played::noSuchSound;
    default: return Played::unavailable;
    }
}

}  // namespace tavrin::platform
