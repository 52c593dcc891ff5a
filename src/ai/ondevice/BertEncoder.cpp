/*
 * Loads a BERT-family encoder from a configuration and a safetensors file, and turns one token
 * sequence into a vector of `hiddenSize` floats scaled to unit length. `load` reads both files and
 * hands them to `fromWeights`, which pulls the tensors through one TensorReader, checked against
 * the shapes the configuration implies, and packs the linear layers. `embed` sums three embeddings
 * per token, runs the layers in order and averages the unmasked rows. It only reads the weights
 * and keeps its working matrices per thread. The first failed read ends loading with its error.
 */
#include "ai/ondevice/BertEncoder.h"

#include "ai/ondevice/PackedLinear.h"
#include "core/files/Files.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/SpecialFunctions>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tavrin {

using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using RowVector = Eigen::Matrix<float, 1, Eigen::Dynamic>;

struct BertEncoder::Weights {
    struct Layer {
        PackedLinear queryKeyValue;  // H → 3H: Q | K | V
        PackedLinear attentionOutput;  // H → H
        RowVector attentionNormWeight, attentionNormBias;
        PackedLinear intermediate;  // H → I
        PackedLinear output;        // I → H
        RowVector outputNormWeight, outputNormBias;
    };

    Matrix wordEmbeddings;      // [V, H]
    Matrix positionEmbeddings;  // [P, H]
    Matrix typeEmbeddings;      // [T, H]
    RowVector embeddingNormWeight, embeddingNormBias;
    std::vector<Layer> layers;
};

namespace {

using Kind = EncoderError::Kind;

constexpr std::size_t largestConfigurationFile = 1u << 20;

// Reads tensors by their checkpoint names, each checked against its shape.
class TensorReader {
public:
    // Both the file and the panel storage are borrowed and must outlive the reader. Checkpoints
    // may store the encoder under "bert."; the prefix is used only if the bare name is absent and
    // the prefixed one present. With neither, it stays empty and the first embedding read fails.
    TensorReader(const SafetensorsFile& file, PanelStorage* panels = nullptr) : file_(file), panels_(panels) {
        if (!file.find("embeddings.word_embeddings.weight") && file.find("bert.embeddings.word_embeddings.weight")) {
            prefix_ = "bert.";
        }
    }

