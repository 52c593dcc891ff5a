/*
 * Multiplies float matrices and applies GELU, softmax and residual plus layer norm in place, each
 * in a portable, an AVX2 and an AVX-512 form. Weights lie in panels of W output columns, and input
 * rows in blocks as high as the chosen kernel; a kernel multiplies one block by one or two panels
 * and writes the sums to the output. PackedLinear packs fixed weights once, while the free
 * multiply functions repack their second matrix on each call into a buffer of the calling thread.
 * Row packing depends on the kernel, so one kernel value must govern both packing and running.
 */
#include "ai/ondevice/PackedLinear.h"

#include "core/files/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The kernels below carry their own target attributes, so they compile in a baseline build and are
// chosen at run time from supportedKernels.
#define TAVRIN_X86_KERNELS 1
#endif

namespace tavrin {

namespace {

using Index = std::ptrdiff_t;
// The kernels are written for a width of 16: one AVX-512 register, two AVX2 registers or four
// 4-float vectors. Changing it means rewriting them.
constexpr Index W = PackedLinear::panelWidth;
// How many rows each kernel keeps in registers at once.
constexpr Index portableHeight = 2, avx2Height = 6, avx512Height = 12;

// A borrowed view of one multiplication; it owns nothing, so the packed buffers must outlive it.
// The weight of output o for input k is at (o / W) × inputs × W + k × W + o % W: with 10 inputs,
// output 37 and input 4 that is 2 × 160 + 64 + 5 = 389.
struct Product {
    // The input rows in blocks of the kernel's height, each block stored
    // input by input ([inputs × block rows]), so a kernel broadcasts from
    // one advancing pointer; a block starts at row × inputs.
    const float* x;
    Index rows, inputs;
    const float* weights;  // panels × inputs × W
    const float* bias;     // panels × W, or null for none
    Index panels, outputs;
    float* out;
    Index outStride;

