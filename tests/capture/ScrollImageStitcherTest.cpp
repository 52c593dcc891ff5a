// The stitcher against synthetic scrolling scenes: a tall page of text-like
// rows seen through a viewport with a fixed header and footer, scrolled by
// known offsets. Where every frame is an exact window of the page, the
// stitched image must be that page, pixel for pixel.

#include "capture/model/ScrollImageStitcher.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tavrin {
namespace {

using namespace scroll_stitch;

constexpr std::int64_t pageWidth = 200;

std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

void setPixel(ScrollPixelImage& image, std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    auto* p = image.pixels.data() + (y * image.width + x) * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 255;
}

// Lines of "glyphs" 16 rows apart on white; `ink` is the glyphs' gray.
ScrollPixelImage page(std::int64_t height, std::uint8_t ink = 20, std::uint32_t seed = 1) {
    ScrollPixelImage image{.width = pageWidth, .height = height,
                           .pixels = std::vector<std::uint8_t>(std::size_t(pageWidth * height * 4), 255)};
    for (std::int64_t y = 0; y < height; ++y) {
        const std::int64_t line = y / 16;
        const std::int64_t inLine = y % 16;
        if (inLine < 3 || inLine > 12) continue;
        for (std::int64_t x = 0; x < pageWidth; ++x) {
            const std::uint32_t glyph = mix(seed * 7919U + std::uint32_t(line) * 131U + std::uint32_t(x / 5));
            if ((glyph & 3U) != 0 && (mix(glyph + std::uint32_t(inLine)) & 1U)) setPixel(image, x, y, ink, ink, ink);
        }
    }
    return image;
}

ScrollPixelImage band(std::int64_t height, std::uint8_t tone) {
    ScrollPixelImage image{.width = pageWidth, .height = height,
                           .pixels = std::vector<std::uint8_t>(std::size_t(pageWidth * height * 4), 0)};
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < pageWidth; ++x) {
            setPixel(image, x, y, tone, std::uint8_t(tone / 2 + (x % 40 < 20 ? 30 : 0)), std::uint8_t(255 - tone));
        }
    }
    return image;
}

// What a viewport shows: the header, the page from row `offset`, the footer.
struct Viewport {
    ScrollPixelImage content;
    ScrollPixelImage header;
    ScrollPixelImage footer;
    std::int64_t visible = 230;

    ScrollPixelImage frame(std::int64_t offset) const {
        ScrollPixelImage image{.width = pageWidth, .height = 0, .pixels = {}};
        image.insertRows(header, 0, header.height, 0);
        image.insertRows(content, offset, visible, image.height);
        image.insertRows(footer, 0, footer.height, image.height);
        return image;
    }
    // The whole page between `first` and `last` rows as one stitched image.
    ScrollPixelImage expected(std::int64_t first, std::int64_t last) const {
        ScrollPixelImage image{.width = pageWidth, .height = 0, .pixels = {}};
        image.insertRows(header, 0, header.height, 0);
        image.insertRows(content, first, last - first, image.height);
        image.insertRows(footer, 0, footer.height, image.height);
        return image;
    }
};

Viewport viewport(std::uint8_t ink = 20, std::int64_t headerRows = 40, std::int64_t footerRows = 30) {
    return Viewport{.content = page(2400, ink), .header = band(headerRows, 200), .footer = band(footerRows, 90)};
}

std::string describe(const ScrollStitchOutcome& outcome) {
    if (const auto* a = std::get_if<Appended>(&outcome)) {
        return std::string("appended ") + (a->axis == ScrollStitchAxis::vertical ? "v " : "h ") + std::to_string(a->rows);
    }
    if (std::holds_alternative<Unchanged>(outcome)) return "unchanged";
    if (const auto* r = std::get_if<Rejected>(&outcome)) return r->outran ? "outran" : "rejected";
    return "limit";
}

