#pragma once
// Reading what the screen shows: the pixels of a rectangle of the whole
// desktop, in device pixels with the origin at its top-left corner.
//
// One thread at a time per object (a grabber keeps its own connection to
// the display); a grab blocks for a round trip to the display server and
// the copy of the pixels, a few milliseconds for a full screen.

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::platform {

// Row-major, four bytes a pixel: red, green, blue, alpha (always opaque).
struct ScreenImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;
};

class ScreenGrabbing {
public:
    virtual ~ScreenGrabbing() = default;

    // The part of the rectangle that lies on the desktop; nothing when none
    // of it does or the display refused.
    virtual std::optional<ScreenImage> grab(std::int64_t x, std::int64_t y, std::int64_t width,
                                            std::int64_t height) = 0;

    // Whether the display blends translucent windows over what lies below
    // them; where it does not, a translucent window shows black.
    virtual bool blendsTranslucentWindows() { return false; }
};

}  // namespace tavrin::platform