    const float* panel(Index p) const { return weights + p * inputs * W; }
    const float* block(Index row) const { return x + row * inputs; }
    // How many of panel p's columns are real (the last one may be short).
    Index width(Index p) const { return std::min(W, outputs - p * W); }
};

// Uninitialised: the caller writes every value.
std::shared_ptr<float> alignedFloats(std::size_t count) {
    // The x86 kernels read panels with aligned loads, which fault on other addresses, so 64-byte
    // alignment is a requirement. The deleter must name the same alignment as the allocation.
    auto* data = static_cast<float*>(::operator new[](count * sizeof(float), std::align_val_t{64}));
    return std::shared_ptr<float>(data, [](float* p) { ::operator delete[](p, std::align_val_t{64}); });
}

// ---- Portable: the compiler's generic 4-wide vectors (SSE2 on x86-64,
// which every such processor has): 2 rows × one panel ----

using Float4 = float __attribute__((vector_size(16)));

// Goes through memcpy so that p may have any alignment.
Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Computes R output rows for one panel. R must equal the number of rows packed into the block,
// because it is also the stride between inputs in x.
template <int R>
void portableBlock(const Product& p, Index row, Index panel) {
    constexpr int lanes = W / 4;
    Float4 acc[R][lanes];
    for (int q = 0; q < lanes; ++q) {
        // The sums start from the bias, so no separate addition is needed at the end.
        const Float4 b = p.bias ? load4(p.bias + panel * W + 4 * q) : Float4{};
        for (int r = 0; r < R; ++r) acc[r][q] = b;
    }
    const float* w = p.panel(panel);
    const float* x = p.block(row);
    for (Index k = 0; k < p.inputs; ++k) {
        Float4 wv[lanes];
        for (int q = 0; q < lanes; ++q) wv[q] = load4(w + k * W + 4 * q);
        for (int r = 0; r < R; ++r) {
            // One input value is spread over all W columns: output j of row r gains x[k][r] ×
            // weight[k][j].
            const float xv = x[k * R + r];
            for (int q = 0; q < lanes; ++q) acc[r][q] += xv * wv[q];
        }
    }
    const Index width = p.width(panel);
    // Only the real columns are copied. A short last panel also has sums for its padding, which
    // would land beyond the row's outputs.
    for (int r = 0; r < R; ++r) std::memcpy(p.out + (row + r) * p.outStride + panel * W, acc[r], width * sizeof(float));
}

// Panels form the outer loop, so one panel's weights are reused for all rows before the next is
// read. With a height of 2, at most one row is left over.
void portableProduct(const Product& p) {
    for (Index panel = 0; panel < p.panels; ++panel) {
        Index row = 0;
        for (; row + portableHeight <= p.rows; row += portableHeight) portableBlock<portableHeight>(p, row, panel);
        if (row < p.rows) portableBlock<1>(p, row, panel);
    }
}

#ifdef TAVRIN_X86_KERNELS

// ---- AVX2 with FMA: 6 rows × one panel (two 8-wide registers) ----

template <int R>
__attribute__((target("avx2,fma"))) void avx2Block(const Product& p, Index row, Index panel) {
    // Six rows take 12 registers for sums; with two for weights and one for the broadcast input
    // that is 15 of the 16 AVX2 offers.
    __m256 acc[R][2];
    const __m256 b0 = p.bias ? _mm256_loadu_ps(p.bias + panel * W) : _mm256_setzero_ps();
    const __m256 b1 = p.bias ? _mm256_loadu_ps(p.bias + panel * W + 8) : _mm256_setzero_ps();
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r) {
        acc[r][0] = b0;
        acc[r][1] = b1;
    }
    const float* w = p.panel(panel);
    const float* x = p.block(row);
    for (Index k = 0; k < p.inputs; ++k) {
        // Aligned loads: panels start on 64 bytes, and each input's 16 weights fill exactly 64
        // bytes.
        const __m256 w0 = _mm256_load_ps(w + k * W);
        const __m256 w1 = _mm256_load_ps(w + k * W + 8);
#pragma GCC unroll 12
        for (int r = 0; r < R; ++r) {
            const __m256 xv = _mm256_broadcast_ss(x + k * R + r);
            acc[r][0] = _mm256_fmadd_ps(xv, w0, acc[r][0]);
            acc[r][1] = _mm256_fmadd_ps(xv, w1, acc[r][1]);
        }
    }
    const Index width = p.width(panel);
    for (int r = 0; r < R; ++r) {
        float* out = p.out + (row + r) * p.outStride + panel * W;
        if (width == W) {
            _mm256_storeu_ps(out, acc[r][0]);
            _mm256_storeu_ps(out + 8, acc[r][1]);
        } else {
            // A short panel goes through a local array, since a full store would write past the
            // row's last output.
            alignas(32) float values[W];
            _mm256_store_ps(values, acc[r][0]);
            _mm256_store_ps(values + 8, acc[r][1]);
            std::memcpy(out, values, width * sizeof(float));
        }
    }
}

// Turns a run-time row count into a template argument by counting R down until it matches: three
// rows left over from blocks of six try 5, 4, then 3. A count of 0 would match nothing and do
// nothing.
template <int R>
__attribute__((target("avx2,fma"))) void avx2Rows(const Product& p, Index row, Index panel, Index count) {
    if constexpr (R > 0) {
        if (count == R) return avx2Block<R>(p, row, panel);
        return avx2Rows<R - 1>(p, row, panel, count);
    }
}

__attribute__((target("avx2,fma"))) void avx2Product(const Product& p) {
    constexpr Index rowsPerBlock = avx2Height;
    for (Index panel = 0; panel < p.panels; ++panel) {
        Index row = 0;
        for (; row + rowsPerBlock <= p.rows; row += rowsPerBlock) avx2Block<rowsPerBlock>(p, row, panel);
        if (row < p.rows) avx2Rows<rowsPerBlock - 1>(p, row, panel, p.rows - row);
    }
}

// ---- AVX-512: 12 rows × two panels (one 16-wide register each) ----

// The next panels' weights, fetched into L2 while the current panels are
// multiplied: `lines` cache lines from `from`, `step` lines per input, so
// the weights come from memory at an even pace over the whole product
// instead of all at once while the first block of rows runs (which left
// the kernel waiting on memory for a third of its time).
struct Ahead {
    const char* from = nullptr;
    Index step = 0;   // lines per input (0: nothing to fetch)
    Index inputs = 0; // inputs that fetch a line
};

template <int R, int P>
__attribute__((target("avx512f"))) void avx512Block(const Product& p, Index row, Index panel, const Ahead& ahead) {
    // Twelve rows by two panels take 24 registers for sums; two for weights and one for the input
    // make 27 of the 32 AVX-512 offers.
    __m512 acc[R][P];
#pragma GCC unroll 2
    for (int q = 0; q < P; ++q) {
        const __m512 b = p.bias ? _mm512_loadu_ps(p.bias + (panel + q) * W) : _mm512_setzero_ps();
#pragma GCC unroll 12
        for (int r = 0; r < R; ++r) acc[r][q] = b;
    }
    const float* w = p.panel(panel);
    // Distance in floats between the same input's weights in neighbouring panels.
    const Index panelSize = p.inputs * W;
    const float* x = p.block(row);
    const char* fetch = ahead.from;
    const Index fetchStep = ahead.step * 64;
    const Index fetching = ahead.inputs;
    for (Index k = 0; k < p.inputs; ++k) {
        __m512 wv[P];
#pragma GCC unroll 2
        for (int q = 0; q < P; ++q) {
            wv[q] = _mm512_load_ps(w + q * panelSize + k * W);
            // Looks 16 inputs ahead, which is 16 cache lines or 1024 bytes. Near the end the
            // address lies past the panel; a prefetch is only a hint and does not fault.
            _mm_prefetch(reinterpret_cast<const char*>(w + q * panelSize + (k + 16) * W), _MM_HINT_T0);
        }
        // Only the first `fetching` inputs ask for a line, so `fetch` may be null when that count
        // is 0.
        if (k < fetching) _mm_prefetch(fetch + k * fetchStep, _MM_HINT_T1);
#pragma GCC unroll 12
        for (int r = 0; r < R; ++r) {
            const __m512 xv = _mm512_set1_ps(x[k * R + r]);
#pragma GCC unroll 2
            for (int q = 0; q < P; ++q) acc[r][q] = _mm512_fmadd_ps(xv, wv[q], acc[r][q]);
        }
    }
    for (int q = 0; q < P; ++q) {
        const Index width = p.width(panel + q);
        // One bit per real column: a width of 5 gives 31, binary 11111. Lanes with a clear bit are
        // not written to memory.
        const __mmask16 mask = width == W ? __mmask16(0xFFFF) : __mmask16((1u << width) - 1u);
        for (int r = 0; r < R; ++r) {
            _mm512_mask_storeu_ps(p.out + (row + r) * p.outStride + (panel + q) * W, mask, acc[r][q]);
        }
    }
}

// Same countdown as avx2Rows, for the up to 11 rows left after the full blocks.
template <int R, int P>
__attribute__((target("avx512f"))) void avx512Rows(const Product& p, Index row, Index panel, Index count,
                                                    const Ahead& ahead) {
    if constexpr (R > 0) {
        if (count == R) return avx512Block<R, P>(p, row, panel, ahead);
        return avx512Rows<R - 1, P>(p, row, panel, count, ahead);
    }
}

// Runs every block of rows against panels [panel, panel + P), each block
// fetching its share of the following panels' lines.
template <int P>
__attribute__((target("avx512f"))) void avx512Panels(const Product& p, Index panel) {
    constexpr Index rowsPerBlock = avx512Height;
    // Rounded up to count a partial last block. It is at least 1, because callers return before
    // building a product without rows, and the division by it below relies on that.
    const Index blocks = (p.rows + rowsPerBlock - 1) / rowsPerBlock;
    // Zero once no panels follow; lines and share are then zero too, and no block fetches
    // anything.
    const Index nextPanels = std::min<Index>(2, p.panels - panel - P);
    const Index lines = nextPanels * p.inputs;  // one line per input per panel
    // Spreads the lines over the blocks, rounding up. With 32 rows, 512 inputs and two panels to
    // come, there are 3 blocks and 1024 lines: the share is 342 and the step 1, so the blocks
    // fetch 342, 342 and 340 lines.
    const Index share = (lines + blocks - 1) / blocks;
    const Index step = (share + p.inputs - 1) / p.inputs;
    const char* next = reinterpret_cast<const char*>(p.panel(panel + P));
    for (Index b = 0; b < blocks; ++b) {
        Ahead ahead;
        // Because the share is rounded up, the last blocks may start at or past the end; they keep
        // the empty Ahead.
        const Index first = b * share;
        if (share > 0 && first < lines) {
            ahead.from = next + first * 64;
            ahead.step = step;
            ahead.inputs = (std::min(share, lines - first) + step - 1) / step;
        }
        const Index row = b * rowsPerBlock;
        const Index count = std::min(rowsPerBlock, p.rows - row);
        if (count == rowsPerBlock) avx512Block<rowsPerBlock, P>(p, row, panel, ahead);
        else avx512Rows<rowsPerBlock - 1, P>(p, row, panel, count, ahead);
    }
}

// Takes panels in pairs, then an odd last one alone.
__attribute__((target("avx512f"))) void avx512Product(const Product& p) {
    Index panel = 0;
    for (; panel + 2 <= p.panels; panel += 2) avx512Panels<2>(p, panel);
    if (panel < p.panels) avx512Panels<1>(p, panel);
}

#endif


// ---- GELU (erf form) ----

// Eigen's rational approximation of erf for floats, on [-4, 4] (outside it
// erf is ±1 in single precision): x·p(x²)/q(x²).
constexpr float erfAlpha[] = {-2.72614225801306e-10f, 2.77068142495902e-08f, -2.10102402082508e-06f,
                              -5.69250639462346e-05f, -7.34990630326855e-04f, -2.95459980854025e-03f,
                              -1.60960333262415e-02f};
constexpr float erfBeta[] = {-1.45660718464996e-05f, -2.13374055278905e-04f, -1.68282697438203e-03f,
                             -7.37332916720468e-03f, -1.42647390514189e-02f};
constexpr float halfRoot2 = 0.70710678118654752440f;

// Computes v/2 × (1 + erf(v/√2)) for a single value. It handles the values left over from the
// 4-wide loop, so it must keep the same clamp and coefficients as that loop.
float geluErfScalar(float v) {
    const float x = std::clamp(v * halfRoot2, -4.0f, 4.0f);
    const float x2 = x * x;
    float p = erfAlpha[0];
    // Horner's scheme in x²: the coefficients run from the highest power down to the constant.
    for (int i = 1; i < 7; ++i) p = p * x2 + erfAlpha[i];
    float q = erfBeta[0];
    for (int i = 1; i < 5; ++i) q = q * x2 + erfBeta[i];
    return 0.5f * v * (1.0f + x * p / q);
}

void portableGelu(float* values, Index count) {
    Index i = 0;
    for (; i + 4 <= count; i += 4) {
        const Float4 v = load4(values + i);
        Float4 x = v * halfRoot2;
        // Comparing vectors gives a mask per lane and ?: picks lane by lane; Float4{} - 4.0f fills
        // all four lanes with -4.
        x = x < -4.0f ? Float4{} - 4.0f : x;
        x = x > 4.0f ? Float4{} + 4.0f : x;
        const Float4 x2 = x * x;
        Float4 p = Float4{} + erfAlpha[0];
        for (int a = 1; a < 7; ++a) p = p * x2 + erfAlpha[a];
        Float4 q = Float4{} + erfBeta[0];
        for (int b = 1; b < 5; ++b) q = q * x2 + erfBeta[b];
        const Float4 result = 0.5f * v * (1.0f + x * p / q);
        std::memcpy(values + i, &result, sizeof result);
    }
    for (; i < count; ++i) values[i] = geluErfScalar(values[i]);
}

#ifdef TAVRIN_X86_KERNELS

__attribute__((target("avx2,fma"))) void avx2Gelu(float* values, Index count) {
    const __m256 lowest = _mm256_set1_ps(-4.0f), highest = _mm256_set1_ps(4.0f);
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(halfRoot2);
    Index i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(values + i);
        // Clamping comes before the polynomial, as the approximation holds only on [-4, 4].
        const __m256 x = _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(v, scale), highest), lowest);
        const __m256 x2 = _mm256_mul_ps(x, x);
        __m256 p = _mm256_set1_ps(erfAlpha[0]);
        for (int a = 1; a < 7; ++a) p = _mm256_fmadd_ps(p, x2, _mm256_set1_ps(erfAlpha[a]));
        __m256 q = _mm256_set1_ps(erfBeta[0]);
        for (int b = 1; b < 5; ++b) q = _mm256_fmadd_ps(q, x2, _mm256_set1_ps(erfBeta[b]));
        const __m256 erf = _mm256_div_ps(_mm256_mul_ps(x, p), q);
        _mm256_storeu_ps(values + i, _mm256_mul_ps(_mm256_mul_ps(half, v), _mm256_add_ps(one, erf)));
    }
    // Up to seven values remain; they go through the 4-wide loop and then the scalar form.
    portableGelu(values + i, count - i);
}

