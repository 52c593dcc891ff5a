/*
 * Stores and edits raw four-byte-per-pixel images whose rows can be moved as plain byte ranges,
 * because no padding separates them. Everything rests on the byte count equalling width · height ·
 * 4; make() and isUsable() test that, while the other methods compute offsets from it unchecked.
 * The row edits turn row numbers into byte offsets and silently leave the image as it was when a
 * range does not fit.
 */
#include "capture/model/ScrollPixelImage.h"

#include <algorithm>
#include <cstring>

namespace tavrin {

bool ScrollPixelImage::isUsable() const {
    return width >= 2 && height >= 2 && pixels.size() == static_cast<std::size_t>(width * height * 4);
}

ScrollPixelImage ScrollPixelImage::transposed() const {
    ScrollPixelImage result{.width = height, .height = width, .pixels = std::vector<std::uint8_t>(pixels.size())};
    // Blocks of 32 × 32 pixels keep both sides in the cache.
    constexpr std::int64_t block = 32;
    // Moves each pixel as one 32-bit unit, so its four channel bytes keep their order.
    const auto* source = reinterpret_cast<const std::uint32_t*>(pixels.data());
    auto* target = reinterpret_cast<std::uint32_t*>(result.pixels.data());
    for (std::int64_t y0 = 0; y0 < height; y0 += block) {
        for (std::int64_t x0 = 0; x0 < width; x0 += block) {
            const std::int64_t y1 = std::min(y0 + block, height);
            const std::int64_t x1 = std::min(x0 + block, width);
            for (std::int64_t y = y0; y < y1; ++y) {
                // The result's row length is this image's height: in a 3 × 2 image, pixel (2, 0)
                // goes from index 2 to index 2 · 2 + 0 = 4.
                for (std::int64_t x = x0; x < x1; ++x) target[x * height + y] = source[y * width + x];
            }
        }
    }
    return result;
}

void ScrollPixelImage::insertRows(const ScrollPixelImage& source, std::int64_t from, std::int64_t count,
                                  std::int64_t at) {
    if (count < 1 || source.width != width || from < 0 || at < 0 || at > height || from + count > source.height ||
        height + count > maximumSide) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::size_t needed = pixels.size() + static_cast<std::size_t>(count) * rowBytes;
    // With full storage of 1080 rows, adding 100 reserves 2160 rows; from 9000 rows, doubling is
    // cut to 16000. The height check above keeps the needed size within that cap.
    if (pixels.capacity() < needed) {
        // Doubling, capped at the largest image the stitcher makes.
        const std::size_t cap = rowBytes * static_cast<std::size_t>(maximumSide);
        pixels.reserve(std::min(std::max(needed, pixels.size() * 2), cap));
    }
    // Taken from `source`, which must be another image, since a vector cannot insert a range of
    // itself.
    const auto first = source.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(from) * rowBytes);
    pixels.insert(pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(at) * rowBytes), first,
                  first + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(count) * rowBytes));
    // Raised last, so a failed reservation leaves the height matching the bytes.
    height += count;
}

void ScrollPixelImage::replaceRows(const ScrollPixelImage& source, std::int64_t from, std::int64_t count,
                                   std::int64_t at) {
    if (count < 1 || source.width != width || from < 0 || at < 0 || at + count > height ||
        from + count > source.height) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // memcpy requires that the two row ranges do not overlap in memory.
    std::memcpy(pixels.data() + static_cast<std::size_t>(at) * rowBytes,
                source.pixels.data() + static_cast<std::size_t>(from) * rowBytes,
                static_cast<std::size_t>(count) * rowBytes);
}

std::optional<ScrollPixelImage> ScrollPixelImage::make(std::int64_t width, std::int64_t height,
                                                       std::vector<std::uint8_t> pixels) {
    // Bounding the sides first keeps the product below from overflowing.
    if (width < 2 || height < 2 || width > maximumSide || height > maximumSide) return std::nullopt;
    if (pixels.size() != static_cast<std::size_t>(width * height * 4)) return std::nullopt;
    return ScrollPixelImage{.width = width, .height = height, .pixels = std::move(pixels)};
}

}  // namespace tavrin
