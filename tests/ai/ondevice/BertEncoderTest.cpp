/*
 * Checks a BERT text encoder against a tiny model on disk: its numbers, its treatment of padding
 * and bad input, and its refusal of configurations and weights that do not fit. Most checks load
 * the model through one helper, feed token encodings to embed and compare the returned vector or
 * error. The last test works a level lower, parsing the configuration and reading the weights
 * separately, so that it can pair the real weights with altered shapes. Failures come back as
 * values, so the tests compare errors instead of catching exceptions.
 */
#include "ai/ondevice/BertEncoder.h"

#include "support/ondevice/TinyModelPackage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace tavrin {
namespace {

using testing::tinyModelSource;

BertEncoder tinyEncoder() {
    auto encoder = BertEncoder::load(tinyModelSource() / "config.json", tinyModelSource() / "model.safetensors");
    // The streamed message is evaluated only when the check fails, so error() is not asked of a
    // result that holds a value.
    EXPECT_TRUE(encoder.has_value()) << describe(encoder.error());
    return *encoder;
}

TEST(BertEncoder, MatchesTheIndependentNumPyForwardPass) {
    const auto encoder = tinyEncoder();
    const auto cases = testing::tinyModelReferenceCases();
    // Fixes the number of cases, because an empty list would let the loop below pass without
    // checking anything.
    ASSERT_EQ(cases.size(), 4u);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const auto embedding = encoder.embed(cases[c].inputs);
        ASSERT_TRUE(embedding.has_value()) << describe(embedding.error());
        ASSERT_EQ(embedding->size(), cases[c].embedding.size());
        double worst = 0;
        double norm = 0;
        for (std::size_t i = 0; i < embedding->size(); ++i) {
            // Keeps the largest difference of a single component, so one bad value cannot hide in
            // an average.
            worst = std::max(worst, std::abs((*embedding)[i] - cases[c].embedding[i]));
            norm += (*embedding)[i] * (*embedding)[i];
        }
        EXPECT_LT(worst, 1e-4) << "reference case " << c;
        // norm is the sum of squares, so this requires a vector of unit length.
        EXPECT_NEAR(norm, 1.0, 1e-5) << "reference case " << c;
    }
}

