#pragma once
// The desktop's notification service: a short message that the desktop
// shows outside our windows (a bubble, its notification list), for what the
// user must learn while the palette is hidden.
//
// Both texts are plain text: an implementation never lets the desktop read
// markup in them. Main thread; a call blocks until the service accepted the
// message or failed (bounded by the implementation).

#include <expected>
#include <string>
#include <string_view>

namespace tavrin::platform {

class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;

    // Answers a readable reason (for the log) when no service took it.
    virtual std::expected<void, std::string> notify(std::string_view summary, std::string_view body) = 0;
};

}  // namespace tavrin::platform