    // A [rows, columns] tensor as it is stored.
    std::expected<Matrix, EncoderError> matrix(const std::string& name, std::int64_t rows, std::int64_t columns) const {
        Matrix m(rows, columns);
        const std::int64_t shape[] = {rows, columns};
        auto copied = file_.copyFloats(prefix_ + name, shape, std::span<float>(m.data(), static_cast<std::size_t>(m.size())));
        if (!copied) return std::unexpected(EncoderError::fromWeights(copied.error()));
        return m;
    }
    // Linear layers whose [out, in] weights are stacked along their outputs
    // (one for most layers; query, key and value make one product), with
    // their biases, packed for the products.
    std::expected<PackedLinear, EncoderError> linear(std::initializer_list<std::string> names, std::int64_t out,
                                                     std::int64_t in) const {
        const auto size = static_cast<std::size_t>(out * in);
        // The buffer only grows, so later layers reuse it. Query, key and value with H = 384 need
        // 3 × 147456 = 442368 floats. Because this const method writes to it, one reader must not
        // be used from two threads at once.
        scratch_.resize(std::max(scratch_.size(), size * names.size()));
        std::vector<float> bias;
        std::size_t part = 0;
        for (const auto& name : names) {
            const std::int64_t shape[] = {out, in};
            // Part n starts at n × size, which leaves the matrices stacked without gaps in the
            // order of `names`; the biases are appended in the same order.
            auto copied = file_.copyFloats(prefix_ + name + ".weight", shape,
                                           std::span<float>(scratch_.data() + part++ * size, size));
            if (!copied) return std::unexpected(EncoderError::fromWeights(copied.error()));
            auto b = vector(name + ".bias", out);
            if (!b) return std::unexpected(b.error());
            bias.insert(bias.end(), b->data(), b->data() + b->size());
        }
        // Row r of the stack starts at r × in, whichever part it belongs to: with H = 384, row 384
        // is the first row of key. The next call overwrites these rows.
        return PackedLinear::fromRows(
            in, out * static_cast<std::int64_t>(names.size()),
            [&](std::ptrdiff_t row) { return scratch_.data() + row * in; },
            bias, panels_);
    }
    std::expected<RowVector, EncoderError> vector(const std::string& name, std::int64_t length) const {
        RowVector v(length);
        const std::int64_t shape[] = {length};
        auto copied = file_.copyFloats(prefix_ + name, shape, std::span<float>(v.data(), static_cast<std::size_t>(v.size())));
        if (!copied) return std::unexpected(EncoderError::fromWeights(copied.error()));
        return v;
    }

private:
    const SafetensorsFile& file_;
    PanelStorage* panels_;
    std::string prefix_;
    mutable std::vector<float> scratch_;  // one buffer for every linear layer's weights
};

// Stops at the first failed read: `TRY(x, expr)` declares x from expr.
#define TAVRIN_TRY(name, expression)                                \
    auto name##_read = (expression);                                \
    if (!name##_read) return std::unexpected(name##_read.error()); \
    auto name = std::move(*name##_read)

// The four linear reads go in the order `embed` applies them, which is what puts the shared panels
// in reading order. Keep the two in step when changing either.
std::expected<BertEncoder::Weights::Layer, EncoderError> readLayer(const TensorReader& reader,
                                                                  const BertConfiguration& c, std::int64_t index) {
    const std::string p = "encoder.layer." + std::to_string(index) + ".";
    const std::int64_t h = c.hiddenSize;
    const std::int64_t i = c.intermediateSize;
    BertEncoder::Weights::Layer layer;
    TAVRIN_TRY(queryKeyValue, reader.linear({p + "attention.self.query", p + "attention.self.key",
                                             p + "attention.self.value"},
                                            h, h));
    TAVRIN_TRY(attentionOutput, reader.linear({p + "attention.output.dense"}, h, h));
    TAVRIN_TRY(attentionNormWeight, reader.vector(p + "attention.output.LayerNorm.weight", h));
    TAVRIN_TRY(attentionNormBias, reader.vector(p + "attention.output.LayerNorm.bias", h));
    // Shapes are [out, in], so the widening layer is (i, h) and the narrowing one below is (h, i).
    TAVRIN_TRY(intermediate, reader.linear({p + "intermediate.dense"}, i, h));
    TAVRIN_TRY(output, reader.linear({p + "output.dense"}, h, i));
    TAVRIN_TRY(outputNormWeight, reader.vector(p + "output.LayerNorm.weight", h));
    TAVRIN_TRY(outputNormBias, reader.vector(p + "output.LayerNorm.bias", h));
    layer.queryKeyValue = std::move(queryKeyValue);
    layer.attentionOutput = std::move(attentionOutput);
    layer.attentionNormWeight = std::move(attentionNormWeight);
    layer.attentionNormBias = std::move(attentionNormBias);
    layer.intermediate = std::move(intermediate);
    layer.output = std::move(output);
    layer.outputNormWeight = std::move(outputNormWeight);
    layer.outputNormBias = std::move(outputNormBias);
    return layer;
}

// The working matrices of one forward pass, kept per thread and grown to
// the longest sequence seen, so a query allocates nothing.
using MatrixView = Eigen::Map<Matrix, Eigen::AlignedMax>;

class Workspace {
public:
    // The view holds whatever the slot's last use left there, so a caller must write it before
    // reading. Asking for the same slot again with a larger size may move its data and leave the
    // earlier view dangling.
    MatrixView matrix(std::size_t slot, Eigen::Index rows, Eigen::Index columns) {
        // Adding a slot moves the inner vectors but not their heap data, so views of other slots
        // taken earlier stay valid. `embed` relies on this when it takes its slots one after
        // another.
        if (buffers_.size() <= slot) buffers_.resize(slot + 1);
        auto& buffer = buffers_[slot];
        const auto size = static_cast<std::size_t>(rows * columns);
        if (buffer.size() < size) buffer.resize(size);
        return MatrixView(buffer.data(), rows, columns);
    }

private:
    using Buffer = std::vector<float, Eigen::aligned_allocator<float>>;
    std::vector<Buffer> buffers_;
};

// Row-wise layer norm in place, after adding `residual` (if given).
void layerNorm(MatrixView& x, const MatrixView* residual, const RowVector& weight, const RowVector& bias,
               float epsilon) {
    addAndNormalizeRows(x.data(), residual ? residual->data() : nullptr, x.rows(), x.cols(), x.cols(), weight.data(),
                        bias.data(), epsilon);
}

void activate(MatrixView& x, BertConfiguration::Activation activation) {
    auto a = x.array();
    switch (activation) {
    case BertConfiguration::Activation::geluErf:
        geluErfInPlace(x.data(), x.size());
        break;
    case BertConfiguration::Activation::geluTanh: {
        const float root = std::sqrt(2.0f / static_cast<float>(M_PI));
        // The tanh form of GELU, worked element by element, so writing over the input is fine. For
        // a = 1 it gives 0.5 × (1 + tanh(0.834)), about 0.841.
        a = 0.5f * a * (1.0f + (root * (a + 0.044715f * a.cube())).tanh());
        break;
    }
    case BertConfiguration::Activation::relu:
        a = a.max(0.0f);
        break;
    }
}

}  // namespace

std::expected<BertEncoder, EncoderError> BertEncoder::load(const std::filesystem::path& configURL,
                                                           const std::filesystem::path& weightsURL) {
    // The configuration is read and checked first, so a bad one fails before the weights file is
    // opened.
    auto text = platform::readFile(configURL, largestConfigurationFile);
    if (!text) return std::unexpected(EncoderError::of(Kind::unreadableConfiguration));
    auto configuration =
        BertConfiguration::fromJSON(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!configuration) return std::unexpected(configuration.error());
    auto file = SafetensorsFile::read(weightsURL, largestWeightsFile);
    if (!file) return std::unexpected(EncoderError::fromWeights(file.error()));
    return fromWeights(*configuration, *file);
}

std::expected<BertEncoder, EncoderError> BertEncoder::fromWeights(const BertConfiguration& c,
                                                                  const SafetensorsFile& file) {
    const std::int64_t h = c.hiddenSize;
    // Every layer's panels in one block, in the order a query reads them.
    // Only as much as the file can hold (two bytes a weight at least): a
    // configuration that asks for more fails on its first missing tensor,
    // and must not make us reserve memory first.
    const std::size_t perLayer = PanelStorage::floatsFor(h, 3 * h) + PanelStorage::floatsFor(h, h) +
                                 PanelStorage::floatsFor(h, c.intermediateSize) +
                                 PanelStorage::floatsFor(c.intermediateSize, h);
    const std::size_t panelFloats = perLayer * static_cast<std::size_t>(c.layers);
    std::size_t fileData = 0;
    // The furthest tensor end stands for the amount of data in the file. If it is 1000000, a block
    // of up to 500000 floats is reserved; for more, the reader gets no shared storage and loading
    // goes on without it.
    for (const auto& [name, tensor] : file.tensors()) fileData = std::max(fileData, tensor.end);
    std::optional<PanelStorage> panels;
    if (panelFloats <= fileData / 2) panels.emplace(panelFloats);
    const TensorReader reader(file, panels ? &*panels : nullptr);
    auto weights = std::make_shared<Weights>();
    TAVRIN_TRY(words, reader.matrix("embeddings.word_embeddings.weight", c.vocabSize, h));
    TAVRIN_TRY(positions, reader.matrix("embeddings.position_embeddings.weight", c.maxPositions, h));
    TAVRIN_TRY(types, reader.matrix("embeddings.token_type_embeddings.weight", c.typeVocabSize, h));
    TAVRIN_TRY(normWeight, reader.vector("embeddings.LayerNorm.weight", h));
    TAVRIN_TRY(normBias, reader.vector("embeddings.LayerNorm.bias", h));
    weights->wordEmbeddings = std::move(words);
    weights->positionEmbeddings = std::move(positions);
    weights->typeEmbeddings = std::move(types);
    weights->embeddingNormWeight = std::move(normWeight);
    weights->embeddingNormBias = std::move(normBias);
    for (std::int64_t index = 0; index < c.layers; ++index) {
        TAVRIN_TRY(layer, readLayer(reader, c, index));
        weights->layers.push_back(std::move(layer));
    }
    // The encoder is built only once all reads have succeeded, so a caller never receives one with
    // some layers absent.
    BertEncoder encoder;
    encoder.configuration_ = c;
    encoder.weights_ = std::move(weights);
    return encoder;
}

// Gives a vector of `hiddenSize` floats, or `vocabularyMismatch` when the lists differ in length,
// the kept sequence exceeds the position table, or an id or type lies outside its table.
std::expected<std::vector<float>, EncoderError> BertEncoder::embed(const WordPieceEncoding& encoding) const {
    const auto& c = configuration_;
    const auto& w = *weights_;
    const auto mismatch = std::unexpected(EncoderError::of(Kind::vocabularyMismatch));
    const std::size_t total = encoding.inputIDs.size();
    if (encoding.attentionMask.size() != total || encoding.tokenTypeIDs.size() != total) return mismatch;

    // Trailing padding changes nothing (see the header): cut it.
    std::size_t length = total;
    while (length > 0 && encoding.attentionMask[length - 1] == 0) --length;
    const Eigen::Index h = c.hiddenSize;
    // With no unmasked token the answer is a zero vector, not an error. Past this line the last
    // kept token is unmasked, which the softmax and the mean below depend on.
    if (length == 0) return std::vector<float>(static_cast<std::size_t>(h), 0.0f);
    // Checked after the cut, so an input padded beyond `maxPositions` is accepted if the kept part
    // fits. It also keeps the position row index below in range.
    if (static_cast<std::int64_t>(length) > c.maxPositions) return mismatch;

    // Embeddings.
    const auto t = static_cast<Eigen::Index>(length);
    const Eigen::Index heads = c.heads;
    // Exact, since `fromJSON` refuses a hidden size that is not a multiple of the head count: 384
    // over 12 heads gives 32.
    const Eigen::Index size = h / heads;
    // One workspace per thread lets calls on different threads run without sharing buffers. Each
    // matrix below has its own slot, so no product writes over its own input.
    thread_local Workspace workspace;
    auto x = workspace.matrix(0, t, h);
    auto qkv = workspace.matrix(1, t, 3 * h);
    auto scores = workspace.matrix(2, t, t);
    auto context = workspace.matrix(3, t, h);
    auto attended = workspace.matrix(4, t, h);
    auto inner = workspace.matrix(5, t, c.intermediateSize);
    auto keyMask = workspace.matrix(6, 1, t);
    for (Eigen::Index r = 0; r < t; ++r) {
        const auto id = encoding.inputIDs[static_cast<std::size_t>(r)];
        const auto type = encoding.tokenTypeIDs[static_cast<std::size_t>(r)];
        // This must come before the lookups, which use the id and type as row numbers. Tokens in
        // the cut padding are not checked.
        if (id < 0 || id >= c.vocabSize || type < 0 || type >= c.typeVocabSize) return mismatch;
        x.row(r) = w.wordEmbeddings.row(id) + w.positionEmbeddings.row(r) + w.typeEmbeddings.row(type);
    }
    const auto epsilon = static_cast<float>(c.layerNormEpsilon);
    layerNorm(x, nullptr, w.embeddingNormWeight, w.embeddingNormBias, epsilon);

    // Masked keys inside the sequence get a score that softmax turns into 0.
    for (Eigen::Index r = 0; r < t; ++r) {
        // The mask applies to a token as a key, that is, to its column in the scores. As a query
        // it still gets a row of its own, which the mean at the end leaves out.
        keyMask(0, r) = encoding.attentionMask[static_cast<std::size_t>(r)] == 0 ? -1e30f : 0.0f;
    }

    // Dot products grow with the head width; dividing by its root keeps softmax from saturating. A
    // width of 32 gives about 0.177.
    const float scale = 1.0f / std::sqrt(static_cast<float>(size));
    const auto product = [t](const PackedLinear& linear, const MatrixView& in, MatrixView& out) {
        linear.apply(in.data(), t, in.cols(), out.data(), out.cols());
    };
    for (const auto& layer : w.layers) {
        product(layer.queryKeyValue, x, qkv);
        // Per head: scores = q·kᵀ, scaled, masked and softmaxed row by
        // row, then the context = scores·v, on the same kernels as the
        // linear layers (q, k and v are column ranges of the fused product).
        for (Eigen::Index head = 0; head < heads; ++head) {
            // With H = 384 and width 32, head 2 starts at column 64 for q, 448 for k and 832 for
            // v. The stride 3 * h then steps from one token to the next.
            const float* q = qkv.data() + head * size;
            const float* k = q + h;
            const float* v = q + 2 * h;
            multiplyByTransposed(q, t, 3 * h, k, t, 3 * h, size, scores.data(), t);
            softmaxRowsInPlace(scores.data(), t, t, t, scale, keyMask.data());
            // Each head fills its own `size` columns, and together they cover all h. `scores` is
            // shared, so it has to be used up here before the next head overwrites it.
            multiply(scores.data(), t, t, v, 3 * h, t, size, context.data() + head * size, h);
        }
        product(layer.attentionOutput, context, attended);
        // `x` still holds the layer's input and is added back here, so nothing may write to it
        // earlier in the loop.
        layerNorm(attended, &x, layer.attentionNormWeight, layer.attentionNormBias, epsilon);
        product(layer.intermediate, attended, inner);
        activate(inner, c.activation);
        // The input of the layer is no longer needed, so `x` takes the new result; the residual
        // for the norm below is `attended`. `x` is then ready as the next layer's input.
        product(layer.output, inner, x);
        layerNorm(x, &attended, layer.outputNormWeight, layer.outputNormBias, epsilon);
    }

    // Mean over the unmasked tokens, then unit length.
    RowVector pooled = RowVector::Zero(h);
    float count = 0;
    for (Eigen::Index r = 0; r < t; ++r) {
        if (encoding.attentionMask[static_cast<std::size_t>(r)] == 0) continue;
        pooled += x.row(r);
        count += 1;
    }
    // `count` is at least 1, because the last kept token is unmasked, so this never divides by
    // zero.
    pooled /= count;
    const float norm = pooled.norm();
    // Unit length makes the dot product of two results their cosine similarity. A zero mean has no
    // direction and is returned as it is.
    if (norm > 0) pooled /= norm;
    return std::vector<float>(pooled.data(), pooled.data() + pooled.size());
}

}  // namespace tavrin