__attribute__((target("avx512f"))) void avx512Gelu(float* values, Index count) {
    const __m512 lowest = _mm512_set1_ps(-4.0f), highest = _mm512_set1_ps(4.0f);
    const __m512 half = _mm512_set1_ps(0.5f), one = _mm512_set1_ps(1.0f), scale = _mm512_set1_ps(halfRoot2);
    for (Index i = 0; i < count; i += 16) {
        // Handles the tail in the same loop: with three values left the mask is 7, the other lanes
        // load as zero without touching memory, and they are not stored back.
        const __mmask16 mask = count - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (count - i)) - 1u);
        const __m512 v = _mm512_maskz_loadu_ps(mask, values + i);
        // Clamped by compare and blend (GCC 12 warns about min/max's
        // undefined pass-through operand).
        __m512 x = _mm512_mul_ps(v, scale);
        x = _mm512_mask_mov_ps(x, _mm512_cmp_ps_mask(x, highest, _CMP_GT_OQ), highest);
        x = _mm512_mask_mov_ps(x, _mm512_cmp_ps_mask(x, lowest, _CMP_LT_OQ), lowest);
        const __m512 x2 = _mm512_mul_ps(x, x);
        __m512 p = _mm512_set1_ps(erfAlpha[0]);
        for (int a = 1; a < 7; ++a) p = _mm512_fmadd_ps(p, x2, _mm512_set1_ps(erfAlpha[a]));
        __m512 q = _mm512_set1_ps(erfBeta[0]);
        for (int b = 1; b < 5; ++b) q = _mm512_fmadd_ps(q, x2, _mm512_set1_ps(erfBeta[b]));
        const __m512 erf = _mm512_div_ps(_mm512_mul_ps(x, p), q);
        _mm512_mask_storeu_ps(values + i, mask, _mm512_mul_ps(_mm512_mul_ps(half, v), _mm512_add_ps(one, erf)));
    }
}

