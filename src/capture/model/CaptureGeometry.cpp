/*
 * Converts a selection in screen points to whole image pixels, clipped to both screen and image.
 */
#include "capture/model/CaptureGeometry.h"

namespace tavrin {

std::optional<PixelRect> pixelCropRect(const CaptureRect& selection, double screenWidth, double screenHeight,
                                       long pixelWidth, long pixelHeight) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(screenWidth > 0) || !(screenHeight > 0) || pixelWidth <= 0 || pixelHeight <= 0) return std::nullopt;
    const auto clipped = selection.intersected({0, 0, screenWidth, screenHeight});
    if (!clipped || !(clipped->width > 1) || !(clipped->height > 1)) return std::nullopt;
    const double sx = double(pixelWidth) / screenWidth;
    const double sy = double(pixelHeight) / screenHeight;
    // At a scale of 1.5, x 10.5 and width 20 become floor(15.75) = 15 and ceil(45.75) = 46, so 31
    // pixels.
    const long x0 = std::max(0L, long(std::floor(clipped->x * sx)));
    const long y0 = std::max(0L, long(std::floor(clipped->y * sy)));
    const long x1 = std::min(pixelWidth, long(std::ceil(clipped->right() * sx)));
    const long y1 = std::min(pixelHeight, long(std::ceil(clipped->bottom() * sy)));
    if (x1 - x0 <= 1 || y1 - y0 <= 1) return std::nullopt;
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace tavrin
