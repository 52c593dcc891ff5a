#pragma once
// Rectangles of the screenshot views in plain numbers (points on a screen,
// or pixels of an image): origin at the top-left corner, y growing
// downwards, as Qt and X11 draw. No Qt.

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavrin {

struct CaptureRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const CaptureRect&) const = default;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool contains(double px, double py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    // Overlap with positive area.
    bool intersects(const CaptureRect& other) const {
        return x < other.right() && other.x < right() && y < other.bottom() && other.y < bottom();
    }
    // The common part; nothing when the two do not overlap.
    std::optional<CaptureRect> intersected(const CaptureRect& other) const {
        const double left = std::max(x, other.x);
        const double top = std::max(y, other.y);
        const double r = std::min(right(), other.right());
        const double b = std::min(bottom(), other.bottom());
        if (r <= left || b <= top) return std::nullopt;
        return CaptureRect{left, top, r - left, b - top};
    }
    CaptureRect grown(double by) const { return {x - by, y - by, width + 2 * by, height + 2 * by}; }
    // The rectangle spanned by two corners, in either order.
    static CaptureRect spanning(double x0, double y0, double x1, double y1) {
        return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
    }
};

// A rectangle of whole pixels.
struct PixelRect {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The whole pixels of the display image that a selection on the screen
// covers: the selection is clipped to the screen, must be more than 1 point
// each way, and is scaled to the image's pixels with outward rounding; the
// result is clipped to the image and must be more than 1 pixel each way.
// `screenWidth`/`screenHeight` are the screen's size in points, the pixel
// sizes those of the image of that screen.
std::optional<PixelRect> pixelCropRect(const CaptureRect& selection, double screenWidth, double screenHeight,
                                       long pixelWidth, long pixelHeight);

}  // namespace tavrin
