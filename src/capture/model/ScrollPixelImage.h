#pragma once
// One frame or the stitched result of a scrolling screenshot: width × height
// pixels, row-major, four bytes a pixel (red, green, blue, alpha
// premultiplied), no padding between rows. Plain value; no Qt.

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

struct ScrollPixelImage {
    // Neither side of a frame nor of the stitched image may exceed this.
    static constexpr std::int64_t maximumSide = 16000;

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;

    bool operator==(const ScrollPixelImage&) const = default;

    // A frame the stitcher can use: at least 2 × 2, exactly width·height·4
    // bytes.
    bool isUsable() const;
    // Rows and columns exchanged: pixel (x, y) of the result is pixel (y, x)
    // of this image.
    ScrollPixelImage transposed() const;
    // Inserts `count` rows of `source`, starting at its row `from`, before
    // row `at` of this image (`at` == height appends). Does nothing when the
    // widths differ, a range is out of bounds, `count` < 1, or the result
    // would be taller than `maximumSide`.
    void insertRows(const ScrollPixelImage& source, std::int64_t from, std::int64_t count, std::int64_t at);
    // Overwrites `count` rows from row `at` with the rows of `source` from
    // `from` (same bounds rules as insertRows; the height stays).
    void replaceRows(const ScrollPixelImage& source, std::int64_t from, std::int64_t count, std::int64_t at);

    // A frame made from captured bytes; nothing when a side is below 2 or
    // above `maximumSide`, or the byte count does not match.
    static std::optional<ScrollPixelImage> make(std::int64_t width, std::int64_t height,
                                                std::vector<std::uint8_t> pixels);
};

}  // namespace tavrin
