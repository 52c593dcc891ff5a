// The screen cast's frames: cropping a frame in each pixel layout into
// opaque RGBA, at the frame's edges and past them; and a stream that cannot
// connect says so instead of waiting.

#include "platform/linux/pipewire/PipeWireFrameStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <limits>
#include <vector>

namespace tavrin::platform {
namespace {

using Layout = PipeWireFrameStream::PixelLayout;

// A 4 × 3 frame with 8 bytes of padding a row: pixel (x, y) holds the
// channels (10x + y, 100 + y, 200 - x, 7) in the layout's order.
std::vector<std::uint8_t> frame(Layout layout) {
    constexpr int stride = 4 * 4 + 8;
    std::vector<std::uint8_t> bytes(stride * 3, 0xEE);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t red = std::uint8_t(10 * x + y), green = std::uint8_t(100 + y),
                               blue = std::uint8_t(200 - x);
            std::uint8_t* p = bytes.data() + y * stride + x * 4;
            const bool redFirst = layout == Layout::rgbx || layout == Layout::rgba;
            p[0] = redFirst ? red : blue;
            p[1] = green;
            p[2] = redFirst ? blue : red;
            p[3] = 7;  // padding or a translucent alpha: either way the result is opaque
        }
    }
    return bytes;
}

std::array<int, 4> pixel(const ScreenImage& image, int x, int y) {
    const std::uint8_t* p = image.pixels.data() + (y * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(PipeWireFrameStream, CropsEveryLayoutIntoOpaqueRGBA) {
    for (Layout layout : {Layout::bgrx, Layout::bgra, Layout::rgbx, Layout::rgba}) {
        SCOPED_TRACE(int(layout));
        const auto bytes = frame(layout);
        const auto image = PipeWireFrameStream::crop(bytes.data(), 4, 3, 24, layout, 1, 1, 2, 2);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 2);
        EXPECT_EQ(image->height, 2);
        EXPECT_EQ(pixel(*image, 0, 0), (std::array{11, 101, 199, 255}));
        EXPECT_EQ(pixel(*image, 1, 1), (std::array{22, 102, 198, 255}));
    }
}

TEST(PipeWireFrameStream, CropsToTheFrameAndRefusesWhatLiesOutside) {
    const auto bytes = frame(Layout::bgrx);
    constexpr auto huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t x, y, width, height;
        std::int64_t expectedWidth, expectedHeight;  // 0: nothing
        std::array<int, 2> firstPixel;               // of the frame
    };
    const Case cases[] = {
        {0, 0, 4, 3, 4, 3, {0, 0}},          // the whole frame
        {-2, -1, 4, 3, 2, 2, {0, 0}},        // over the top-left corner
        {3, 2, 10, 10, 1, 1, {3, 2}},        // over the bottom-right corner
        {1, 0, huge, huge, 3, 3, {1, 0}},    // sizes at the type's limit
        {4, 0, 2, 2, 0, 0, {0, 0}},          // right of the frame
        {0, -5, 4, 5, 0, 0, {0, 0}},         // above it
        {0, 0, 0, 3, 0, 0, {0, 0}},          // empty
        {-huge, 0, 2, 2, 0, 0, {0, 0}},      // far left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        const auto image = PipeWireFrameStream::crop(bytes.data(), 4, 3, 24, Layout::bgrx, c.x, c.y, c.width, c.height);
        if (c.expectedWidth == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.expectedWidth);
        EXPECT_EQ(image->height, c.expectedHeight);
        EXPECT_EQ(image->pixels.size(), std::size_t(c.expectedWidth * c.expectedHeight * 4));
        const int fx = c.firstPixel[0], fy = c.firstPixel[1];
        EXPECT_EQ(pixel(*image, 0, 0), (std::array{10 * fx + fy, 100 + fy, 200 - fx, 255}));
    }
}

TEST(PipeWireFrameStream, ABrokenConnectionFailsAtOnce) {
    EXPECT_FALSE(PipeWireFrameStream::open(-1, 42));
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ::close(pipe[1]);
    // Not a PipeWire socket: the stream either refuses or ends at once; it
    // never reports a frame.
    auto stream = PipeWireFrameStream::open(pipe[0], 42);
    if (stream) {
        EXPECT_FALSE((*stream)->waitForFrame(std::chrono::seconds(5)));
        EXPECT_FALSE((*stream)->grab(0, 0, 10, 10));
    }
}

}  // namespace
}  // namespace tavrin::platform