#endif

// ---- Softmax ----

// eˣ for every lane of a vector of floats (any width; the function is
// inlined into each kernel, so it takes that kernel's instructions): Cephes'
// single-precision method, a few units in the last place. e^n·2^f with n
// rounded by adding 1.5·2²³, the remainder through a degree-6 polynomial;
// x is clamped to [-87.3, 88.3], so a masked score gives about 1e-38, not
// a denormal. By reference: vectors this wide may not be passed by value
// from code built for the baseline.
template <typename Vector, typename Integers>
__attribute__((always_inline)) inline void expInPlace(Vector& x) {
    x = x < -87.3f ? Vector{} - 87.3f : x;
    x = x > 88.3f ? Vector{} + 88.3f : x;
    const Vector shifter = Vector{} + 12582912.0f;
    // Near 1.5·2²³ neighbouring floats are exactly 1 apart, so this addition rounds x/ln 2 to a
    // whole number, which stays in the low bits of t. For x = 1, 1.44 rounds to n = 1.
    const Vector t = x * 1.44269504088896341f + shifter;
    const Vector n = t - shifter;
    // ln 2 is subtracted in two parts. The first has few significant bits, so n times it is exact;
    // the second, of opposite sign, supplies the rest. For x = 1 the remainder is 0.3069.
    Vector r = x - n * 0.693359375f;
    r = r - n * -2.12194440e-4f;
    Vector p = Vector{} + 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    // Finishes e^r as 1 + r + r²·p, the small terms being summed first.
    p = p * r * r + r + 1.0f;
    Integers tBits, shifterBits;
    std::memcpy(&tBits, &t, sizeof tBits);
    std::memcpy(&shifterBits, &shifter, sizeof shifterBits);
    // The difference of the bit patterns is n itself; adding 127 and shifting by 23 builds the
    // float 2ⁿ, so n = 3 gives 8. The clamp above keeps n within -126 to 127 and the exponent
    // field within 1 to 254, never that of zero or infinity. For x = 1 the result is 1.3591 × 2 =
    // 2.718.
    const Integers powerBits = (tBits - shifterBits + 127) << 23;
    Vector power;
    std::memcpy(&power, &powerBits, sizeof power);
    x = p * power;
}