TEST(ScrollImageStitcher, ScrollingDownUnderAFixedHeaderAndFooterStitchesThePageExactly) {
    const Viewport view = viewport();
    ScrollImageStitcher stitcher;
    stitcher.start(view.frame(0));
    const auto bands = compareScrollFrames(view.frame(0), view.frame(30), 300, 16000);
    EXPECT_EQ(bands.kind, ScrollFrameComparison::Kind::match);
    EXPECT_EQ(bands.shift, 30);
    EXPECT_GE(bands.topBand, 40);
    EXPECT_GE(bands.bottomBand, 30);

    const std::pair<std::int64_t, const char*> steps[] = {
        {30, "appended v 30"}, {30, "unchanged"}, {75, "appended v 45"}, {135, "appended v 60"},
        {136, "appended v 1"}, {236, "appended v 100"},
    };
    for (const auto& [offset, expected] : steps) EXPECT_EQ(describe(stitcher.append(view.frame(offset))), expected) << offset;
    EXPECT_EQ(stitcher.axis(), ScrollStitchAxis::vertical);
    ASSERT_TRUE(stitcher.stitchedImage());
    EXPECT_EQ(stitcher.height(), 40 + 236 + 230 + 30);
    EXPECT_TRUE(*stitcher.stitchedImage() == view.expected(0, 236 + 230));
}

TEST(ScrollImageStitcher, ScrollingUpInsertsBelowTheHeader) {
    const Viewport view = viewport();
    ScrollImageStitcher stitcher;
    stitcher.start(view.frame(400));
    for (const std::int64_t offset : {360, 300, 250}) {
        EXPECT_EQ(describe(stitcher.append(view.frame(offset))), "appended v " + std::to_string((offset == 360 ? 400 : offset == 300 ? 360 : 300) - offset));
    }
    EXPECT_TRUE(*stitcher.stitchedImage() == view.expected(250, 400 + 230));
}

TEST(ScrollImageStitcher, HorizontalScrollingIsStitchedOnTransposedFramesAndReturnedUpright) {
    const Viewport view = viewport(20, 0, 0);
    ScrollImageStitcher stitcher;
    stitcher.start(view.frame(0).transposed());
    EXPECT_EQ(describe(stitcher.append(view.frame(40).transposed())), "appended h 40");
    EXPECT_EQ(describe(stitcher.append(view.frame(90).transposed())), "appended h 50");
    EXPECT_EQ(stitcher.width(), 90 + 230);
    EXPECT_EQ(stitcher.height(), pageWidth);
    EXPECT_TRUE(*stitcher.stitchedImage() == view.expected(0, 90 + 230).transposed());
}

// A jump too far to measure, on a faint page: the frames differ only a
// little, yet nothing joins them, so the scroll outran the capture. The
// reference must stay, or the rows between would be skipped without a
// trace once the next frame measures against the jumped one.
TEST(ScrollImageStitcher, AnUnmeasuredJumpKeepsTheReferenceSoNoRowsGoMissing) {
    const Viewport view = viewport(215);
    ScrollImageStitcher stitcher;
    stitcher.start(view.frame(0));
    ASSERT_EQ(describe(stitcher.append(view.frame(20))), "appended v 20");
    EXPECT_EQ(describe(stitcher.append(view.frame(220))), "outran");
    EXPECT_NE(describe(stitcher.append(view.frame(230))), "appended v 10") << "measured against the jumped frame";
    EXPECT_EQ(describe(stitcher.append(view.frame(100))), "appended v 80");
    EXPECT_TRUE(*stitcher.stitchedImage() == view.expected(0, 100 + 230));
}

TEST(ScrollImageStitcher, NoisyFramesStillFindTheirShift) {
    const Viewport view = viewport();
    std::mt19937 random(7);
    auto noisy = [&](ScrollPixelImage image) {
        std::uniform_int_distribution<int> noise(-4, 4);
        for (auto& byte : image.pixels) byte = std::uint8_t(std::clamp(int(byte) + noise(random), 0, 255));
        return image;
    };
    ScrollImageStitcher stitcher;
    stitcher.start(noisy(view.frame(0)));
    for (const std::int64_t offset : {25, 70, 130, 131, 200}) stitcher.append(noisy(view.frame(offset)));
    EXPECT_EQ(stitcher.height(), 40 + 200 + 230 + 30);
}

TEST(ScrollImageStitcher, StopsAtTheLengthLimitAndKeepsWhatItHas) {
    const Viewport view = viewport();
    ScrollImageStitcher stitcher;
    stitcher.maxScrollLength = 300 + 50;
    stitcher.start(view.frame(0));
    EXPECT_EQ(describe(stitcher.append(view.frame(40))), "appended v 40");
    EXPECT_EQ(describe(stitcher.append(view.frame(60))), "limit") << "340 + 20 rows is past 350";
    EXPECT_EQ(stitcher.height(), 340);
    EXPECT_EQ(describe(stitcher.append(view.frame(50))), "appended v 10") << "exactly at the limit";
    EXPECT_EQ(stitcher.height(), 350);
}

