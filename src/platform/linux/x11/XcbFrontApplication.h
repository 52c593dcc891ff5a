#pragma once
// The program in front on an X11 display, and the paste key stroke.
//
// The front process is the owner (_NET_WM_PID) of the active window
// (_NET_ACTIVE_WINDOW), or, on a display without a window manager, of the
// window that has the input focus or its nearest ancestor that names an
// owner. Activating a process asks the window manager for its first mapped
// window (_NET_ACTIVE_WINDOW message), raises it and gives it the input
// focus. The paste key stroke is Ctrl+V posted with XTest, with the key
// codes that give Control_L and "v" in the display's current keyboard
// layout.
//
// Its own connection; main thread; each call costs a few round trips.

#include "platform/workspace/FrontApplication.h"

#include <expected>
#include <memory>
#include <string>

namespace tavrin::platform {

class XcbFrontApplication final : public FrontApplication {
public:
    // Nothing when the display cannot be opened or lacks XTest.
    static std::expected<std::unique_ptr<XcbFrontApplication>, std::string> connect();
    ~XcbFrontApplication() override;

    std::optional<std::int32_t> frontmostProcessIdentifier() override;
    bool isRunning(std::int32_t processIdentifier) override;
    bool activate(std::int32_t processIdentifier) override;

    // Posts Ctrl+V to the window with the keyboard; false when the keys of
    // the layout cannot be found or the display refused.
    bool postPaste();

private:
    struct Connection;
    explicit XcbFrontApplication(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace tavrin::platform