// Softmax of scale·row + mask over `columns` values, a vector at a time;
// the last, partial vector is read into lanes set to -∞ and only its real
// lanes are written back and summed.
template <typename Vector, typename Integers>
__attribute__((always_inline)) inline void softmaxRow(float* row, Index columns, float scale, const float* mask) {
    constexpr Index lanes = sizeof(Vector) / sizeof(float);
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // (Vectors by reference: see expInPlace.)
    const auto load = [&](Vector& v, const float* from, Index count, float fill) {
        v = Vector{} + fill;
        if (count == lanes) std::memcpy(&v, from, sizeof v);
        else std::memcpy(&v, from, static_cast<std::size_t>(count) * sizeof(float));
    };
    const auto store = [&](float* to, const Vector& v, Index count) {
        if (count == lanes) std::memcpy(to, &v, sizeof v);
        else std::memcpy(to, &v, static_cast<std::size_t>(count) * sizeof(float));
    };
    // The identity for a maximum, so the first real score replaces it.
    Vector best = Vector{} - infinity;
    for (Index j = 0; j < columns; j += lanes) {
        const Index count = std::min(lanes, columns - j);
        Vector v, m;
        // The spare lanes hold -∞ and cannot win the maximum. That needs a positive scale, since a
        // negative one would turn them into +∞.
        load(v, row + j, count, -infinity);
        v *= scale;
        if (mask) {
            load(m, mask + j, count, 0.0f);
            v += m;
        }
        // The scaled and masked scores are written back, as the next pass reads them from the row.
        store(row + j, v, count);
        best = v > best ? v : best;
    }
    float largest = best[0];
    for (Index i = 1; i < lanes; ++i) largest = std::max(largest, best[i]);
    Vector total{};
    for (Index j = 0; j < columns; j += lanes) {
        const Index count = std::min(lanes, columns - j);
        Vector v;
        load(v, row + j, count, -infinity);
        // Subtracting the largest score makes the greatest exponent 0, so no power overflows and
        // the sum is at least about 1. Scores of 1000 and 1001 become -1 and 0, whose powers 0.368
        // and 1 give 0.269 and 0.731.
        v -= largest;
        expInPlace<Vector, Integers>(v);
        if (count < lanes) {
            // The clamp in expInPlace turns -∞ into a tiny positive number, not zero, so the spare
            // lanes are cleared before they join the total.
            for (Index i = count; i < lanes; ++i) v[i] = 0.0f;
        }
        store(row + j, v, count);
        total += v;
    }
    float sum = 0;
    for (Index i = 0; i < lanes; ++i) sum += total[i];
    // One division here lets the last pass multiply.
    const float inverse = 1.0f / sum;
    for (Index j = 0; j < columns; j += lanes) {
        const Index count = std::min(lanes, columns - j);
        Vector v;
        load(v, row + j, count, 0.0f);
        v *= inverse;
        store(row + j, v, count);
    }
}

// ---- Residual and layer norm ----

// row ← (row + residual − mean) / √(variance + ε) · weight + bias, the
// variance taken around the mean (two passes, as the plain form does).
template <typename Vector>
__attribute__((always_inline)) inline void addAndNormalizeRow(float* row, const float* residual, Index columns,
                                                              const float* weight, const float* bias, float epsilon) {
    constexpr Index lanes = sizeof(Vector) / sizeof(float);
    // (Vectors by reference: see expInPlace.)
    const auto load = [&](Vector& v, const float* from, Index count) {
        v = Vector{};
        if (count == lanes) std::memcpy(&v, from, sizeof v);
        else std::memcpy(&v, from, static_cast<std::size_t>(count) * sizeof(float));
    };
    const auto store = [&](float* to, const Vector& v, Index count) {
        if (count == lanes) std::memcpy(to, &v, sizeof v);
        else std::memcpy(to, &v, static_cast<std::size_t>(count) * sizeof(float));
    };
    Vector total{};
    for (Index j = 0; j < columns; j += lanes) {
        const Index count = std::min(lanes, columns - j);
        Vector v, r;
        // Spare lanes are zero and do not disturb the sum.
        load(v, row + j, count);
        if (residual) {
            load(r, residual + j, count);
            v += r;
            // The sum replaces the row at once, because both later passes read it from there.
            // Without a residual the row already holds the right values.
            store(row + j, v, count);
        }
        total += v;
    }
    float sum = 0;
    for (Index i = 0; i < lanes; ++i) sum += total[i];
    // Divides by columns, which addAndNormalizeRows has checked to be positive.
    const float mean = sum / static_cast<float>(columns);
    Vector squares{};
    for (Index j = 0; j < columns; j += lanes) {
        const Index count = std::min(lanes, columns - j);
        Vector v;
        load(v, row + j, count);
        v -= mean;
        // After the subtraction the spare lanes hold -mean, not zero. With a mean of 2, three of
        // them would add 12 to the squares.
        if (count < lanes) {
            for (Index i = count; i < lanes; ++i) v[i] = 0.0f;
        }
        squares += v * v;
    }
    float variance = 0;
    for (Index i = 0; i < lanes; ++i) variance += squares[i];
    variance /= static_cast<float>(columns);
    // A row of equal values has variance 0; a positive epsilon keeps the scale finite. For the row
    // 1, 3 the mean is 2 and the variance 1, so it becomes about -1, 1 before weight and bias.
    const float scale = 1.0f / std::sqrt(variance + epsilon);
    for (Index j = 0; j < columns; j += lanes) {
        const Index count = std::min(lanes, columns - j);
        Vector v, w, b;
        load(v, row + j, count);
        load(w, weight + j, count);
        load(b, bias + j, count);
        // Spare lanes get values of no meaning here, but the store copies only `count` of them.
        v = (v - mean) * scale * w + b;
        store(row + j, v, count);
    }
}

// `stride` applies to both values and residual; weight and bias hold one value per column and are
// shared by all rows.
void portableAddAndNormalize(float* values, const float* residual, Index rows, Index columns, Index stride,
                             const float* weight, const float* bias, float epsilon) {
    for (Index r = 0; r < rows; ++r) {
        addAndNormalizeRow<Float4>(values + r * stride, residual ? residual + r * stride : nullptr, columns, weight,
                                   bias, epsilon);
    }
}

using Integers4 = std::int32_t __attribute__((vector_size(16)));

// The same mask row, one value per column, is added to the scores of each row.
void portableSoftmax(float* values, Index rows, Index columns, Index stride, float scale, const float* mask) {
    for (Index r = 0; r < rows; ++r) softmaxRow<Float4, Integers4>(values + r * stride, columns, scale, mask);
}

