#include "ai/ondevice/PackedLinear.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIN_X86_KERNELS 1
#endif

namespace tavrin {

namespace {

using Index = std::ptrdiff_t;
constexpr Index W = PackedLinear::panelWidth;
// How many rows each kernel keeps in registers at once.
constexpr Index portableHeight = 2, avx2Height = 6, avx512Height = 12;

struct Product {
    // The input rows in blocks of the kernel's height, each block stored
    // input by input ([inputs × block rows]), so a kernel broadcasts from
    // one advancing pointer; a block starts at row × inputs.
    const float* x;
    Index rows, inputs;
    const float* weights;  // panels × inputs × W
    const float* bias;     // panels × W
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
    auto* data = static_cast<float*>(::operator new[](count * sizeof(float), std::align_val_t{64}));
    return std::shared_ptr<float>(data, [](float* p) { ::operator delete[](p, std::align_val_t{64}); });
}

// ---- Portable: the compiler's generic 4-wide vectors (SSE2 on x86-64,
// which every such processor has): 2 rows × one panel ----

using Float4 = float __attribute__((vector_size(16)));

Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int R>
void portableBlock(const Product& p, Index row, Index panel) {
    constexpr int lanes = W / 4;
    Float4 acc[R][lanes];
    for (int q = 0; q < lanes; ++q) {
        const Float4 b = load4(p.bias + panel * W + 4 * q);
        for (int r = 0; r < R; ++r) acc[r][q] = b;
    }
    const float* w = p.panel(panel);
    const float* x = p.block(row);
    for (Index k = 0; k < p.inputs; ++k) {
        Float4 wv[lanes];
        for (int q = 0; q < lanes; ++q) wv[q] = load4(w + k * W + 4 * q);
        for (int r = 0; r < R; ++r) {
            const float xv = x[k * R + r];
            for (int q = 0; q < lanes; ++q) acc[r][q] += xv * wv[q];
        }
    }
    const Index width = p.width(panel);
    for (int r = 0; r < R; ++r) std::memcpy(p.out + (row + r) * p.outStride + panel * W, acc[r], width * sizeof(float));
}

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
    __m256 acc[R][2];
    const __m256 b0 = _mm256_loadu_ps(p.bias + panel * W);
    const __m256 b1 = _mm256_loadu_ps(p.bias + panel * W + 8);
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r) {
        acc[r][0] = b0;
        acc[r][1] = b1;
    }
    const float* w = p.panel(panel);
    const float* x = p.block(row);
    for (Index k = 0; k < p.inputs; ++k) {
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
            alignas(32) float values[W];
            _mm256_store_ps(values, acc[r][0]);
            _mm256_store_ps(values + 8, acc[r][1]);
            std::memcpy(out, values, width * sizeof(float));
        }
    }
}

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

// ---- AVX-512: 8 rows × two panels (one 16-wide register each) ----

template <int R, int P>
__attribute__((target("avx512f"))) void avx512Block(const Product& p, Index row, Index panel) {
    __m512 acc[R][P];
#pragma GCC unroll 2
    for (int q = 0; q < P; ++q) {
        const __m512 b = _mm512_loadu_ps(p.bias + (panel + q) * W);
#pragma GCC unroll 12
        for (int r = 0; r < R; ++r) acc[r][q] = b;
    }
    const float* w = p.panel(panel);
    const Index panelSize = p.inputs * W;
    const float* x = p.block(row);
    for (Index k = 0; k < p.inputs; ++k) {
        __m512 wv[P];
#pragma GCC unroll 2
        for (int q = 0; q < P; ++q) {
            wv[q] = _mm512_load_ps(w + q * panelSize + k * W);
            _mm_prefetch(reinterpret_cast<const char*>(w + q * panelSize + (k + 16) * W), _MM_HINT_T0);
        }
#pragma GCC unroll 12
        for (int r = 0; r < R; ++r) {
            const __m512 xv = _mm512_set1_ps(x[k * R + r]);
#pragma GCC unroll 2
            for (int q = 0; q < P; ++q) acc[r][q] = _mm512_fmadd_ps(xv, wv[q], acc[r][q]);
        }
    }
    for (int q = 0; q < P; ++q) {
        const Index width = p.width(panel + q);
        const __mmask16 mask = width == W ? __mmask16(0xFFFF) : __mmask16((1u << width) - 1u);
        for (int r = 0; r < R; ++r) {
            _mm512_mask_storeu_ps(p.out + (row + r) * p.outStride + (panel + q) * W, mask, acc[r][q]);
        }
    }
}

