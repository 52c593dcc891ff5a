// One stitch step of a scrolling screenshot: two 1920 × 1080 frames of a
// page of text, the second scrolled by 48 rows (target: under 60 ms on one
// core, a frame arrives every 60 ms). And a session of 20 such frames: the
// canvas's bytes, which stay below 1920 · 4 · 16000.
#include "capture/model/ScrollImageStitcher.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using tavrin::ScrollImageStitcher;
using tavrin::ScrollPixelImage;

constexpr std::int64_t frameWidth = 1920;
constexpr std::int64_t frameHeight = 1080;

std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    return x ^ (x >> 16);
}

// A page of text lines 24 rows apart, with a fixed 64-row toolbar on top.
const ScrollPixelImage& page() {
    static const ScrollPixelImage image = [] {
        const std::int64_t height = 6000;
        ScrollPixelImage p{.width = frameWidth, .height = height,
                           .pixels = std::vector<std::uint8_t>(std::size_t(frameWidth * height * 4), 255)};
        for (std::int64_t y = 0; y < height; ++y) {
            if (y % 24 < 4 || y % 24 > 18) continue;
            for (std::int64_t x = 40; x < frameWidth - 40; ++x) {
                if (mix(std::uint32_t(y / 24) * 977U + std::uint32_t(x / 9)) % 3 == 0) continue;
                if (mix(std::uint32_t(y * 131 + x)) & 1U) {
                    std::uint8_t* px = p.pixels.data() + (y * frameWidth + x) * 4;
                    px[0] = px[1] = px[2] = 30;
                }
            }
        }
        return p;
    }();
    return image;
}

ScrollPixelImage frameAt(std::int64_t offset) {
    ScrollPixelImage frame{.width = frameWidth, .height = 0, .pixels = {}};
    frame.insertRows(page(), 0, 64, 0);  // the toolbar: the page's first rows, fixed
    frame.insertRows(page(), 64 + offset, frameHeight - 64, frame.height);
    return frame;
}

void BM_StitchStep1080p(benchmark::State& state) {
    const ScrollPixelImage first = frameAt(0);
    const ScrollPixelImage second = frameAt(48);
    std::optional<ScrollImageStitcher> stitcher;
    for (auto _ : state) {
        state.PauseTiming();
        stitcher.reset();  // ending a capture is no part of a step
        stitcher.emplace();
        stitcher->start(first);
        stitcher->append(frameAt(0));  // decides nothing: alike
        state.ResumeTiming();
        benchmark::DoNotOptimize(stitcher->append(second));
    }
}
BENCHMARK(BM_StitchStep1080p)->Unit(benchmark::kMillisecond);

void BM_StitchStepWithAxisDecided(benchmark::State& state) {
    ScrollImageStitcher stitcher;
    stitcher.start(frameAt(0));
    stitcher.append(frameAt(48));
    std::int64_t offset = 48;
    std::optional<ScrollPixelImage> next;
    for (auto _ : state) {
        offset += 48;
        if (offset > 4000) {
            state.PauseTiming();
            stitcher = ScrollImageStitcher{};
            stitcher.start(frameAt(0));
            stitcher.append(frameAt(48));
            offset = 96;
            state.ResumeTiming();
        }
        // Making the frame is the screen's work, not the stitcher's.
        state.PauseTiming();
        next.reset();
        next = frameAt(offset);
        state.ResumeTiming();
        benchmark::DoNotOptimize(stitcher.append(*next));
    }
}
BENCHMARK(BM_StitchStepWithAxisDecided)->Unit(benchmark::kMillisecond);

// A frame the scroll outran: nothing joins it, so every shift is tried at
// full resolution before it is rejected (lines that differ give up early).
void BM_OutrunFrame1080p(benchmark::State& state) {
    const ScrollPixelImage first = frameAt(0);
    const ScrollPixelImage far = frameAt(1000);
    std::optional<ScrollImageStitcher> stitcher;
    for (auto _ : state) {
        state.PauseTiming();
        stitcher.reset();
        stitcher.emplace();
        stitcher->start(first);
        state.ResumeTiming();
        benchmark::DoNotOptimize(stitcher->append(far));
    }
}
BENCHMARK(BM_OutrunFrame1080p)->Unit(benchmark::kMillisecond);

// Numbered rows with their text at the left only, between the points a
// row's signature samples: the signatures see nothing move, the shift is
// found at full resolution.
const ScrollPixelImage& sparsePage() {
    static const ScrollPixelImage image = [] {
        const std::int64_t height = 3000;
        ScrollPixelImage p{.width = frameWidth, .height = height,
                           .pixels = std::vector<std::uint8_t>(std::size_t(frameWidth * height * 4), 250)};
        for (std::int64_t y = 0; y < height; ++y) {
            if (y % 28 < 8 || y % 28 > 20) continue;
            for (std::int64_t x = 30; x < 66; ++x) {
                if (mix(std::uint32_t(y / 28) * 131U + std::uint32_t(y % 28) * 17U + std::uint32_t(x)) & 1U) {
                    std::uint8_t* px = p.pixels.data() + (y * frameWidth + x) * 4;
                    px[0] = px[1] = px[2] = 30;
                }
            }
        }
        return p;
    }();
    return image;
}

void BM_SparseRowsJoinedAtFullResolution(benchmark::State& state) {
    ScrollPixelImage first{.width = frameWidth, .height = 0, .pixels = {}};
    first.insertRows(sparsePage(), 0, frameHeight, 0);
    ScrollPixelImage second{.width = frameWidth, .height = 0, .pixels = {}};
    second.insertRows(sparsePage(), 258, frameHeight, 0);
    std::optional<ScrollImageStitcher> stitcher;
    for (auto _ : state) {
        state.PauseTiming();
        stitcher.reset();
        stitcher.emplace();
        stitcher->start(first);
        state.ResumeTiming();
        benchmark::DoNotOptimize(stitcher->append(second));
    }
}
BENCHMARK(BM_SparseRowsJoinedAtFullResolution)->Unit(benchmark::kMillisecond);

void BM_SessionOf20Frames(benchmark::State& state) {
    std::vector<ScrollPixelImage> frames;
    for (int i = 0; i < 20; ++i) frames.push_back(frameAt(i * 100));
    double bytes = 0;
    for (auto _ : state) {
        ScrollImageStitcher stitcher;
        stitcher.start(frames[0]);
        for (std::size_t i = 1; i < frames.size(); ++i) stitcher.append(frames[i]);
        bytes = double(stitcher.width() * stitcher.height() * 4);
    }
    state.counters["canvas_bytes"] = bytes;
    state.counters["limit_bytes"] = double(frameWidth * 4 * 16000);
}
BENCHMARK(BM_SessionOf20Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