#ifdef TAVRIN_X86_KERNELS

using Float8 = float __attribute__((vector_size(32)));
using Integers8 = std::int32_t __attribute__((vector_size(32)));
using Float16 = float __attribute__((vector_size(64)));
using Integers16 = std::int32_t __attribute__((vector_size(64)));

__attribute__((target("avx2,fma"))) void avx2Softmax(float* values, Index rows, Index columns, Index stride,
                                                      float scale, const float* mask) {
    for (Index r = 0; r < rows; ++r) softmaxRow<Float8, Integers8>(values + r * stride, columns, scale, mask);
}

__attribute__((target("avx2,fma"))) void avx2AddAndNormalize(float* values, const float* residual, Index rows,
                                                              Index columns, Index stride, const float* weight,
                                                              const float* bias, float epsilon) {
    for (Index r = 0; r < rows; ++r) {
        addAndNormalizeRow<Float8>(values + r * stride, residual ? residual + r * stride : nullptr, columns, weight,
                                   bias, epsilon);
    }
}

__attribute__((target("avx512f"))) void avx512AddAndNormalize(float* values, const float* residual, Index rows,
                                                               Index columns, Index stride, const float* weight,
                                                               const float* bias, float epsilon) {
    for (Index r = 0; r < rows; ++r) {
        addAndNormalizeRow<Float16>(values + r * stride, residual ? residual + r * stride : nullptr, columns, weight,
                                    bias, epsilon);
    }
}

// With 16 lanes, a row of 20 columns takes one full vector and one partial vector of 4.
__attribute__((target("avx512f"))) void avx512Softmax(float* values, Index rows, Index columns, Index stride,
                                                       float scale, const float* mask) {
    for (Index r = 0; r < rows; ++r) softmaxRow<Float16, Integers16>(values + r * stride, columns, scale, mask);
}

#endif

}  // namespace

// At least one float is requested, so the buffer size is never zero. size_ keeps the number asked
// for, and an empty storage therefore sends real requests to a separate allocation.
PanelStorage::PanelStorage(std::size_t floats)
    : block_(platform::largeBuffer(std::max<std::size_t>(floats, 1) * sizeof(float))), size_(floats) {}

// Outputs are rounded up to whole panels: 40 outputs with 10 inputs need 3 × 10 × 16 = 480 floats.
// The result is a multiple of a cache line, so take adds no rounding, and the sizes of several
// matrices can simply be added up.
std::size_t PanelStorage::floatsFor(std::ptrdiff_t inputs, std::ptrdiff_t outputs) {
    return static_cast<std::size_t>((outputs + W - 1) / W * inputs * W);
}

std::shared_ptr<float> PanelStorage::take(std::size_t floats) {
    // Slices start on a cache line, like the block.
    constexpr std::size_t line = 64 / sizeof(float);
    // Rounds up to whole cache lines of 16 floats: 20 becomes 32, so the next slice starts
    // aligned.
    const std::size_t rounded = (floats + line - 1) / line * line;
    // used_ grows only by amounts that fit, so the subtraction cannot wrap. A request that does
    // not fit gets memory of its own instead of failing.
    if (size_ - used_ < rounded) return alignedFloats(floats);
    float* slice = reinterpret_cast<float*>(block_.get()) + used_;
    used_ += rounded;
    // The slice shares ownership of the whole block, so the block lives as long as any slice, even
    // after the storage itself is gone.
    return std::shared_ptr<float>(block_, slice);
}

// weightRow(o) must return the `inputs` weights of output o. It is called once per output, for up
// to W outputs before any is read, so those pointers must stay valid together.
PackedLinear PackedLinear::fromRows(std::ptrdiff_t inputs, std::ptrdiff_t outputs,
                                    const std::function<const float*(std::ptrdiff_t)>& weightRow,
                                    std::span<const float> bias, PanelStorage* storage) {
    PackedLinear packed;
    packed.inputs_ = inputs;
    packed.outputs_ = outputs;
    packed.panels_ = (outputs + W - 1) / W;
    const auto floats = static_cast<std::size_t>(packed.panels_ * inputs * W);
    packed.weights_ = storage ? storage->take(floats) : alignedFloats(floats);
    // The bias has its own allocation even when a storage is given, and is padded to whole panels
    // because the kernels load it W values at a time.
    packed.bias_ = alignedFloats(static_cast<std::size_t>(packed.panels_ * W));
    float* weights = packed.weights_.get();
    // The last panel's padding columns, then the real ones.
    if (outputs % W != 0) std::fill(weights + (packed.panels_ - 1) * inputs * W, weights + packed.panels_ * inputs * W, 0.0f);
    std::fill(packed.bias_.get(), packed.bias_.get() + packed.panels_ * W, 0.0f);
    // Panel by panel: written in order, read from its (up to) 16 rows.
    for (Index p = 0; p < packed.panels_; ++p) {
        const Index width = std::min(W, outputs - p * W);
        const float* rows[W];
        for (Index j = 0; j < width; ++j) rows[j] = weightRow(p * W + j);
        float* panel = weights + p * inputs * W;
        for (Index k = 0; k < inputs; ++k) {
            // Turns rows by output into lines by input, the order in which a kernel walks the
            // panel.
            for (Index j = 0; j < width; ++j) panel[k * W + j] = rows[j][k];
        }
    }
    // A shorter or empty bias leaves zeros for the remaining outputs; extra values are ignored.
    std::copy(bias.begin(), bias.begin() + std::min<Index>(outputs, static_cast<Index>(bias.size())), packed.bias_.get());
    return packed;
}

