#pragma once
// A linear layer (weight and bias) stored for the encoder's products
// y = x·Wᵀ + b, where x has a few dozen rows: the weight's columns of Wᵀ
// are kept in panels of 16, each panel one contiguous [inputs × 16] block
// (the last one padded with zeros), so the product streams every weight
// once, in order, and keeps a block of output rows in vector registers.
//
// The product runs on the widest kernel this processor offers, chosen once
// at run time: AVX-512, AVX2 with FMA, or plain code (SSE2, which every
// x86-64 processor has). The program itself is built for the baseline, so
// it runs on any x86-64 machine; only these few functions use the wider
// instructions, and only after the processor said it has them. Kernels
// differ only in rounding (fused multiply-adds, order of the sums).
//
// Immutable once built; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tavrin {

// Memory for the panels of many linear layers (an encoder's whole stack),
// handed out in order from one block. A block of megabytes is backed by
// huge pages where the kernel offers them: a query streams every layer's
// weights once, and over 4 KiB pages each page of them cost a TLB miss
// (in a virtual machine, a nested page walk). Not thread-safe; used while
// loading.
class PanelStorage {
public:
    explicit PanelStorage(std::size_t floats);

    // Floats a layer with these sizes takes (its panels, zero-padded).
    static std::size_t floatsFor(std::ptrdiff_t inputs, std::ptrdiff_t outputs);

    // `floats` floats, aligned for the kernels, kept alive by the result;
    // from the block while it has room, else on their own.
    std::shared_ptr<float> take(std::size_t floats);

private:
    std::shared_ptr<std::uint8_t[]> block_;
    std::size_t size_ = 0;  // floats
    std::size_t used_ = 0;
};

class PackedLinear {
public:
    enum class Kernel { portable, avx2, avx512 };

    static constexpr std::ptrdiff_t panelWidth = 16;

    PackedLinear() = default;

    // `outputs` rows of `inputs` weights, given row by row as they are
    // stored in a checkpoint ([out, in]); `weightRow(o)` must return
    // `inputs` values. `bias` has `outputs` values. The panels are taken
    // from `storage` if given.
    static PackedLinear fromRows(std::ptrdiff_t inputs, std::ptrdiff_t outputs,
                                 const std::function<const float*(std::ptrdiff_t)>& weightRow,
                                 std::span<const float> bias, PanelStorage* storage = nullptr);

    std::ptrdiff_t inputs() const { return inputs_; }
    std::ptrdiff_t outputs() const { return outputs_; }

    // out[r][o] = bias[o] + Σₖ x[r][k]·W[o][k] for `rows` rows; x and out
    // are row-major with the given row strides (at least `inputs` and
    // `outputs`).
    void apply(const float* x, std::ptrdiff_t rows, std::ptrdiff_t xStride, float* out, std::ptrdiff_t outStride) const {
        apply(x, rows, xStride, out, outStride, bestKernel());
    }
    void apply(const float* x, std::ptrdiff_t rows, std::ptrdiff_t xStride, float* out, std::ptrdiff_t outStride,
               Kernel kernel) const;

    // The widest kernel this processor runs, and every kernel it runs.
    static Kernel bestKernel();
    static std::vector<Kernel> supportedKernels();

private:
    std::ptrdiff_t inputs_ = 0;
    std::ptrdiff_t outputs_ = 0;
    std::ptrdiff_t panels_ = 0;
    std::shared_ptr<float> weights_;  // panels_ × inputs_ × 16
    std::shared_ptr<float> bias_;     // panels_ × 16
};

// Products of two matrices known only at run time (attention's scores and
// their weighted sum of values), on the same kernels: the right-hand
// matrix is packed into panels in a buffer each thread reuses, so these
// allocate only when a thread meets a larger shape than before. All
// matrices are row-major with the given row strides; `out` may not overlap
// the inputs.
//   multiplyByTransposed: out[r][o] = Σₖ a[r][k]·b[o][k]   (a·bᵀ, o < bRows)
//   multiply:             out[r][o] = Σₖ a[r][k]·b[k][o]   (a·b, o < outputs)
void multiplyByTransposed(const float* a, std::ptrdiff_t rows, std::ptrdiff_t aStride, const float* b,
                          std::ptrdiff_t bRows, std::ptrdiff_t bStride, std::ptrdiff_t inner, float* out,
                          std::ptrdiff_t outStride, PackedLinear::Kernel kernel = PackedLinear::bestKernel());
void multiply(const float* a, std::ptrdiff_t rows, std::ptrdiff_t aStride, const float* b, std::ptrdiff_t bStride,
              std::ptrdiff_t inner, std::ptrdiff_t outputs, float* out, std::ptrdiff_t outStride,
              PackedLinear::Kernel kernel = PackedLinear::bestKernel());

// Softmax of every row of scale·values + mask, in place: `rows` rows of
// `columns` values, `stride` apart; `mask` (`columns` values, added after
// the scale) may be null. eˣ is a polynomial with a few units in the last
// place of error, the same on every kernel up to rounding.
void softmaxRowsInPlace(float* values, std::ptrdiff_t rows, std::ptrdiff_t columns, std::ptrdiff_t stride, float scale,
                        const float* mask);
void softmaxRowsInPlace(float* values, std::ptrdiff_t rows, std::ptrdiff_t columns, std::ptrdiff_t stride, float scale,
                        const float* mask, PackedLinear::Kernel kernel);

// Layer norm of every row after adding its residual, in place:
// row ← (row + residual − mean) / √(variance + ε) · weight + bias, over
// `columns` values, rows `stride` apart in both `values` and `residual`
// (which may be null: no residual). `weight` and `bias` hold `columns`
// values.
void addAndNormalizeRows(float* values, const float* residual, std::ptrdiff_t rows, std::ptrdiff_t columns,
                         std::ptrdiff_t stride, const float* weight, const float* bias, float epsilon);
void addAndNormalizeRows(float* values, const float* residual, std::ptrdiff_t rows, std::ptrdiff_t columns,
                         std::ptrdiff_t stride, const float* weight, const float* bias, float epsilon,
                         PackedLinear::Kernel kernel);

// GELU with the exact (erf) form, x ← ½·x·(1 + erf(x/√2)), in place, on the
// kernel `PackedLinear` uses. erf is the same rational approximation as
// Eigen's for floats (a few units in the last place), so every kernel gives
// what the plain Eigen expression gives, up to rounding.
void geluErfInPlace(float* values, std::ptrdiff_t count);
void geluErfInPlace(float* values, std::ptrdiff_t count, PackedLinear::Kernel kernel);

}  // namespace tavrin