TEST(ScrollImageStitcher, RefusesFramesItCannotUse) {
    const Viewport view = viewport();
    ScrollImageStitcher unstarted;
    unstarted.start(ScrollPixelImage{.width = 10, .height = 1, .pixels = std::vector<std::uint8_t>(40)});
    EXPECT_EQ(describe(unstarted.append(view.frame(0))), "rejected");
    EXPECT_FALSE(unstarted.stitchedImage());

    ScrollImageStitcher stitcher;
    stitcher.start(view.frame(0));
    ScrollPixelImage smaller = view.frame(10);
    smaller.height -= 1;
    smaller.pixels.resize(smaller.pixels.size() - pageWidth * 4);
    ScrollPixelImage shortBytes = view.frame(10);
    shortBytes.pixels.pop_back();
    EXPECT_EQ(describe(stitcher.append(smaller)), "rejected");
    EXPECT_EQ(describe(stitcher.append(shortBytes)), "rejected");
    EXPECT_EQ(describe(stitcher.append(page(300, 20, 99))), "outran") << "another page altogether: nothing joins it";
    EXPECT_EQ(describe(stitcher.append(view.frame(10))), "appended v 10") << "the reference stayed";
}

// Columns are read in place rather than by transposing the frame: the two
// must agree, for narrow and wide frames alike (the margins change with the
// length of a line).
TEST(ScrollImageStitcher, ColumnSignaturesAreTheRowSignaturesOfTheTransposedFrame) {
    for (const std::int64_t height : {2, 9, 79, 80, 139, 140, 500}) {
        ScrollPixelImage image = page(height, 20, std::uint32_t(height));
        EXPECT_EQ(scrollLineSignatures(image, true), scrollLineSignatures(image.transposed(), false)) << height;
    }
}

// Rows that look alike to a row's signature points and differ only by a
// "number" a few pixels wide between two of them: the signatures match a
// shift a whole number of rows off; only the full pixels tell.
TEST(ScrollImageStitcher, RowsThatDifferOnlyBetweenTheSignaturePointsJoinByTheirNumbers) {
    ScrollPixelImage numbered{.width = pageWidth, .height = 1600,
                              .pixels = std::vector<std::uint8_t>(std::size_t(pageWidth * 1600 * 4), 255)};
    for (std::int64_t y = 0; y < numbered.height; ++y) {
        const std::int64_t row = y / 20;
        if (y % 20 < 4 || y % 20 > 15) continue;
        for (std::int64_t x = 30; x < pageWidth - 10; ++x) {
            if (x % 9 < 4) setPixel(numbered, x, y, 40, 40, 40);
        }
        // Columns 22 to 26 lie between the points at 21 and 28.
        for (std::int64_t x = 22; x <= 26; ++x) {
            if (mix(std::uint32_t(row * 16 + y % 20) * 5U + std::uint32_t(x)) & 1U) setPixel(numbered, x, y, 0, 0, 0);
        }
    }
    const Viewport view{.content = numbered, .header = band(0, 0), .footer = band(0, 0)};
    ScrollImageStitcher stitcher;
    stitcher.start(view.frame(0));
    EXPECT_EQ(describe(stitcher.append(view.frame(130))), "appended v 130") << "not 10: the rows' look repeats every 20";
    EXPECT_EQ(describe(stitcher.append(view.frame(330))), "outran") << "200 is past the 180 a frame can follow";
    EXPECT_EQ(describe(stitcher.append(view.frame(240))), "appended v 110") << "the reference stayed";
    EXPECT_TRUE(*stitcher.stitchedImage() == view.expected(0, 240 + 230));
}