namespace {

// The height decides how packRowBlocks interleaves the rows. A kernel reading blocks of another
// height would mix values of different rows.
Index kernelHeight(PackedLinear::Kernel kernel) {
    return kernel == PackedLinear::Kernel::avx512 ? avx512Height
           : kernel == PackedLinear::Kernel::avx2 ? avx2Height
                                                  : portableHeight;
}

// Repacks `rows` input rows into the kernel's blocks (see `Product`), in a
// buffer this thread reuses; returns it. Four rows by four inputs at a time
// through a 4×4 transpose (SSE2, which every x86-64 has): four times
// faster than value by value, which cost 2 ms of a 32-token query.
const float* packRowBlocks(const float* x, Index rows, Index xStride, Index inputs, Index height) {
    // The returned pointer is valid only until this thread packs again, as the buffer is
    // overwritten and may move.
    thread_local std::vector<float> blocks;
    blocks.resize(static_cast<std::size_t>(rows * inputs));
    for (Index row = 0; row < rows; row += height) {
        // The last block may hold fewer rows and is interleaved by its own count. Two rows a and b
        // of three inputs are stored as a0 b0 a1 b1 a2 b2.
        const Index count = std::min(height, rows - row);
        float* block = blocks.data() + row * inputs;
        const float* source = x + row * xStride;
        Index r = 0;
#if defined(TAVRIN_X86_KERNELS) && defined(__SSE2__)
        for (; r + 4 <= count; r += 4) {
            const float* s = source + r * xStride;
            Index k = 0;
            for (; k + 4 <= inputs; k += 4) {
                __m128 a = _mm_loadu_ps(s + k), b = _mm_loadu_ps(s + xStride + k);
                __m128 c = _mm_loadu_ps(s + 2 * xStride + k), d = _mm_loadu_ps(s + 3 * xStride + k);
                // Afterwards each register holds one input of all four rows, which is the order
                // the block needs.
                _MM_TRANSPOSE4_PS(a, b, c, d);
                _mm_storeu_ps(block + k * count + r, a);
                _mm_storeu_ps(block + (k + 1) * count + r, b);
                _mm_storeu_ps(block + (k + 2) * count + r, c);
                _mm_storeu_ps(block + (k + 3) * count + r, d);
            }
            // The inputs left when their number is not a multiple of four.
            for (; k < inputs; ++k) {
                for (Index i = 0; i < 4; ++i) block[k * count + r + i] = s[i * xStride + k];
            }
        }
#endif
        // Takes the rows left over from the groups of four, or all rows where the SSE2 path is not
        // compiled.
        for (; r < count; ++r) {
            for (Index k = 0; k < inputs; ++k) block[k * count + r] = source[r * xStride + k];
        }
    }
    return blocks.data();
}

void runProduct(const Product& p, PackedLinear::Kernel kernel) {
    switch (kernel) {
#ifdef TAVRIN_X86_KERNELS
    case PackedLinear::Kernel::avx512:
        return avx512Product(p);
    case PackedLinear::Kernel::avx2:
        return avx2Product(p);
#else
    case PackedLinear::Kernel::avx512:
    case PackedLinear::Kernel::avx2:
#endif
    case PackedLinear::Kernel::portable:
        return portableProduct(p);
    }
}

// Panels for a product with a matrix known only at run time, in a buffer
// this thread reuses (aligned for the kernels' loads). `value(k, o)` is the
// weight of input k for output o.
template <typename Value>
const float* packPanels(Index inputs, Index outputs, Value value) {
    // Each instantiation has its own buffer, so multiply and multiplyByTransposed, with their
    // different lambdas, do not share one. The panels stay valid until the same function runs
    // again on this thread.
    thread_local std::shared_ptr<float> buffer;
    thread_local std::size_t capacity = 0;
    const Index panels = (outputs + W - 1) / W;
    const auto size = static_cast<std::size_t>(panels * inputs * W);
    // The buffer only grows. Old contents need no copying, since the loops below write all the
    // panels in use.
    if (capacity < size) {
        buffer = alignedFloats(size);
        capacity = size;
    }
    float* data = buffer.get();
    for (Index p = 0; p < panels; ++p) {
        const Index width = std::min(W, outputs - p * W);
        float* panel = data + p * inputs * W;
        for (Index k = 0; k < inputs; ++k) {
            float* line = panel + k * W;
            for (Index j = 0; j < width; ++j) line[j] = value(k, p * W + j);
            for (Index j = width; j < W; ++j) line[j] = 0.0f;
        }
    }
    return data;
}

void multiplyPacked(const float* a, Index rows, Index aStride, const float* panels, Index inner, Index outputs,
                    float* out, Index outStride, PackedLinear::Kernel kernel) {
    // Returns before a product without rows, which avx512Panels could not divide into blocks.
    if (rows <= 0 || outputs <= 0) return;
    const float* blocks = packRowBlocks(a, rows, aStride, inner, kernelHeight(kernel));
    // The null bias makes the sums start from zero.
    const Product p{blocks, rows, inner, panels, nullptr, (outputs + W - 1) / W, outputs, out, outStride};
    runProduct(p, kernel);
}

}  // namespace

// Overwrites `out` rather than adding to it. The input rows are all copied into blocks before the
// first output is written.
void PackedLinear::apply(const float* x, std::ptrdiff_t rows, std::ptrdiff_t xStride, float* out,
                         std::ptrdiff_t outStride, Kernel kernel) const {
    if (rows <= 0 || outputs_ == 0) return;
    const float* blocks = packRowBlocks(x, rows, xStride, inputs_, kernelHeight(kernel));
    const Product p{blocks, rows, inputs_, weights_.get(), bias_.get(), panels_, outputs_, out, outStride};
    runProduct(p, kernel);
}

