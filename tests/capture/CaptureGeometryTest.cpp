// From a selection on the screen to the pixels of its image.

#include "capture/model/CaptureGeometry.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(PixelCropRect, ScalesOutwardsAndClips) {
    struct Case {
        const char* name;
        CaptureRect selection;
        double screenWidth, screenHeight;
        long pixelWidth, pixelHeight;
        std::optional<PixelRect> expected;
    };
    const Case cases[] = {
        // 2× screen: floor of the start, ceil of the end on each axis.
        {"double scale", {10.3, 129.4, 100, 50}, 1000, 800, 2000, 1600, PixelRect{20, 258, 201, 101}},
        {"same scale", {5, 6, 10, 20}, 100, 100, 100, 100, PixelRect{5, 6, 10, 20}},
        {"partly outside", {-20, 90, 50, 50}, 100, 100, 100, 100, PixelRect{0, 90, 30, 10}},
        {"wholly outside", {120, 0, 10, 10}, 100, 100, 100, 100, std::nullopt},
        {"one point wide", {10, 10, 1, 30}, 100, 100, 100, 100, std::nullopt},
        {"empty screen", {10, 10, 10, 10}, 0, 100, 100, 100, std::nullopt},
        {"no pixels", {10, 10, 10, 10}, 100, 100, 0, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pixelCropRect(c.selection, c.screenWidth, c.screenHeight, c.pixelWidth, c.pixelHeight), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace tavrin
