#pragma once
// The desktop's light or dark preference, from the settings portal
// ("org.freedesktop.portal.Settings" on "org.freedesktop.portal.Desktop"):
// the key "color-scheme" of the namespace "org.freedesktop.appearance",
// 0 no preference, 1 dark, 2 light; any other value or type counts as no
// preference.
//
// Connecting asks for it (ReadOne, or Read on portals older than it, which
// wrap the value in one variant more) without waiting for the portal, which
// the bus may first have to start, and follows the SettingChanged signal.
// Until the portal answers, and when it never does, has no settings or does
// not publish the key, the preference is "no preference" and the caller
// keeps its own choice; the answer reaches the change handler like any
// change. connect() fails only without a session bus.
//
// Answers and changes are read on a private thread and handed to the change
// handler as jobs on the main executor, which must outlive the reader.
// Public members are for the main thread.

#include "core/async/Executor.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tavrin::platform {

enum class ColorScheme { noPreference, dark, light };

class PortalColorSchemeReader {
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";

    struct Options {
        std::string portalName = "org.freedesktop.portal.Desktop";
        // Bound of each D-Bus call.
        std::chrono::milliseconds callTimeout{3000};
    };

    // The error is a readable sentence.
    static std::expected<std::unique_ptr<PortalColorSchemeReader>, std::string> connect(Executor& mainExecutor,
                                                                                         Options options);
    static std::expected<std::unique_ptr<PortalColorSchemeReader>, std::string> connect(Executor& mainExecutor);
    ~PortalColorSchemeReader();
    PortalColorSchemeReader(const PortalColorSchemeReader&) = delete;
    PortalColorSchemeReader& operator=(const PortalColorSchemeReader&) = delete;

    ColorScheme current() const;
    // The first read has ended, with a value or not (main thread's view).
    bool hasSettled() const;
    // Called on the main thread whenever the desktop publishes a new value
    // (also when it equals the current one).
    void onChange(std::function<void(ColorScheme)> handler);

    struct State;

private:
    explicit PortalColorSchemeReader(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace tavrin::platform
