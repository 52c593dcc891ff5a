// Reading the screen of the virtual display: two windows of known colours,
// side by side, read back through the grabber, also where the rectangle
// reaches past the screen's edge.

#include "platform/linux/x11/XcbScreenGrabber.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tavrin {
namespace {

struct Window {
    xcb_connection_t* c = nullptr;
    xcb_window_t id = 0;
    Window(xcb_connection_t* connection, const xcb_screen_t* screen, std::int16_t x, std::int16_t y, std::uint32_t rgb)
        : c(connection), id(xcb_generate_id(connection)) {
        const std::uint32_t values[] = {rgb, 1};  // background pixel, override-redirect
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, x, y, 40, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, id);
        xcb_flush(c);
    }
    ~Window() {
        xcb_destroy_window(c, id);
        xcb_flush(c);
    }
};

std::array<std::uint8_t, 3> at(const platform::ScreenImage& image, std::int64_t x, std::int64_t y) {
    const auto* p = image.pixels.data() + (y * image.width + x) * 4;
    return {p[0], p[1], p[2]};
}

TEST(XcbScreenGrabber, ReadsWhatTheWindowsShow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh";
    auto grabber = platform::XcbScreenGrabber::connect();
    ASSERT_TRUE(grabber) << grabber.error();
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    {
        Window red(c, screen, 100, 50, 0xd02010);
        Window blue(c, screen, 140, 50, 0x1040e0);
        std::optional<platform::ScreenImage> image;
        for (int i = 0; i < 100; ++i) {
            image = (*grabber)->grab(90, 40, 100, 50);
            // Both windows drawn (the second may still be on its way).
            if (image && at(*image, 15, 15) == std::array<std::uint8_t, 3>{0xd0, 0x20, 0x10} &&
                at(*image, 60, 30) == std::array<std::uint8_t, 3>{0x10, 0x40, 0xe0}) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 100);
        EXPECT_EQ(image->height, 50);
        EXPECT_EQ(at(*image, 15, 15), (std::array<std::uint8_t, 3>{0xd0, 0x20, 0x10}));
        EXPECT_EQ(at(*image, 60, 30), (std::array<std::uint8_t, 3>{0x10, 0x40, 0xe0}));
        EXPECT_EQ(image->pixels[3], 255);

        // Past the top-left corner: only the part on the screen.
        const auto corner = (*grabber)->grab(-10, -20, 50, 50);
        ASSERT_TRUE(corner);
        EXPECT_EQ(corner->width, 40);
        EXPECT_EQ(corner->height, 30);
        EXPECT_FALSE((*grabber)->grab(-100, -100, 50, 50)) << "wholly off the screen";
    }
    xcb_disconnect(c);
}

}  // namespace
}  // namespace tavrin