template <int R, int P>
__attribute__((target("avx512f"))) void avx512Rows(const Product& p, Index row, Index panel, Index count) {
    if constexpr (R > 0) {
        if (count == R) return avx512Block<R, P>(p, row, panel);
        return avx512Rows<R - 1, P>(p, row, panel, count);
    }
}

__attribute__((target("avx512f"))) void avx512Product(const Product& p) {
    constexpr Index rowsPerBlock = avx512Height;
    Index panel = 0;
    for (; panel + 2 <= p.panels; panel += 2) {
        Index row = 0;
        for (; row + rowsPerBlock <= p.rows; row += rowsPerBlock) avx512Block<rowsPerBlock, 2>(p, row, panel);
        if (row < p.rows) avx512Rows<rowsPerBlock - 1, 2>(p, row, panel, p.rows - row);
    }
    if (panel < p.panels) {
        Index row = 0;
        for (; row + rowsPerBlock <= p.rows; row += rowsPerBlock) avx512Block<rowsPerBlock, 1>(p, row, panel);
        if (row < p.rows) avx512Rows<rowsPerBlock - 1, 1>(p, row, panel, p.rows - row);
    }
}

#endif

}  // namespace

PackedLinear PackedLinear::fromRows(std::ptrdiff_t inputs, std::ptrdiff_t outputs,
                                    const std::function<const float*(std::ptrdiff_t)>& weightRow,
                                    std::span<const float> bias) {
    PackedLinear packed;
    packed.inputs_ = inputs;
    packed.outputs_ = outputs;
    packed.panels_ = (outputs + W - 1) / W;
    packed.weights_ = alignedFloats(static_cast<std::size_t>(packed.panels_ * inputs * W));
    packed.bias_ = alignedFloats(static_cast<std::size_t>(packed.panels_ * W));
    float* weights = packed.weights_.get();
    // The last panel's padding columns, then the real ones.
    if (outputs % W != 0) std::fill(weights + (packed.panels_ - 1) * inputs * W, weights + packed.panels_ * inputs * W, 0.0f);
    std::fill(packed.bias_.get(), packed.bias_.get() + packed.panels_ * W, 0.0f);
    for (Index o = 0; o < outputs; ++o) {
        const float* source = weightRow(o);
        float* panel = weights + (o / W) * inputs * W + (o % W);
        for (Index k = 0; k < inputs; ++k) panel[k * W] = source[k];
    }
    std::copy(bias.begin(), bias.begin() + std::min<Index>(outputs, static_cast<Index>(bias.size())), packed.bias_.get());
    return packed;
}

void PackedLinear::apply(const float* x, std::ptrdiff_t rows, std::ptrdiff_t xStride, float* out,
                         std::ptrdiff_t outStride, Kernel kernel) const {
    if (rows <= 0 || outputs_ == 0) return;
    const Index height = kernel == Kernel::avx512 ? avx512Height : kernel == Kernel::avx2 ? avx2Height : portableHeight;
    // Reused by every product on this thread.
    thread_local std::vector<float> blocks;
    blocks.resize(static_cast<std::size_t>(rows * inputs_));
    for (Index row = 0; row < rows; row += height) {
        const Index count = std::min(height, rows - row);
        float* block = blocks.data() + row * inputs_;
        for (Index r = 0; r < count; ++r) {
            const float* source = x + (row + r) * xStride;
            for (Index k = 0; k < inputs_; ++k) block[k * count + r] = source[k];
        }
    }
    const Product p{blocks.data(), rows, inputs_, weights_.get(), bias_.get(), panels_, outputs_, out, outStride};
    switch (kernel) {
#ifdef TAVRIN_X86_KERNELS
    case Kernel::avx512:
        return avx512Product(p);
    case Kernel::avx2:
        return avx2Product(p);
#else
    case Kernel::avx512:
    case Kernel::avx2:
#endif
    case Kernel::portable:
        return portableProduct(p);
    }
}

std::vector<PackedLinear::Kernel> PackedLinear::supportedKernels() {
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
    static const Kernel best = supportedKernels().back();
    return best;
}

}  // namespace tavrin
