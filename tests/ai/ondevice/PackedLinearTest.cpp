#include "ai/ondevice/EncoderOnDeviceSearchAssistant.h"
#include "ai/ondevice/PackedLinear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tavrin {
namespace {

// Checks each of `rows` output rows (stride `outStride`) against
// `expected(r, o)` within `tolerance`, and that the padding after the
// `outputs` columns of a row still holds the 1234 it was filled with.
template <typename Expected>
void expectRows(const std::vector<float>& out, std::ptrdiff_t rows, std::ptrdiff_t outputs, std::ptrdiff_t outStride,
                double tolerance, Expected expected) {
    for (std::ptrdiff_t r = 0; r < rows; ++r) {
        for (std::ptrdiff_t o = 0; o < outStride; ++o) {
            const float got = out[static_cast<std::size_t>(r * outStride + o)];
            if (o >= outputs) {
                ASSERT_EQ(got, 1234.0f) << "wrote past the row at " << r << "," << o;
                continue;
            }
            ASSERT_NEAR(got, expected(r, o), tolerance) << "at " << r << "," << o;
        }
    }
}

// Every kernel this processor runs gives x·Wᵀ + b, for shapes around the
// kernels' block sizes (rows per block, the 16-wide panels and their
// padding) and with strided input and output rows.
TEST(PackedLinear, EveryKernelComputesTheProduct) {
    struct Shape {
        std::ptrdiff_t rows, inputs, outputs;
    };
    const Shape shapes[] = {{1, 1, 1},   {2, 3, 16},  {5, 7, 17},   {6, 16, 31},  {7, 9, 32},
                            {12, 5, 33}, {13, 20, 48}, {25, 33, 70}, {32, 64, 96}, {3, 384, 15}};
    std::mt19937 random(21);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto kernel : PackedLinear::supportedKernels()) {
        for (const auto& s : shapes) {
            SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", " << s.rows << "×"
                                            << s.inputs << " → " << s.outputs);
            std::vector<float> weights(static_cast<std::size_t>(s.outputs * s.inputs)), bias(s.outputs);
            for (auto& v : weights) v = value(random);
            for (auto& v : bias) v = value(random);
            const std::ptrdiff_t xStride = s.inputs + 3, outStride = s.outputs + 5;
            std::vector<float> x(static_cast<std::size_t>(s.rows * xStride));
            for (auto& v : x) v = value(random);
            const auto linear = PackedLinear::fromRows(
                s.inputs, s.outputs, [&](std::ptrdiff_t o) { return weights.data() + o * s.inputs; }, bias);
            std::vector<float> out(static_cast<std::size_t>(s.rows * outStride), 1234.0f);
            linear.apply(x.data(), s.rows, xStride, out.data(), outStride, kernel);
            expectRows(out, s.rows, s.outputs, outStride, 1e-4 * (1 + std::sqrt(double(s.inputs))),
                       [&](std::ptrdiff_t r, std::ptrdiff_t o) {
                           double expected = bias[o];
                           for (std::ptrdiff_t k = 0; k < s.inputs; ++k) {
                               expected += double(x[r * xStride + k]) * weights[o * s.inputs + k];
                           }
                           return expected;
                       });
        }
    }
}

// Layers packed into one shared block keep their own panels: the block
// holds the first two exactly, the third does not fit and gets its own
// memory, and every layer still computes its product (a slice that
// overlapped its neighbour would corrupt one of them).
TEST(PackedLinear, LayersSharingOneBlockKeepTheirOwnPanels) {
    struct Shape {
        std::ptrdiff_t inputs, outputs;
    };
    const Shape shapes[] = {{7, 17}, {5, 33}, {9, 20}};
    PanelStorage storage(PanelStorage::floatsFor(7, 17) + PanelStorage::floatsFor(5, 33));
    std::mt19937 random(55);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<std::vector<float>> weights, biases;
    std::vector<PackedLinear> layers;
    for (const auto& s : shapes) {
        auto& w = weights.emplace_back(static_cast<std::size_t>(s.outputs * s.inputs));
        auto& b = biases.emplace_back(static_cast<std::size_t>(s.outputs));
        for (auto& v : w) v = value(random);
        for (auto& v : b) v = value(random);
        layers.push_back(PackedLinear::fromRows(
            s.inputs, s.outputs, [&](std::ptrdiff_t o) { return w.data() + o * s.inputs; }, b, &storage));
    }
    const std::ptrdiff_t rows = 13;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        SCOPED_TRACE(testing::Message() << "layer " << l);
        const auto& s = shapes[l];
        std::vector<float> x(static_cast<std::size_t>(rows * s.inputs));
        for (auto& v : x) v = value(random);
        std::vector<float> out(static_cast<std::size_t>(rows * s.outputs), 1234.0f);
        layers[l].apply(x.data(), rows, s.inputs, out.data(), s.outputs);
        expectRows(out, rows, s.outputs, s.outputs, 1e-4 * (1 + std::sqrt(double(s.inputs))),
                   [&](std::ptrdiff_t r, std::ptrdiff_t o) {
                       double expected = biases[l][o];
                       for (std::ptrdiff_t k = 0; k < s.inputs; ++k) {
                           expected += double(x[r * s.inputs + k]) * weights[l][o * s.inputs + k];
                       }
                       return expected;
                   });
    }
}