// Output (r, o) is the dot product of row r of a and row o of b: a of 2 × 3 and b of 4 × 3 give 2
// × 4. The rows of b become the panel columns, so b is never transposed separately.
void multiplyByTransposed(const float* a, std::ptrdiff_t rows, std::ptrdiff_t aStride, const float* b,
                          std::ptrdiff_t bRows, std::ptrdiff_t bStride, std::ptrdiff_t inner, float* out,
                          std::ptrdiff_t outStride, PackedLinear::Kernel kernel) {
    const float* panels = packPanels(inner, bRows, [&](Index k, Index o) { return b[o * bStride + k]; });
    multiplyPacked(a, rows, aStride, panels, inner, bRows, out, outStride, kernel);
}

// The ordinary product: a has `inner` columns and b has `inner` rows, and the lambda reads b by
// input row and output column.
void multiply(const float* a, std::ptrdiff_t rows, std::ptrdiff_t aStride, const float* b, std::ptrdiff_t bStride,
              std::ptrdiff_t inner, std::ptrdiff_t outputs, float* out, std::ptrdiff_t outStride,
              PackedLinear::Kernel kernel) {
    const float* panels = packPanels(inner, outputs, [&](Index k, Index o) { return b[k * bStride + o]; });
    multiplyPacked(a, rows, aStride, panels, inner, outputs, out, outStride, kernel);
}

std::vector<PackedLinear::Kernel> PackedLinear::supportedKernels() {
    // The order carries meaning: bestKernel takes the last entry, so wider kernels must be added
    // after narrower ones. The portable one is always present, so the list is never empty.
    std::vector<Kernel> kernels{Kernel::portable};
#ifdef TAVRIN_X86_KERNELS
    // The checks include the operating system's support for the wider
    // registers (XCR0), not only the processor's.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) kernels.push_back(Kernel::avx2);
    if (__builtin_cpu_supports("avx512f")) kernels.push_back(Kernel::avx512);
#endif
    return kernels;
}

PackedLinear::Kernel PackedLinear::bestKernel() {
    // The processor is asked once; C++ makes the initialisation of a local static run a single
    // time even with several threads.
    static const Kernel best = supportedKernels().back();
    return best;
}

void geluErfInPlace(float* values, std::ptrdiff_t count) {
    geluErfInPlace(values, count, PackedLinear::bestKernel());
}

// Kernels can differ in the last bits, because a fused multiply-add rounds once where a separate
// multiplication and addition round twice.
void geluErfInPlace(float* values, std::ptrdiff_t count, PackedLinear::Kernel kernel) {
    switch (kernel) {
#ifdef TAVRIN_X86_KERNELS
    case PackedLinear::Kernel::avx512:
        return avx512Gelu(values, count);
    case PackedLinear::Kernel::avx2:
        return avx2Gelu(values, count);
#else
    case PackedLinear::Kernel::avx512:
    case PackedLinear::Kernel::avx2:
#endif
    case PackedLinear::Kernel::portable:
        return portableGelu(values, count);
    }
}

void softmaxRowsInPlace(float* values, std::ptrdiff_t rows, std::ptrdiff_t columns, std::ptrdiff_t stride, float scale,
                        const float* mask) {
    softmaxRowsInPlace(values, rows, columns, stride, scale, mask, PackedLinear::bestKernel());
}

void softmaxRowsInPlace(float* values, std::ptrdiff_t rows, std::ptrdiff_t columns, std::ptrdiff_t stride, float scale,
                        const float* mask, PackedLinear::Kernel kernel) {
    // A row without columns would have a sum of 0, and softmaxRow divides by the sum.
    if (columns <= 0) return;
    switch (kernel) {
#ifdef TAVRIN_X86_KERNELS
    case PackedLinear::Kernel::avx512:
        return avx512Softmax(values, rows, columns, stride, scale, mask);
    case PackedLinear::Kernel::avx2:
        return avx2Softmax(values, rows, columns, stride, scale, mask);
#else
    case PackedLinear::Kernel::avx512:
    case PackedLinear::Kernel::avx2:
#endif
    case PackedLinear::Kernel::portable:
        return portableSoftmax(values, rows, columns, stride, scale, mask);
    }
}

void addAndNormalizeRows(float* values, const float* residual, std::ptrdiff_t rows, std::ptrdiff_t columns,
                         std::ptrdiff_t stride, const float* weight, const float* bias, float epsilon) {
    addAndNormalizeRows(values, residual, rows, columns, stride, weight, bias, epsilon, PackedLinear::bestKernel());
}

void addAndNormalizeRows(float* values, const float* residual, std::ptrdiff_t rows, std::ptrdiff_t columns,
                         std::ptrdiff_t stride, const float* weight, const float* bias, float epsilon,
                         PackedLinear::Kernel kernel) {
    // The mean and variance divide by the number of columns, so an empty row must not get that
    // far.
    if (columns <= 0) return;
    switch (kernel) {
#ifdef TAVRIN_X86_KERNELS
    case PackedLinear::Kernel::avx512:
        return avx512AddAndNormalize(values, residual, rows, columns, stride, weight, bias, epsilon);
    case PackedLinear::Kernel::avx2:
        return avx2AddAndNormalize(values, residual, rows, columns, stride, weight, bias, epsilon);
#else
    case PackedLinear::Kernel::avx512:
    case PackedLinear::Kernel::avx2:
#endif
    case PackedLinear::Kernel::portable:
        return portableAddAndNormalize(values, residual, rows, columns, stride, weight, bias, epsilon);
    }
}

}  // namespace tavrin
