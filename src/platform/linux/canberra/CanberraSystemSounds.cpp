/*
 * Plays themed event sounds by passing an event id and a description to libcanberra, which is
 * reached only through function pointers bound at run time. The overload taking a SystemSound
 * picks the id and text and hands them to the text overload, which opens the Context on demand and
 * turns the library's result code into a Played value. One ca_context is kept for the object's
 * life. A failed opening is remembered and not tried again, while a failed play leaves the context
 * open for the next call.
 */
#include "platform/linux/canberra/CanberraSystemSounds.h"

#include "platform/linux/dl/LoadedLibrary.h"

#include <canberra.h>

namespace tavrin::platform {

namespace {

// The libcanberra functions used here. libcanberra and its decoders are
// loaded with the first sound, not at start (see LoadedLibrary).
struct Canberra {
    // decltype only reads the header's declaration, so the pointer has the function's exact type
    // without linking against the library.
    decltype(&::ca_context_create) create = nullptr;
    decltype(&::ca_context_destroy) destroy = nullptr;
    decltype(&::ca_context_set_driver) setDriver = nullptr;
    decltype(&::ca_context_change_props) changeProps = nullptr;
    decltype(&::ca_context_play) play = nullptr;
};

// Loaded once per process; nothing when the library cannot be loaded.
const Canberra* loadedCanberra() {
    // The outcome is kept either way: after a failed load, later calls get nullptr without another
    // attempt. The pointers outlive the local `library`, so they need the shared object to stay
    // mapped after it is gone.
    static const std::optional<Canberra> loaded = []() -> std::optional<Canberra> {
        auto library = LoadedLibrary::open("libcanberra.so.0");
        if (!library) return std::nullopt;
        Canberra canberra;
        std::string error;
        const bool bound = library->bind(canberra.create, "ca_context_create", error) &&
                           library->bind(canberra.destroy, "ca_context_destroy", error) &&
                           library->bind(canberra.setDriver, "ca_context_set_driver", error) &&
                           library->bind(canberra.changeProps, "ca_context_change_props", error) &&
                           library->bind(canberra.play, "ca_context_play", error);
        if (!bound) return std::nullopt;
        return canberra;
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace

struct CanberraSystemSounds::Context {
    std::string applicationName;
    std::optional<std::string> driver;
    // Set before `c` can become non-null, which is what lets the destructor call through it
    // without a check.
    const Canberra* api = nullptr;
    ca_context* c = nullptr;
    bool failed = false;

    // Loads the library and opens the context on the first sound.
    bool open() {
        if (c) return true;
        if (failed) return false;
        api = loadedCanberra();
        failed = !api || api->create(&c) != CA_SUCCESS;
        if (!failed && driver) failed = api->setDriver(c, driver->c_str()) != CA_SUCCESS;
        if (!failed) {
            failed = api->changeProps(c, CA_PROP_APPLICATION_NAME, applicationName.c_str(), nullptr) != CA_SUCCESS;
        }
        // The context may exist although a later step failed. Clearing `c` keeps the destructor
        // from destroying it twice, and keeps a non-null `c` meaning fully set up.
        if (failed && c) {
            api->destroy(c);
            c = nullptr;
        }
        return !failed;
    }

    ~Context() {
        if (c) api->destroy(c);
    }
};

std::unique_ptr<CanberraSystemSounds> CanberraSystemSounds::create(std::string applicationName,
                                                                   std::optional<std::string> driver) {
    auto context = std::make_unique<Context>();
    context->applicationName = std::move(applicationName);
    context->driver = std::move(driver);
    return std::unique_ptr<CanberraSystemSounds>(new CanberraSystemSounds(std::move(context)));
}

CanberraSystemSounds::CanberraSystemSounds(std::unique_ptr<Context> context) : context_(std::move(context)) {}

// Defined here because Context is incomplete in the header and unique_ptr needs its full type to
// delete it.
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
    // A string_view need not end in a zero byte, and libcanberra takes C strings.
    const std::string id(eventId);
    const std::string text(description);
    if (!context_->open()) return Played::unavailable;
    // Opens the connection to the sound server (again, after a failure)
    // when it is not open yet.
    const int result = context_->api->play(context_->c, 0, CA_PROP_EVENT_ID, id.c_str(), CA_PROP_EVENT_DESCRIPTION,
                                           text.c_str(), nullptr);
    switch (result) {
    case CA_SUCCESS: return Played::played;
    case CA_ERROR_DISABLED: return Played::disabled;
    case CA_ERROR_NOTFOUND: return Played::noSuchSound;
    default: return Played::unavailable;
    }
}

}  // namespace tavrin::platform
