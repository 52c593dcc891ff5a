#pragma once
// The program in front on the desktop: which process owns the active
// window, and bringing a program's window to the front. Main thread; each
// call blocks only for a round trip to the display server.

#include <cstdint>
#include <optional>

namespace tavrin::platform {

class FrontApplication {
public:
    virtual ~FrontApplication() = default;

    // The process that owns the window with the keyboard; nothing when no
    // window has it or its owner is unknown.
    virtual std::optional<std::int32_t> frontmostProcessIdentifier() = 0;
    // Whether a process with this id still runs.
    virtual bool isRunning(std::int32_t processIdentifier) = 0;
    // Brings a window of that process to the front and gives it the
    // keyboard; false when it has no window or the display refused.
    virtual bool activate(std::int32_t processIdentifier) = 0;
};

}  // namespace tavrin::platform