TEST(BertEncoder, PaddingAndIdsOutsideTheTables) {
    const auto encoder = tinyEncoder();
    auto encoding = testing::tinyModelReferenceCases()[1].inputs;  // 5 real tokens, then padding
    const auto padded = encoder.embed(encoding);
    ASSERT_TRUE(padded.has_value());
    // Whatever the padding ids are, they change nothing.
    for (std::size_t i = 5; i < encoding.inputIDs.size(); ++i) encoding.inputIDs[i] = 7;
    // The comparison is exact, without a tolerance: masked positions must contribute nothing at
    // all, not merely very little.
    EXPECT_EQ(*encoder.embed(encoding), *padded);

    const auto mismatch = EncoderError::of(EncoderError::Kind::vocabularyMismatch);
    auto outside = encoding;
    // Valid ids run from 0 to vocabSize - 1, so vocabSize itself is the first one past the table.
    // The -1 below tests the other end.
    outside.inputIDs[2] = static_cast<std::int32_t>(encoder.configuration().vocabSize);
    EXPECT_EQ(encoder.embed(outside).error(), mismatch);
    outside = encoding;
    outside.inputIDs[2] = -1;
    EXPECT_EQ(encoder.embed(outside).error(), mismatch);
    outside = encoding;
    outside.tokenTypeIDs[0] = 2;
    EXPECT_EQ(encoder.embed(outside).error(), mismatch);
    outside = encoding;
    // The mask is now one entry shorter than the ids. Unequal lengths are reported with the same
    // kind as an id outside the table.
    outside.attentionMask.pop_back();
    EXPECT_EQ(encoder.embed(outside).error(), mismatch);
    EXPECT_EQ(describe(mismatch), "本机模型的分词表与权重不匹配。");

    // With a mask of zeros no token counts. The result is then a zero vector of the model's width,
    // 32, and not an error, so the unit length checked above does not hold for such input.
    WordPieceEncoding nothing{{0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(*encoder.embed(nothing), std::vector<float>(32, 0.0f));
}

TEST(BertEncoder, RefusesConfigurationsItCannotRunAndWeightsThatDoNotFit) {
    struct Case {
        const char* json;
        EncoderError::Kind kind;
    };
    // The JSON rows fail, in order, for a width that the heads cannot share evenly, no layers, an
    // excessive width, a missing position count and an unknown activation. In the rows that keep
    // them, 32 and 4 do divide, giving 8 per head.
    const Case cases[] = {
        {"not json", EncoderError::Kind::unreadableConfiguration},
        {R"({"vocab_size":10,"hidden_size":30,"num_hidden_layers":1,"num_attention_heads":4,"intermediate_size":8,"max_position_embeddings":8})",
         EncoderError::Kind::unreadableConfiguration},  // 30 is not a multiple of 4
        {R"({"vocab_size":10,"hidden_size":32,"num_hidden_layers":0,"num_attention_heads":4,"intermediate_size":8,"max_position_embeddings":8})",
         EncoderError::Kind::unreadableConfiguration},
        {R"({"vocab_size":10,"hidden_size":1000000,"num_hidden_layers":1,"num_attention_heads":4,"intermediate_size":8,"max_position_embeddings":8})",
         EncoderError::Kind::unreadableConfiguration},
        {R"({"vocab_size":10,"hidden_size":32,"num_hidden_layers":1,"num_attention_heads":4,"intermediate_size":8})",
         EncoderError::Kind::unreadableConfiguration},
        {R"({"vocab_size":10,"hidden_size":32,"num_hidden_layers":1,"num_attention_heads":4,"intermediate_size":8,"max_position_embeddings":8,"hidden_act":"swish"})",
         EncoderError::Kind::unsupportedActivation},
    };
    for (const auto& c : cases) {
        const auto refused = BertConfiguration::fromJSON(c.json);
        ASSERT_FALSE(refused.has_value()) << c.json;
        EXPECT_EQ(refused.error().kind, c.kind) << c.json;
    }
    // Index 5 is the "swish" row, so reordering the table breaks this check.
    EXPECT_EQ(describe(BertConfiguration::fromJSON(cases[5].json).error()), "本机模型使用了不支持的激活函数：swish。");

    // The tiny weights read under a config that claims other shapes.
    std::ifstream in(tinyModelSource() / "config.json");
    auto config = *BertConfiguration::fromJSON(std::string(std::istreambuf_iterator<char>(in), {}));
    auto weights = SafetensorsFile::read(tinyModelSource() / "model.safetensors", 1u << 24);
    ASSERT_TRUE(weights.has_value());
    auto wider = config;
    wider.intermediateSize = 65;
    EXPECT_EQ(BertEncoder::fromWeights(wider, *weights).error(),
              EncoderError::fromWeights(SafetensorsError::of(SafetensorsError::Kind::unexpectedShape,
                                                             "encoder.layer.0.intermediate.dense.weight")));
    // Layers count from 0, so a third layer asks for tensors named layer.2. The error names the
    // first one not found, which shows that layers 0 and 1 were read without complaint.
    auto deeper = config;
    deeper.layers = 3;
    EXPECT_EQ(BertEncoder::fromWeights(deeper, *weights).error(),
              EncoderError::fromWeights(SafetensorsError::of(SafetensorsError::Kind::missingTensor,
                                                             "encoder.layer.2.attention.self.query.weight")));
    // The same weights load under the unchanged configuration, so the two refusals above came from
    // the altered fields alone.
    EXPECT_TRUE(BertEncoder::fromWeights(config, *weights).has_value());
}

}  // namespace
}  // namespace tavrin
