#pragma once
// The desktop's notification service: a short message that the desktop
// shows outside our windows (a bubble, its notification list), for what the
// user must learn while the palette is hidden.
//
// Both texts are plain text: an implementation never lets the desktop read
// markup in them. notify() never waits for the service: it hands the
// message on and returns, and `sent` learns later whether the service took
// it. The service is another process that may be slow, broken or stuck, so
// an implementation bounds the wait; `sent` runs exactly once, on any thread
// (the implementation's own), and must hand its work on.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tavrin::platform {

class DesktopNotifications {
public:
    // Empty when the service took the message, else a readable reason (for the log).
    using Sent = std::function<void(std::expected<void, std::string>)>;

    virtual ~DesktopNotifications() = default;

    // Main thread.
    virtual void notify(std::string_view summary, std::string_view body, Sent sent) = 0;
};

}  // namespace tavrin::platform
