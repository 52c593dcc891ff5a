#pragma once
// Stitches the frames of a scrolling screenshot into one tall (or wide)
// image. Pure computation on pixel buffers; one frame at a time, on the
// capture engine's thread.
//
// How a frame is placed:
//   - Each row is reduced to a signature of at most 24 gray samples spread
//     across its width (side margins skip scroll bars and borders), so a
//     1920 × 1080 frame is compared as 1080 × 24 bytes.
//   - Fixed bands: rows at the top and bottom whose signatures agree in both
//     frames (mean difference ≤ 10) form a header and a footer, at least 8
//     rows and at most 42 % of the height each, leaving at least 16 rows
//     between them. They are left out of the measurement and never repeated.
//   - The shift: for s = 1, 2, … every shift +s and −s is scored by the mean
//     difference of the overlapping rows (sampled down to about 240 rows);
//     at least 22 % of the rows between the bands (12 at the least) must
//     overlap. A later candidate wins only when it is better by more than
//     0.35, so small and positive shifts win ties; the search stops at the
//     first score of 3 or less.
//   - A shift is accepted when its score is at most 14 and it explains the
//     frames clearly better (by more than 2) than no shift at all. Frames
//     whose overall difference is below 3 are unchanged.
//   - Accepted: the newly revealed rows are inserted above the footer (or
//     below the header when scrolling up), and the bands are refreshed with
//     the latest frame's rows.
//   - The axis: the first movement decides between vertical and horizontal
//     scrolling. Horizontal scrolling is handled by transposing every frame,
//     so one vertical stitcher serves both; after that, a frame that moved
//     across the axis is rejected.
//
// Confirming at full resolution: the signatures see 24 points of a row, so
// a page of similar rows whose differences lie between those points (a list
// of numbered rows, text on one side only) looks unchanged when it moved,
// or matches at a shift one row too far. Every join and every "unchanged"
// is therefore checked on every pixel of the overlap, in gray, in blocks of
// 8: a line disagrees where a block differs by a mean of more than 24. The
// overlap confirms the shift when the lines that disagree are at most a
// quarter of it and lie in one run (a blinking caret, a spinner or a
// picture that finished loading differs in one place; content joined at
// the wrong row differs row after row), and
// the fixed bands agree line for line. Where the signatures found nothing
// that holds, every shift in reach is tried at full resolution (lines are
// hashed first, so equal lines cost nothing; a shift gives up at its
// second place of disagreement), between the bands the frames agree on
// line for line, and the one whose overlap differs least is taken; when
// two shifts do exactly as well the join is ambiguous (repeating content)
// and the frame is rejected. A frame that neither stays alike nor joins is
// rejected as outrun (the scroll went farther between two frames than they
// overlap): the capture keeps what it joined, and the next frame is
// compared with the same reference, so scrolling back joins again.
//
// The reference frame: every frame is compared with the last frame taken
// into account. A frame that differs a little but whose movement cannot be
// measured leaves the reference as it was, so the rows it may have revealed
// are measured again against the next frame rather than lost.
//
// Cost: one signature pass per frame (its rows and its columns, read in
// place), then at most about 2 · maxShift · 240 · 24 byte differences
// (about 10 M for a 1080-row frame, usually far fewer since the search
// stops early); then one gray pass with a hash per row, and one pass over
// the overlap to confirm (the gray planes of the frame and the reference
// are kept and reused). The full-resolution search runs only for frames
// the signatures could not join. The canvas's memory is reserved for the
// longest capture when the first frame arrives (and again once, when the
// axis turns out horizontal), so a join copies only the rows it adds.

#include "capture/model/ScrollPixelImage.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tavrin {

enum class ScrollStitchAxis { vertical, horizontal };

namespace scroll_stitch {
struct Appended {
    ScrollStitchAxis axis = ScrollStitchAxis::vertical;
    std::int64_t rows = 0;
    bool operator==(const Appended&) const = default;
};
struct Unchanged {
    bool operator==(const Unchanged&) const = default;
};
struct Rejected {
    // The frame shows other content than the reference and no movement
    // joins the two: the content moved farther between two frames than
    // their overlap can follow (or changed altogether). False for a frame
    // that moved sideways or could not be used.
    bool outran = false;
    bool operator==(const Rejected&) const = default;
};
struct LimitReached {
    bool operator==(const LimitReached&) const = default;
};
}  // namespace scroll_stitch

