#pragma once
// The frames of a screen cast, read from PipeWire: a video stream that the
// desktop (through its ScreenCast portal) offers on a PipeWire connection of
// its own, given as a file descriptor and the node of the stream.
//
// The stream runs on PipeWire's own thread; each frame that comes in (BGRx,
// BGRA, RGBx or RGBA in shared memory) is copied and kept until a newer one
// replaces it. `grab` crops the newest frame, in the pixels of the cast
// screen with the origin at its top-left corner. A compositor sends a frame
// only when the screen changes: the newest frame is what the screen shows.
//
// The cast shows everything on the screen, the program's own windows
// included: callers keep them off the rectangle they read.
//
// `grab`, `waitForFrame` and `frameSize` may be called from any thread.

#include "platform/capture/ScreenGrabbing.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace tavrin::platform {

class PipeWireFrameStream final : public ScreenGrabbing {
public:
    // The layouts a frame may come in: four bytes a pixel, in this order.
    enum class PixelLayout { bgrx, bgra, rgbx, rgba };

    // Connects to the PipeWire remote `remoteFd` (taken over, closed with
    // the stream or on failure) and to its node `nodeId`; the error is a
    // readable sentence.
    static std::expected<std::unique_ptr<PipeWireFrameStream>, std::string> open(int remoteFd, std::uint32_t nodeId);
    ~PipeWireFrameStream() override;
    PipeWireFrameStream(const PipeWireFrameStream&) = delete;
    PipeWireFrameStream& operator=(const PipeWireFrameStream&) = delete;

    // Waits up to `timeout` for a first frame; false when none came or the
    // stream ended first.
    bool waitForFrame(std::chrono::milliseconds timeout);
    // Whether the desktop ended the stream (the user stopped sharing, or
    // the connection broke); grabs fail from then on.
    bool ended() const;
    // The newest frame's size; 0 × 0 before the first.
    std::pair<std::int64_t, std::int64_t> frameSize() const;
    // How many frames have come in.
    std::uint64_t framesReceived() const;

    // Nothing before the first frame or once the stream has ended.
    std::optional<ScreenImage> grab(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) override;
    // The compositor's own picture of the screen: translucent windows are blended.
    bool blendsTranslucentWindows() override { return true; }

    // The part of a frame (`stride` bytes a row, in `layout`) inside the
    // rectangle, as opaque RGBA; nothing when none of it is inside.
    static std::optional<ScreenImage> crop(const std::uint8_t* frame, std::int64_t frameWidth,
                                           std::int64_t frameHeight, std::int64_t stride, PixelLayout layout,
                                           std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

    struct Impl;

private:
    explicit PipeWireFrameStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin::platform