// What changes in one place while the page scrolls (a picture that
// finished loading, a caret) does not keep the frame from joining; changes
// in two places do, and the frame is then outrun rather than joined.
TEST(ScrollImageStitcher, AChangeInOnePlaceStillJoinsAndChangesInTwoDoNot) {
    const Viewport view = viewport();
    auto paint = [](ScrollPixelImage image, std::int64_t top, std::int64_t rows) {
        for (std::int64_t y = top; y < top + rows; ++y) {
            for (std::int64_t x = 60; x < 140; ++x) setPixel(image, x, y, 200, 40, 40);
        }
        return image;
    };
    ScrollImageStitcher stitcher;
    stitcher.start(view.frame(0));
    EXPECT_EQ(describe(stitcher.append(paint(view.frame(40), 100, 40))), "appended v 40");
    EXPECT_EQ(describe(stitcher.append(paint(paint(view.frame(80), 60, 12), 180, 12))), "outran");
}

// Real frames (tests/fixtures/scrolling/README.md): a page of numbered rows
// that differ only in their digits, at the left, where few of a
// signature's points fall.
std::vector<ScrollPixelImage> recordedFrames(const char* name) {
    std::vector<ScrollPixelImage> frames;
    for (int i = 0;; ++i) {
        const QString path = QString(TAVRIN_FIXTURE_DIR "/scrolling/%1/frame-%2.png").arg(name).arg(i, 2, 10, QChar('0'));
        const QImage image = QImage(path).convertToFormat(QImage::Format_RGBA8888);
        if (image.isNull()) break;
        ScrollPixelImage frame{.width = image.width(), .height = image.height(), .pixels = {}};
        for (int y = 0; y < image.height(); ++y) {
            frame.pixels.insert(frame.pixels.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 4);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// Where a frame lies in the stitched image, row for row, at or below `from`.
std::optional<std::int64_t> findFrame(const ScrollPixelImage& image, const ScrollPixelImage& frame, std::int64_t from) {
    for (std::int64_t at = from; at + frame.height <= image.height; ++at) {
        if (std::equal(frame.pixels.begin(), frame.pixels.end(), image.pixels.begin() + std::ptrdiff_t(at * frame.width * 4))) {
            return at;
        }
    }
    return std::nullopt;
}

// Every frame is either in the stitched image row for row, below the one
// before, or reported as outrun; and the frames found make up the whole
// image: nothing in it was joined at a wrong row, nothing lost unsaid.
TEST(ScrollImageStitcher, RecordedScrollingIsJoinedRightOrReportedAsOutrun) {
    struct Case {
        const char* name;
        std::int64_t least;  // the stitched height at least
    };
    // Slowly, every notch joins: 400 rows and the 6 notches' 517 the frames saw.
    for (const Case& c : {Case{"slow", 400 + 517}, Case{"flick", 400}}) {
        SCOPED_TRACE(c.name);
        const auto frames = recordedFrames(c.name);
        ASSERT_GE(frames.size(), 5U);
        ScrollImageStitcher stitcher;
        stitcher.start(frames[0]);
        std::vector<std::string> outcomes;
        for (std::size_t i = 1; i < frames.size(); ++i) outcomes.push_back(describe(stitcher.append(frames[i])));
        const auto image = stitcher.stitchedImage();
        ASSERT_TRUE(image);
        EXPECT_GE(image->height, c.least);
        std::int64_t from = 0;
        std::int64_t covered = 0;  // rows of the image that frames found account for
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto at = findFrame(*image, frames[i], from);
            if (!at) {
                EXPECT_EQ(outcomes[i - 1], "outran") << "frame " << i << " is not in the image, and not reported";
                continue;
            }
            EXPECT_LE(*at, covered) << "frame " << i << " leaves rows before it that no frame shows";
            covered = std::max(covered, *at + frames[i].height);
            from = *at;
        }
        EXPECT_EQ(covered, image->height) << "rows at the end that no frame shows";
        if (std::string(c.name) == "flick") {
            EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), "outran"), outcomes.end());
        }
    }
}

TEST(ScrollPixelImage, MakeChecksSidesAndBytes) {
    EXPECT_TRUE(ScrollPixelImage::make(2, 2, std::vector<std::uint8_t>(16)));
    EXPECT_FALSE(ScrollPixelImage::make(1, 2, std::vector<std::uint8_t>(8)));
    EXPECT_FALSE(ScrollPixelImage::make(16001, 2, std::vector<std::uint8_t>(16001 * 8)));
    EXPECT_FALSE(ScrollPixelImage::make(2, 2, std::vector<std::uint8_t>(15)));
}

}  // namespace
}  // namespace tavrin
