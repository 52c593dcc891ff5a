#pragma once
// Whether the desktop asks for reduced motion, from the settings portal
// ("org.freedesktop.portal.Settings"): GNOME's animations switch, the key
// "enable-animations" of the namespace "org.gnome.desktop.interface",
// which the GNOME portal publishes; animations off means reduced motion.
// Connecting asks for it without waiting for the portal (which the bus may
// first have to start) and follows SettingChanged. Until the portal
// answers, and when it never does, has no settings or does not publish the
// key, the answer is "no" and motion stays; the answer reaches the change
// handler like any change. connect() fails only without a session bus.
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

class PortalReduceMotionReader {
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.gnome.desktop.interface";
    static constexpr const char* kKey = "enable-animations";

    struct Options {
        std::string portalName = "org.freedesktop.portal.Desktop";
        std::chrono::milliseconds callTimeout{3000};
    };

    static std::expected<std::unique_ptr<PortalReduceMotionReader>, std::string> connect(Executor& mainExecutor,
                                                                                          Options options);
    static std::expected<std::unique_ptr<PortalReduceMotionReader>, std::string> connect(Executor& mainExecutor);
    ~PortalReduceMotionReader();
    PortalReduceMotionReader(const PortalReduceMotionReader&) = delete;
    PortalReduceMotionReader& operator=(const PortalReduceMotionReader&) = delete;

    bool reducesMotion() const;
    // The first read has ended, with a value or not (main thread's view).
    bool hasSettled() const;
    // Called on the main thread whenever the desktop publishes the setting.
    void onChange(std::function<void(bool reduceMotion)> handler);

    struct State;

private:
    explicit PortalReduceMotionReader(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace tavrin::platform