// The products of two run-time matrices (attention's a·bᵀ and a·b) on
// every kernel, for sequence-like shapes around the block and panel sizes,
// with strided rows; nothing is written past an output row.
TEST(PackedLinear, EveryKernelMultipliesRunTimeMatrices) {
    struct Shape {
        std::ptrdiff_t rows, inner, outputs;
    };
    const Shape shapes[] = {{1, 1, 1}, {2, 8, 2}, {5, 32, 5}, {13, 16, 17}, {32, 32, 32}, {33, 8, 64}};
    std::mt19937 random(34);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto kernel : PackedLinear::supportedKernels()) {
        for (const bool transposed : {true, false}) {
            for (const auto& s : shapes) {
                SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << (transposed ? ", a·bᵀ " : ", a·b ")
                                                << s.rows << "×" << s.inner << " → " << s.outputs);
                const std::ptrdiff_t aStride = s.inner + 2, bStride = (transposed ? s.inner : s.outputs) + 7;
                const std::ptrdiff_t outStride = s.outputs + 3;
                std::vector<float> a(static_cast<std::size_t>(s.rows * aStride));
                std::vector<float> b(static_cast<std::size_t>((transposed ? s.outputs : s.inner) * bStride));
                for (auto& v : a) v = value(random);
                for (auto& v : b) v = value(random);
                const auto at = [&](std::ptrdiff_t k, std::ptrdiff_t o) {
                    return double(transposed ? b[o * bStride + k] : b[k * bStride + o]);
                };
                std::vector<float> out(static_cast<std::size_t>(s.rows * outStride), 1234.0f);
                if (transposed) {
                    multiplyByTransposed(a.data(), s.rows, aStride, b.data(), s.outputs, bStride, s.inner, out.data(),
                                         outStride, kernel);
                } else {
                    multiply(a.data(), s.rows, aStride, b.data(), bStride, s.inner, s.outputs, out.data(), outStride,
                             kernel);
                }
                expectRows(out, s.rows, s.outputs, outStride, 1e-5 * (1 + double(s.inner)),
                           [&](std::ptrdiff_t r, std::ptrdiff_t o) {
                               double expected = 0;
                               for (std::ptrdiff_t k = 0; k < s.inner; ++k) expected += a[r * aStride + k] * at(k, o);
                               return expected;
                           });
            }
        }
    }
}

// Every kernel's softmax of scale·row + mask matches a double reference,
// for rows shorter than, equal to and longer than a vector, with and without
// a mask (a masked column gets 0), on strided rows; values between rows stay.
TEST(PackedLinear, EveryKernelComputesSoftmax) {
    std::mt19937 random(8);
    std::uniform_real_distribution<float> value(-30.0f, 30.0f);
    for (const auto kernel : PackedLinear::supportedKernels()) {
        for (const std::ptrdiff_t columns : {1, 5, 16, 17, 33, 64}) {
            for (const bool masked : {false, true}) {
                SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", " << columns
                                                << " columns" << (masked ? ", masked" : ""));
                const std::ptrdiff_t rows = 3, stride = columns + 2;
                std::vector<float> values(static_cast<std::size_t>(rows * stride), 1234.0f), mask(columns, 0.0f);
                for (std::ptrdiff_t r = 0; r < rows; ++r) {
                    for (std::ptrdiff_t j = 0; j < columns; ++j) values[r * stride + j] = value(random);
                }
                if (masked) {
                    for (std::ptrdiff_t j = 1; j < columns; j += 3) mask[j] = -1e30f;
                }
                const auto original = values;
                const float scale = 0.17f;
                softmaxRowsInPlace(values.data(), rows, columns, stride, scale, masked ? mask.data() : nullptr, kernel);
                for (std::ptrdiff_t r = 0; r < rows; ++r) {
                    std::vector<double> expected(columns);
                    double largest = -1e300, sum = 0;
                    for (std::ptrdiff_t j = 0; j < columns; ++j) {
                        expected[j] = double(original[r * stride + j]) * scale + mask[j];
                        largest = std::max(largest, expected[j]);
                    }
                    for (auto& e : expected) sum += (e = std::exp(e - largest));
                    for (std::ptrdiff_t j = 0; j < columns; ++j) {
                        ASSERT_NEAR(values[r * stride + j], expected[j] / sum, 1e-6) << "at " << r << "," << j;
                    }
                    EXPECT_EQ(values[r * stride + columns], 1234.0f);
                }
            }
        }
    }
}

