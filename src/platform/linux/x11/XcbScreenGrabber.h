#pragma once
// The screen's pixels on an X11 display: the root window read with
// GetImage, through a shared memory segment (MIT-SHM) where the display
// offers it, so a full screen is not copied through the socket; plain
// GetImage otherwise. The segment is kept between grabs of the same size
// or smaller (a scrolling capture grabs the same rectangle every 60 ms).
// Pixels are turned from the root visual's layout into RGBA; displays
// whose pixels are not 32 bits with 8-bit channels are refused.
//
// X11 cannot leave our own windows out of a grab: callers keep them off
// the rectangle they read.
//
// Its own connection; one thread at a time.

#include "platform/capture/ScreenGrabbing.h"

#include <expected>
#include <memory>
#include <string>

namespace tavrin::platform {

class XcbScreenGrabber final : public ScreenGrabbing {
public:
    static std::expected<std::unique_ptr<XcbScreenGrabber>, std::string> connect();
    ~XcbScreenGrabber() override;

    std::optional<ScreenImage> grab(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) override;

    // Whether a compositing manager runs on the grabber's screen.
    bool blendsTranslucentWindows() override;
    // Whether grabs go through shared memory.
    bool usesSharedMemory() const;

private:
    struct Connection;
    explicit XcbScreenGrabber(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace tavrin::platform
