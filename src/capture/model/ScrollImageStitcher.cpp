#include "capture/model/ScrollImageStitcher.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

constexpr double unmeasured = 999.0;
constexpr double alikeBelow = 3.0;            // overall difference of unchanged frames
constexpr double acceptedShiftError = 14.0;   // largest score of an accepted shift
constexpr double clearlyBetterBy = 2.0;       // a shift must beat "no shift" by this
constexpr double tieMargin = 0.35;            // a later candidate must be better by more
constexpr double goodEnough = 3.0;            // the search stops at this score
constexpr double bandRowDifference = 10.0;    // a band row differs by at most this
constexpr double plainPreferredBy = 0.75;     // the band-free search wins when this much better
constexpr double sidewaysError = 8.0;         // across-axis match that rejects a frame
constexpr double sidewaysMargin = 6.0;
constexpr double horizontalPreferredBy = 1.5;
constexpr std::int64_t sampledRows = 240;
constexpr double hopeless = 16.0;              // see bestScrollShift

using Signatures = ScrollLineSignatures;

// The signature of the image's rows, or, `acrossColumns`, of its columns
// (the rows of the transposed image, read without transposing it).
}  // namespace

ScrollLineSignatures scrollLineSignatures(const ScrollPixelImage& image, bool acrossColumns) {
    const std::int64_t lines = acrossColumns ? image.width : image.height;
    const std::int64_t length = acrossColumns ? image.height : image.width;
    ScrollLineSignatures s{.rows = lines, .samples = std::clamp<std::int64_t>(length, 2, 24), .values = {}};
    const std::int64_t margin = length < 80 ? 0 : length < 140 ? 10 : std::min<std::int64_t>(length / 14, 28);
    const std::int64_t span = std::max<std::int64_t>(length - 2 * margin - 1, 1);
    std::vector<std::int64_t> positions(static_cast<std::size_t>(s.samples));
    for (std::int64_t j = 0; j < s.samples; ++j) {
        positions[static_cast<std::size_t>(j)] = std::min(margin + j * span / (s.samples - 1), length - 1);
    }
    s.values.resize(static_cast<std::size_t>(s.rows * s.samples));
    auto gray = [](const std::uint8_t* p) { return static_cast<std::uint8_t>((54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8); };
    const std::uint8_t* pixels = image.pixels.data();
    if (!acrossColumns) {
        for (std::int64_t y = 0; y < lines; ++y) {
            const std::uint8_t* line = pixels + y * image.width * 4;
            std::uint8_t* out = s.values.data() + y * s.samples;
            for (std::int64_t j = 0; j < s.samples; ++j) out[j] = gray(line + positions[std::size_t(j)] * 4);
        }
    } else {
        // Sample rows outside, columns inside: each sampled row is read once, in order.
        for (std::int64_t j = 0; j < s.samples; ++j) {
            const std::uint8_t* line = pixels + positions[std::size_t(j)] * image.width * 4;
            for (std::int64_t x = 0; x < lines; ++x) s.values[std::size_t(x * s.samples + j)] = gray(line + x * 4);
        }
    }
    return s;
}

namespace {

std::int64_t rowDifference(const std::uint8_t* a, const std::uint8_t* b, std::int64_t samples) {
    std::int64_t sum = 0;
    for (std::int64_t j = 0; j < samples; ++j) sum += std::abs(int(a[j]) - int(b[j]));
    return sum;
}

std::int64_t stableEdgeRowCount(const Signatures& p, const Signatures& c, bool fromTop) {
    const std::int64_t n = p.rows;
    if (n < 2) return 0;
    for (std::int64_t i = 0; i < n / 2; ++i) {
        const std::int64_t row = fromTop ? i : n - 1 - i;
        if (p.samples == 0) return i;
        const double mean = double(rowDifference(p.row(row), c.row(row), p.samples)) / double(p.samples);
        if (mean > bandRowDifference) return i;
    }
    return n / 2;
}

void normalizeEdgeBands(std::int64_t& top, std::int64_t& bottom, std::int64_t height) {
    const std::int64_t limit = height * 42 / 100;
    if (top < 8 || top > limit) top = 0;
    if (bottom < 8 || bottom > limit) bottom = 0;
    if (top + bottom > height - 16) top = bottom = 0;
}

struct ShiftMatch {
    std::int64_t shift = 0;
    double error = unmeasured;
};

std::optional<ShiftMatch> bestScrollShift(const Signatures& p, const Signatures& c, std::int64_t top,
                                          std::int64_t bottom) {
    const std::int64_t n = p.rows;
    const std::int64_t d = n - top - bottom;
    const std::int64_t overlap = 22 * d < 1200 ? 12 : 22 * d / 100;
    const std::int64_t maxShift = d - overlap;
    if (maxShift <= 0) return std::nullopt;
    // A candidate scoring above `hopeless` can neither be accepted nor
    // keep an acceptable one from winning (a later candidate must beat
    // the best by 0.35; the band-free search is preferred by 0.75), so its
    // sum stops growing once it passes that: the same choice, found with
    // a fraction of the work on frames that do not match at all.
    auto score = [&](std::int64_t s, bool positive) {
        const std::int64_t stride = d - s < sampledRows ? 1 : (d - s) / sampledRows;
        const std::int64_t end = n - bottom - s;
        if (end <= top) return unmeasured;
        const std::int64_t count = ((end - top + stride - 1) / stride) * p.samples;
        const auto limit = std::int64_t(hopeless * double(count));
        std::int64_t sum = 0;
        for (std::int64_t i = top; i < end; i += stride) {
            sum += positive ? rowDifference(p.row(i + s), c.row(i), p.samples)
                            : rowDifference(p.row(i), c.row(i + s), p.samples);
            if (sum > limit) return unmeasured;
        }
        return double(sum) / double(count);
    };
    std::optional<ShiftMatch> best;
    for (std::int64_t s = 1; s <= maxShift; ++s) {
        for (const std::int64_t candidate : {s, -s}) {
            const double error = score(s, candidate > 0);
            if (!best || best->error > error + tieMargin) best = ShiftMatch{candidate, error};
        }
        if (best->error <= goodEnough) break;
    }
    return best;
}


// ---- Full resolution ---------------------------------------------------------

constexpr std::int64_t blockWidth = 8;
constexpr std::int64_t blockDifference = 24;  // mean gray difference of a block that disagrees
constexpr std::int64_t disagreeingRuns = 1;   // places where a confirmed overlap may differ
constexpr std::int64_t disagreeingShare = 4;  // at most one line in this many

using GrayFrame = ScrollImageStitcher::GrayFrame;

// A hash of each line, eight bytes at a step: every step is a bijection
// of the state, so lines that differ in one word never hash alike, and the
// rotation carries the high bits of each word into the low ones.
void lineHashes(std::vector<std::uint64_t>& out, const std::vector<std::uint8_t>& plane, std::int64_t lines,
                std::int64_t length) {
    constexpr std::uint64_t factor = 0x9e3779b97f4a7c15ULL;
    out.resize(static_cast<std::size_t>(lines));
    const std::int64_t words = length / 8;
    for (std::int64_t i = 0; i < lines; ++i) {
        const std::uint8_t* line = plane.data() + i * length;
        std::uint64_t hash = 0xcbf29ce484222325ULL ^ std::uint64_t(length);
        for (std::int64_t k = 0; k < words; ++k) {
            std::uint64_t word = 0;
            std::memcpy(&word, line + k * 8, 8);
            hash = std::rotl((hash ^ word) * factor, 29);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, line + words * 8, std::size_t(length - words * 8));
        hash = (hash ^ tail) * factor;
        out[std::size_t(i)] = hash ^ (hash >> 32);
    }
}

// The rows only: the columns are made when the working axis needs them.
// Fills `f` in place, reusing its memory (a frame every 60 ms).
void fillGrayFrame(GrayFrame& f, const ScrollPixelImage& image) {
    const std::int64_t w = image.width, h = image.height;
    f.width = w;
    f.height = h;
    f.columnsReady = false;
    f.rows.resize(std::size_t(w * h));
    const std::uint8_t* p = image.pixels.data();
    std::uint8_t* g = f.rows.data();
    for (std::int64_t i = 0; i < w * h; ++i, p += 4) g[i] = std::uint8_t((54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8);
    lineHashes(f.rowHashes, f.rows, h, w);
}

GrayFrame& withColumns(GrayFrame& f) {
    if (f.columnsReady) return f;
    f.columns.resize(f.rows.size());
    // Blocks of 64 × 64 keep both sides in the cache.
    constexpr std::int64_t block = 64;
    for (std::int64_t y0 = 0; y0 < f.height; y0 += block) {
        for (std::int64_t x0 = 0; x0 < f.width; x0 += block) {
            const std::int64_t y1 = std::min(y0 + block, f.height);
            const std::int64_t x1 = std::min(x0 + block, f.width);
            for (std::int64_t y = y0; y < y1; ++y) {
                for (std::int64_t x = x0; x < x1; ++x) f.columns[std::size_t(x * f.height + y)] = f.rows[std::size_t(y * f.width + x)];
            }
        }
    }
    lineHashes(f.columnHashes, f.columns, f.width, f.height);
    f.columnsReady = true;
    return f;
}

// The lines of a gray frame along the working axis: its rows, or its
// columns `across`.
struct GrayLines {
    const std::uint8_t* plane;
    const std::uint64_t* hashes;
    std::int64_t count;
    std::int64_t length;

    GrayLines(const GrayFrame& frame, bool across)
        : plane(across ? frame.columns.data() : frame.rows.data()),
          hashes(across ? frame.columnHashes.data() : frame.rowHashes.data()),
          count(across ? frame.width : frame.height),
          length(across ? frame.height : frame.width) {}
    const std::uint8_t* line(std::int64_t i) const { return plane + i * length; }
};

// Whether line i of p and line j of c disagree somewhere; adds their
// difference, up to the first block that disagrees, to `total`.
bool linesDisagree(const GrayLines& p, std::int64_t i, const GrayLines& c, std::int64_t j, std::int64_t& total) {
    if (p.hashes[i] == c.hashes[j]) return false;
    const std::uint8_t* a = p.line(i);
    const std::uint8_t* b = c.line(j);
    const std::int64_t length = p.length;
    for (std::int64_t k0 = 0; k0 < length; k0 += blockWidth) {
        const std::int64_t k1 = std::min(k0 + blockWidth, length);
        std::int64_t sum = 0;
        for (std::int64_t k = k0; k < k1; ++k) sum += std::abs(int(a[k]) - int(b[k]));
        total += sum;
        if (sum > blockDifference * (k1 - k0)) return true;
    }
    return false;
}

struct OverlapScore {
    std::int64_t disagreeing = 0;  // lines
    std::int64_t total = 0;        // summed gray difference
    auto operator<=>(const OverlapScore&) const = default;
};

// The overlap of p and c at shift s between the bands, when it confirms
// the shift (see the header): how much it still differs. Gives up early
// once the score is worse than `bound`.
std::optional<OverlapScore> confirmOverlap(const GrayLines& p, const GrayLines& c, std::int64_t s, std::int64_t top,
                                           std::int64_t bottom, std::optional<OverlapScore> bound = std::nullopt) {
    const std::int64_t end = p.count - bottom - std::abs(s);
    const std::int64_t lines = end - top;
    if (lines < 1) return std::nullopt;
    const std::int64_t allowed = lines / disagreeingShare;
    OverlapScore score;
    std::int64_t runs = 0;
    bool inRun = false;
    for (std::int64_t i = top; i < end; ++i) {
        const bool disagrees = s >= 0 ? linesDisagree(p, i + s, c, i, score.total)
                                      : linesDisagree(p, i, c, i - s, score.total);
        if (bound && score > *bound) return std::nullopt;
        if (!disagrees) {
            inRun = false;
            continue;
        }
        ++score.disagreeing;
        if (!inRun) ++runs;
        inRun = true;
        if (score.disagreeing > allowed || runs > disagreeingRuns) return std::nullopt;
    }
    return score;
}

// Whether the band lines agree in both frames where they are: bands found
// on the signatures may be rows that only look alike.
bool bandsAgree(const GrayLines& p, const GrayLines& c, std::int64_t top, std::int64_t bottom) {
    std::int64_t ignored = 0;
    for (std::int64_t i = 0; i < top; ++i) {
        if (linesDisagree(p, i, c, i, ignored)) return false;
    }
    for (std::int64_t i = p.count - bottom; i < p.count; ++i) {
        if (linesDisagree(p, i, c, i, ignored)) return false;
    }
    return true;
}

// Lines at an edge that agree in both frames where they are.
std::int64_t agreeingEdgeLines(const GrayLines& p, const GrayLines& c, bool fromTop) {
    const std::int64_t n = p.count;
    std::int64_t ignored = 0;
    for (std::int64_t i = 0; i < n / 2; ++i) {
        const std::int64_t line = fromTop ? i : n - 1 - i;
        if (linesDisagree(p, line, c, line, ignored)) return i;
    }
    return n / 2;
}

struct FullResolutionJoin {
    std::int64_t shift = 0;
    std::int64_t top = 0;
    std::int64_t bottom = 0;
};

// Every shift the search may reach, at full resolution, between the
// bands the frames agree on: the one whose overlap differs least, unless
// another does exactly as well.
std::optional<FullResolutionJoin> searchFullResolution(const GrayLines& p, const GrayLines& c) {
    const std::int64_t n = p.count;
    std::int64_t top = agreeingEdgeLines(p, c, true);
    std::int64_t bottom = agreeingEdgeLines(p, c, false);
    normalizeEdgeBands(top, bottom, n);
    const std::int64_t d = n - top - bottom;
    const std::int64_t overlap = 22 * d < 1200 ? 12 : 22 * d / 100;
    const std::int64_t maxShift = d - overlap;
    std::optional<std::pair<std::int64_t, OverlapScore>> best;
    bool tied = false;
    for (std::int64_t s = 1; s <= maxShift; ++s) {
        for (const std::int64_t candidate : {s, -s}) {
            // Worse than the best cannot win; as good as the best makes a tie.
            const auto score = confirmOverlap(p, c, candidate, top, bottom,
                                              best ? std::optional(best->second) : std::nullopt);
            if (!score) continue;
            if (!best || *score < best->second) {
                best = std::pair{candidate, *score};
                tied = false;
            } else if (*score == best->second) {
                tied = true;
            }
        }
    }
    if (!best || tied) return std::nullopt;
    return FullResolutionJoin{.shift = best->first, .top = top, .bottom = bottom};
}

}  // namespace

bool scrollShiftConfirmed(const ScrollPixelImage& previous, const ScrollPixelImage& current, bool acrossColumns,
                          std::int64_t shift, std::int64_t top, std::int64_t bottom) {
    if (previous.width != current.width || previous.height != current.height || !previous.isUsable() ||
        !current.isUsable()) {
        return false;
    }
    GrayFrame p;
    GrayFrame c;
    fillGrayFrame(p, previous);
    fillGrayFrame(c, current);
    if (acrossColumns) {
        withColumns(p);
        withColumns(c);
    }
    return confirmOverlap(GrayLines{p, acrossColumns}, GrayLines{c, acrossColumns}, shift, top, bottom).has_value();
}

ScrollFrameComparison compareScrollSignatures(const ScrollLineSignatures& p, const ScrollLineSignatures& c,
                                              std::int64_t currentLength, std::int64_t maxLength) {
    using Kind = ScrollFrameComparison::Kind;
    if (p.rows != c.rows || p.samples != c.samples || p.rows < 9 || p.samples < 2 ||
        p.values.size() != c.values.size()) {
        return {.kind = Kind::mismatch, .error = unmeasured};
    }
    const std::int64_t n = p.rows;

    // Overall difference without any shift.
    const std::int64_t stride = n < sampledRows ? 1 : n / sampledRows;
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < n; i += stride) {
        sum += rowDifference(p.row(i), c.row(i), p.samples);
        count += p.samples;
    }
    const double overall = count == 0 ? unmeasured : double(sum) / double(count);
    if (overall < alikeBelow) return {.kind = Kind::unchanged, .error = overall, .alike = true};

    std::int64_t top = stableEdgeRowCount(p, c, true);
    std::int64_t bottom = stableEdgeRowCount(p, c, false);
    normalizeEdgeBands(top, bottom, n);
    const auto banded = bestScrollShift(p, c, top, bottom);
    const auto plain = bestScrollShift(p, c, 0, 0);

    std::optional<ShiftMatch> chosen;
    if (banded && !plain) {
        chosen = banded;
    } else if (plain && !banded) {
        if (plain->error <= acceptedShiftError) {
            chosen = plain;
            top = bottom = 0;
        }
    } else if (plain && banded) {
        if (plain->error <= acceptedShiftError && banded->error > plain->error + plainPreferredBy) {
            chosen = plain;
            top = bottom = 0;
        } else {
            chosen = banded;
        }
    }
    if (chosen && chosen->error <= acceptedShiftError && chosen->shift != 0 &&
        overall > chosen->error + clearlyBetterBy) {
        const Kind kind = currentLength + std::abs(chosen->shift) > maxLength ? Kind::limitReached : Kind::match;
        return {.kind = kind, .shift = chosen->shift, .topBand = top, .bottomBand = bottom, .error = chosen->error};
    }
    if (overall > acceptedShiftError) return {.kind = Kind::mismatch, .error = overall};
    return {.kind = Kind::unchanged, .error = overall, .alike = false};
}

ScrollFrameComparison compareScrollFrames(const ScrollPixelImage& previous, const ScrollPixelImage& current,
                                          std::int64_t currentLength, std::int64_t maxLength) {
    if (previous.width != current.width || previous.height != current.height || !previous.isUsable() ||
        !current.isUsable()) {
        return {.kind = ScrollFrameComparison::Kind::mismatch, .error = unmeasured};
    }
    return compareScrollSignatures(scrollLineSignatures(previous, false), scrollLineSignatures(current, false),
                                   currentLength, maxLength);
}

void ScrollImageStitcher::start(const ScrollPixelImage& frame) {
    if (!frame.isUsable()) return;
    viewportWidth_ = frame.width;
    viewportHeight_ = frame.height;
    axis_.reset();
    previousRows_ = scrollLineSignatures(frame, false);
    previousColumns_ = scrollLineSignatures(frame, true);
    fillGrayFrame(previousGray_, frame);
    canvas_ = ScrollPixelImage{.width = frame.width, .height = frame.height, .pixels = {}};
    reserveCanvas();
    canvas_->pixels.assign(frame.pixels.begin(), frame.pixels.end());
}

// The canvas's memory is reserved for the longest capture at once, so a
// join copies only the rows it adds. Grown by doubling, the canvas would be
// copied whole into fresh memory each time it filled, and the system hands
// out fresh memory a page at a time: that copy cost more than all the
// comparing. Pages no row reaches are never touched, and a capture that
// reaches the limit would have held as much (and, while doubling, the old
// canvas besides). Beyond 256 MiB (a frame wider than 4K) the rest is
// left to grow as it goes rather than asked of the system up front.
void ScrollImageStitcher::reserveCanvas() {
    constexpr std::int64_t reservedBytesAtMost = std::int64_t{256} << 20;
    ScrollPixelImage& canvas = *canvas_;
    const std::int64_t lineBytes = std::max<std::int64_t>(canvas.width, 1) * 4;
    const std::int64_t longest = std::max(canvas.height, std::min({maxScrollLength, ScrollPixelImage::maximumSide,
                                                                  reservedBytesAtMost / lineBytes}));
    canvas.pixels.reserve(static_cast<std::size_t>(lineBytes * longest));
}

// Acts on a confirmed comparison of one frame (`working`: in the working
// orientation) with the reference.
ScrollStitchOutcome ScrollImageStitcher::stitch(const ScrollPixelImage& working, const ScrollFrameComparison& comparison,
                                                ScrollLineSignatures rows, ScrollLineSignatures columns) {
    using Kind = ScrollFrameComparison::Kind;
    switch (comparison.kind) {
    case Kind::unchanged:
        if (comparison.alike) takeAsReference(std::move(rows), std::move(columns));
        return scroll_stitch::Unchanged{};
    case Kind::mismatch:
        return scroll_stitch::Rejected{.outran = true};
    case Kind::limitReached:
        return scroll_stitch::LimitReached{};
    case Kind::match:
        break;
    }
    const std::int64_t h = working.height;
    const std::int64_t top = comparison.topBand;
    const std::int64_t bottom = comparison.bottomBand;
    const std::int64_t s = comparison.shift;
    ScrollPixelImage& canvas = *canvas_;
    if (s > 0) {
        canvas.insertRows(working, h - bottom - s, s, canvas.height - bottom);
        if (bottom > 0) canvas.replaceRows(working, h - bottom, bottom, canvas.height - bottom);
    } else {
        canvas.insertRows(working, top, -s, top);
    }
    if (top > 0) canvas.replaceRows(working, 0, top, 0);
    takeAsReference(std::move(rows), std::move(columns));
    return scroll_stitch::Appended{.axis = axis_.value_or(ScrollStitchAxis::vertical), .rows = std::abs(s)};
}

ScrollStitchOutcome ScrollImageStitcher::resolve(const ScrollPixelImage& frame, bool acrossColumns,
                                                 bool alikeBySignature, ScrollLineSignatures rows,
                                                 ScrollLineSignatures columns) {
    GrayFrame& gray = currentGray_;
    using Kind = ScrollFrameComparison::Kind;
    if (acrossColumns) {
        withColumns(previousGray_);
        withColumns(gray);
    }
    const GrayLines p{previousGray_, acrossColumns};
    const GrayLines c{gray, acrossColumns};
    // Alike but for one place (a caret, a spinner): nothing moved.
    if (confirmOverlap(p, c, 0, 0, 0)) {
        if (alikeBySignature) takeAsReference(std::move(rows), std::move(columns));
        return scroll_stitch::Unchanged{};
    }
    const auto join = searchFullResolution(p, c);
    if (!join) return scroll_stitch::Rejected{.outran = true};
    if (canvas_->height + std::abs(join->shift) > maxScrollLength) return scroll_stitch::LimitReached{};
    const ScrollFrameComparison comparison{.kind = Kind::match, .shift = join->shift, .topBand = join->top,
                                           .bottomBand = join->bottom, .error = 0.0, .alike = false};
    // Not `across ? frame.transposed() : frame`: that copies the frame.
    if (acrossColumns) return stitch(frame.transposed(), comparison, std::move(rows), std::move(columns));
    return stitch(frame, comparison, std::move(rows), std::move(columns));
}

// The frame being appended becomes the reference; the old reference's
// memory is kept for the next frame.
void ScrollImageStitcher::takeAsReference(ScrollLineSignatures rows, ScrollLineSignatures columns) {
    previousRows_ = std::move(rows);
    previousColumns_ = std::move(columns);
    std::swap(previousGray_, currentGray_);
}

ScrollStitchOutcome ScrollImageStitcher::append(const ScrollPixelImage& frame) {
    using Kind = ScrollFrameComparison::Kind;
    if (!frame.isUsable() || frame.width != viewportWidth_ || frame.height != viewportHeight_ || !canvas_ ||
        !previousRows_ || !previousColumns_) {
        return scroll_stitch::Rejected{};
    }
    // Screen rows and screen columns; the reference's are kept the same way.
    ScrollLineSignatures rows = scrollLineSignatures(frame, false);
    ScrollLineSignatures columns = scrollLineSignatures(frame, true);
    fillGrayFrame(currentGray_, frame);
    GrayFrame& gray = currentGray_;
    auto confirmed = [&](const ScrollFrameComparison& comparison, bool acrossColumns) {
        if (acrossColumns) {
            withColumns(previousGray_);
            withColumns(gray);
        }
        const GrayLines p{previousGray_, acrossColumns};
        const GrayLines c{gray, acrossColumns};
        return bandsAgree(p, c, comparison.topBand, comparison.bottomBand) &&
               confirmOverlap(p, c, comparison.shift, comparison.topBand, comparison.bottomBand).has_value();
    };
    if (!axis_) {
        const auto vertical = compareScrollSignatures(*previousRows_, rows, canvas_->height, maxScrollLength);
        // Sideways movement wins only by scoring 1.5 better than a vertical
        // match: a vertical match that scores 1.5 or less settles it.
        const bool settled = vertical.kind == Kind::match && vertical.error <= horizontalPreferredBy;
        const auto horizontal = settled ? ScrollFrameComparison{}
                                        : compareScrollSignatures(*previousColumns_, columns, canvas_->width,
                                                                  maxScrollLength);
        const bool vMatch = vertical.kind == Kind::match;
        const bool hMatch = horizontal.kind == Kind::match;
        if (hMatch && (!vMatch || vertical.error > horizontal.error + horizontalPreferredBy) &&
            confirmed(horizontal, true)) {
            canvas_ = canvas_->transposed();
            reserveCanvas();
            axis_ = ScrollStitchAxis::horizontal;
            return stitch(frame.transposed(), horizontal, std::move(rows), std::move(columns));
        }
        if (vMatch && confirmed(vertical, false)) {
            axis_ = ScrollStitchAxis::vertical;
            return stitch(frame, vertical, std::move(rows), std::move(columns));
        }
        if (vertical.kind == Kind::limitReached || horizontal.kind == Kind::limitReached) {
            return scroll_stitch::LimitReached{};
        }
        // Undecided frames that the signatures could not join are resolved
        // along the rows: pages scroll down far more often than sideways.
        const auto outcome = resolve(frame, false, vertical.kind == Kind::unchanged && vertical.alike,
                                     std::move(rows), std::move(columns));
        if (std::holds_alternative<scroll_stitch::Appended>(outcome)) axis_ = ScrollStitchAxis::vertical;
        return outcome;
    }
    const bool horizontalAxis = *axis_ == ScrollStitchAxis::horizontal;
    const ScrollLineSignatures& previousAlong = horizontalAxis ? *previousColumns_ : *previousRows_;
    const ScrollLineSignatures& previousAcross = horizontalAxis ? *previousRows_ : *previousColumns_;
    const ScrollLineSignatures& along = horizontalAxis ? columns : rows;
    const ScrollLineSignatures& across = horizontalAxis ? rows : columns;
    const auto moved = compareScrollSignatures(previousAlong, along, canvas_->height, maxScrollLength);
    // The frame moved across the axis only when that explains it by more
    // than 6 better than the movement along it.
    if (moved.kind == Kind::match && moved.error > sidewaysMargin) {
        const auto sideways = compareScrollSignatures(previousAcross, across, canvas_->width, maxScrollLength);
        if (sideways.kind == Kind::match && sideways.error <= sidewaysError &&
            moved.error > sideways.error + sidewaysMargin) {
            return scroll_stitch::Rejected{};
        }
    }
    if (moved.kind == Kind::limitReached) return scroll_stitch::LimitReached{};
    if (moved.kind == Kind::match && confirmed(moved, horizontalAxis)) {
        if (horizontalAxis) return stitch(frame.transposed(), moved, std::move(rows), std::move(columns));
        return stitch(frame, moved, std::move(rows), std::move(columns));
    }
    return resolve(frame, horizontalAxis, moved.kind == Kind::unchanged && moved.alike, std::move(rows),
                   std::move(columns));
}

std::int64_t ScrollImageStitcher::width() const {
    if (!canvas_) return 0;
    return axis_ == ScrollStitchAxis::horizontal ? canvas_->height : canvas_->width;
}

std::int64_t ScrollImageStitcher::height() const {
    if (!canvas_) return 0;
    return axis_ == ScrollStitchAxis::horizontal ? canvas_->width : canvas_->height;
}

std::optional<ScrollPixelImage> ScrollImageStitcher::stitchedImage() const {
    if (!canvas_) return std::nullopt;
    return axis_ == ScrollStitchAxis::horizontal ? canvas_->transposed() : *canvas_;
}

}  // namespace tavrin