// Every kernel's residual sum and layer norm matches a double reference, for
// rows shorter than, equal to and longer than a vector, with and without a
// residual, on strided rows; values between rows stay.
TEST(PackedLinear, EveryKernelAddsAndNormalizes) {
    std::mt19937 random(13);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (const auto kernel : PackedLinear::supportedKernels()) {
        for (const std::ptrdiff_t columns : {1, 5, 16, 17, 384}) {
            for (const bool withResidual : {false, true}) {
                SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", " << columns
                                                << " columns" << (withResidual ? ", residual" : ""));
                const std::ptrdiff_t rows = 3, stride = columns + 2;
                std::vector<float> values(static_cast<std::size_t>(rows * stride), 1234.0f), residual(values.size());
                std::vector<float> weight(columns), bias(columns);
                for (auto* v : {&values, &residual}) {
                    for (std::ptrdiff_t r = 0; r < rows; ++r) {
                        for (std::ptrdiff_t j = 0; j < columns; ++j) (*v)[r * stride + j] = value(random);
                    }
                }
                for (auto& v : weight) v = value(random);
                for (auto& v : bias) v = value(random);
                const auto original = values;
                const float epsilon = 1e-12f;
                addAndNormalizeRows(values.data(), withResidual ? residual.data() : nullptr, rows, columns, stride,
                                    weight.data(), bias.data(), epsilon, kernel);
                for (std::ptrdiff_t r = 0; r < rows; ++r) {
                    std::vector<double> sums(columns);
                    double mean = 0, variance = 0;
                    for (std::ptrdiff_t j = 0; j < columns; ++j) {
                        sums[j] = double(original[r * stride + j]) + (withResidual ? residual[r * stride + j] : 0.0);
                        mean += sums[j] / double(columns);
                    }
                    for (const double v : sums) variance += (v - mean) * (v - mean) / double(columns);
                    for (std::ptrdiff_t j = 0; j < columns; ++j) {
                        const double expected = (sums[j] - mean) / std::sqrt(variance + epsilon) * weight[j] + bias[j];
                        ASSERT_NEAR(values[r * stride + j], expected, 2e-5 * (1 + std::abs(expected))) << "at " << r << "," << j;
                    }
                    EXPECT_EQ(values[r * stride + columns], 1234.0f);
                }
            }
        }
    }
}

// Every kernel's GELU is ½x(1 + erf(x/√2)) across the range where erf
// bends, in its tails (where erf is ±1 in single precision) and on lengths
// that leave a partial vector; values after the range stay untouched.
TEST(PackedLinear, EveryKernelComputesGelu) {
    std::vector<float> inputs;
    for (float v = -12.0f; v <= 12.0f; v += 0.0137f) inputs.push_back(v);
    inputs.push_back(0.0f);
    for (const auto kernel : PackedLinear::supportedKernels()) {
        for (const std::size_t count : {inputs.size(), std::size_t{1}, std::size_t{7}, std::size_t{19}}) {
            SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << ", " << count << " values");
            std::vector<float> values(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(count));
            values.push_back(1234.0f);
            geluErfInPlace(values.data(), static_cast<std::ptrdiff_t>(count), kernel);
            for (std::size_t i = 0; i < count; ++i) {
                const double x = inputs[i];
                const double expected = 0.5 * x * (1.0 + std::erf(x / std::sqrt(2.0)));
                ASSERT_NEAR(values[i], expected, 1e-6 * (1 + std::abs(x))) << "at " << x;
            }
            EXPECT_EQ(values.back(), 1234.0f);
        }
    }
}

// The batched similarities are the one-by-one sums exactly, including
// candidates shorter or longer than the query and a batch that does not
// fill the last group.
TEST(Similarity, BatchedSumsEqualTheSumsInOrder) {
    std::mt19937 random(5);
    std::normal_distribution<float> value;
    auto vector = [&](std::size_t n) {
        std::vector<float> v(n);
        for (auto& x : v) x = value(random);
        return v;
    };
    const auto query = vector(37);
    std::vector<std::vector<float>> embeddings;
    for (int i = 0; i < 21; ++i) embeddings.push_back(vector(i == 3 ? 12 : i == 9 ? 50 : i == 10 ? 0 : 37));
    std::vector<const std::vector<float>*> pointers;
    for (const auto& e : embeddings) pointers.push_back(&e);
    std::vector<float> batched(pointers.size());
    similarities(query, pointers, batched);
    for (std::size_t i = 0; i < embeddings.size(); ++i) EXPECT_EQ(batched[i], similarity(query, embeddings[i])) << i;
}

}  // namespace
}  // namespace tavrin