// What became of one frame.
using ScrollStitchOutcome =
    std::variant<scroll_stitch::Appended, scroll_stitch::Unchanged, scroll_stitch::Rejected, scroll_stitch::LimitReached>;

// How two frames relate (internal; public for the tests and the benchmark).
struct ScrollFrameComparison {
    enum class Kind { match, unchanged, mismatch, limitReached };
    Kind kind = Kind::mismatch;
    std::int64_t shift = 0;
    std::int64_t topBand = 0;
    std::int64_t bottomBand = 0;
    double error = 999.0;
    // For `unchanged`: the frames are alike (overall difference below 3),
    // not merely unmeasured.
    bool alike = false;
};

// Each line of a frame reduced to at most 24 gray samples: its rows, or,
// across columns, its columns (the rows of the transposed frame).
struct ScrollLineSignatures {
    std::int64_t rows = 0;
    std::int64_t samples = 0;
    std::vector<std::uint8_t> values;
    const std::uint8_t* row(std::int64_t i) const { return values.data() + i * samples; }
    bool operator==(const ScrollLineSignatures&) const = default;
};

ScrollLineSignatures scrollLineSignatures(const ScrollPixelImage& image, bool acrossColumns);
ScrollFrameComparison compareScrollSignatures(const ScrollLineSignatures& previous, const ScrollLineSignatures& current,
                                              std::int64_t currentLength, std::int64_t maxLength);
// Whether the overlap of two frames at `shift` (along their rows, or
// columns `acrossColumns`) holds at full resolution, between bands of `top`
// and `bottom` lines; shift 0 asks whether the frames are alike.
bool scrollShiftConfirmed(const ScrollPixelImage& previous, const ScrollPixelImage& current, bool acrossColumns,
                          std::int64_t shift, std::int64_t top, std::int64_t bottom);
// Two frames of the same size, along their rows.
ScrollFrameComparison compareScrollFrames(const ScrollPixelImage& previous, const ScrollPixelImage& current,
                                          std::int64_t currentLength, std::int64_t maxLength);

class ScrollImageStitcher {
public:
    static constexpr std::int64_t defaultMaxScrollLength = 16000;

    // Takes the first frame; an unusable one leaves the stitcher unstarted
    // (every later append is then rejected).
    void start(const ScrollPixelImage& frame);
    ScrollStitchOutcome append(const ScrollPixelImage& frame);

    std::optional<ScrollStitchAxis> axis() const { return axis_; }
    // The stitched image's size on screen (0 × 0 before the first frame).
    std::int64_t width() const;
    std::int64_t height() const;
    // The stitched image on screen; nothing before the first frame.
    std::optional<ScrollPixelImage> stitchedImage() const;

    std::int64_t maxScrollLength = defaultMaxScrollLength;

    // A frame in gray, one byte a pixel, with a hash of each of its rows
    // and columns: what confirming a join at full resolution reads.
    struct GrayFrame {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::vector<std::uint8_t> rows;     // row by row
        std::vector<std::uint8_t> columns;  // column by column; made when needed
        std::vector<std::uint64_t> rowHashes;
        std::vector<std::uint64_t> columnHashes;
        bool columnsReady = false;
    };

private:
    ScrollStitchOutcome stitch(const ScrollPixelImage& working, const ScrollFrameComparison& comparison,
                               ScrollLineSignatures rows, ScrollLineSignatures columns);
    // What the signatures could not settle, at full resolution along the
    // working axis: alike, a shift that joins, or outrun.
    ScrollStitchOutcome resolve(const ScrollPixelImage& frame, bool acrossColumns, bool alikeBySignature,
                                ScrollLineSignatures rows, ScrollLineSignatures columns);
    void takeAsReference(ScrollLineSignatures rows, ScrollLineSignatures columns);
    void reserveCanvas();

    // In the working orientation (transposed once the axis is horizontal).
    std::optional<ScrollPixelImage> canvas_;
    // The reference frame, kept as the signatures of its screen rows and
    // screen columns: all that comparing needs.
    std::optional<ScrollLineSignatures> previousRows_;
    std::optional<ScrollLineSignatures> previousColumns_;
    GrayFrame previousGray_;
    GrayFrame currentGray_;  // the frame being appended
    std::optional<ScrollStitchAxis> axis_;
    std::int64_t viewportWidth_ = 0;
    std::int64_t viewportHeight_ = 0;
};

}  // namespace tavrin
