#pragma once
// Desktop notifications through the freedesktop.org notification service
// ("org.freedesktop.Notifications" on the session bus, method Notify), the
// service every common Linux desktop runs.
//
// Each message goes out as a new notification of the application
// "Lomantis" with the desktop-entry hint "lomantis" (so the desktop shows
// our icon) and the server's default time-out. Texts are made valid UTF-8;
// when the server reads markup in bodies ("body-markup" among its
// capabilities, asked once), the body is escaped, so a file name shows as
// written.
//
// Nothing waits for the service: the calls go out asynchronously and are
// answered on the connection's own thread, so a service that the bus can
// start but that never answers (a common broken desktop) costs the caller
// nothing. Each call is bounded by `kCallTimeoutMs`; `sent` then learns the
// failure. notify() is for the main thread; destruction abandons the calls
// still out (their `sent` never runs).

#include "platform/workspace/DesktopNotifications.h"

#include <expected>
#include <memory>
#include <string>

namespace tavrin::platform {

class PrivateSessionBus;

class FreedesktopNotifications final : public DesktopNotifications {
public:
    static constexpr const char* kBusName = "org.freedesktop.Notifications";
    static constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
    static constexpr const char* kApplicationName = "Lomantis";
    static constexpr const char* kDesktopEntry = "lomantis";
    static constexpr int kCallTimeoutMs = 2000;

    // A connection of its own to the session bus; the error is a readable sentence.
    static std::expected<std::unique_ptr<FreedesktopNotifications>, std::string> connect();
    ~FreedesktopNotifications() override;

    void notify(std::string_view summary, std::string_view body, Sent sent) override;

    struct State;

private:
    explicit FreedesktopNotifications(std::unique_ptr<PrivateSessionBus> bus);

    std::unique_ptr<PrivateSessionBus> bus_;
    std::shared_ptr<State> state_;
};

}  // namespace tavrin::platform
