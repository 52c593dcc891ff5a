/*
 * Exercises an assistant that ranks applications for a query and recognises requests for files of
 * a video format, both by comparing text embeddings from a tiny model. Asynchronous calls go
 * through one helper, which spawns them on a manual executor and pumps it from the test thread
 * until they finish. The running count of embedded texts serves as evidence of what was cached,
 * skipped or computed again. The rules for ranking, acceptance and query eligibility are tested
 * directly with plain values, without a model.
 */
#include "ai/ondevice/EncoderOnDeviceSearchAssistant.h"

#include "ai/ondevice/BertEncoder.h"
#include "ai/ondevice/OnDeviceQueryGate.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "support/ondevice/TinyModelPackage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace tavrin {
namespace {

using testing::TinyModelPackage;

// Runs one operation to its end: the test thread is the caller's main
// executor, the assistant works on its own thread.
template <class T>
T run(std::function<Task<T>()> operation, bool cancelFirst = false) {
    ManualExecutor main;
    // Optional because the value arrives only when the coroutine finishes. The coroutine writes to
    // it by reference, so run must not return before the handle is done.
    std::optional<T> result;
    auto handle = spawn(main, [&]() -> Task<> {
        auto task = operation();
        result = co_await std::move(task);
    });
    // Cancellation is requested before the loop below pumps the main executor for the first time.
    if (cancelFirst) handle.cancel();
    // Bounds the wait, so a task that hangs fails the test instead of blocking it. The sleep
    // happens only when no work was queued, which gives the assistant's thread time to post back;
    // 100000 idle turns of 1 ms are at least 100 seconds.
    for (int i = 0; i < 100000 && !handle.isDone(); ++i) {
        if (main.runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(handle.isDone());
    return std::move(*result);
}

OnDeviceApplicationCandidate candidate(std::string id, std::string title, std::string description) {
    return {id, title, Url::fromFilePath("/usr/share/applications/" + id + ".desktop"), description};
}

std::vector<OnDeviceApplicationCandidate> applications() {
    // The first description is also the query text of the first test, which gives it a similarity
    // of 1. Each call builds new objects with equal content, so cache hits between calls cannot
    // depend on object identity.
    return {candidate("gimp", "图像编辑器", "修图片 图片编辑器"), candidate("term", "终端", "终端 命令行"),
            candidate("web", "浏览器", "浏览网页 browser"), candidate("mail", "邮件", "邮件 mail")};
}

// The tiny model's own similarity of two texts, through the encoder alone.
float encoderSimilarity(const TinyModelPackage& package, std::string_view a, std::string_view b) {
    // Loads its own encoder and tokenizer, so the value owes nothing to the assistant's cache or
    // thread.
    const auto files = package.files();
    const auto encoder = *BertEncoder::load(files.configurationURL, files.weightsURL);
    const auto tokenizer = *WordPieceTokenizer::fromFile(files.vocabularyURL, 64);
    return similarity(*encoder.embed(tokenizer.encode(a)), *encoder.embed(tokenizer.encode(b)));
}

TEST(EncoderOnDeviceSearchAssistant, SuggestsTheApplicationWhosePurposeMatchesAndCachesCandidates) {
    TinyModelPackage package;
    // The argument is the embedding width the assistant expects. The tiny model yields 32; a later
    // test passes 512 and gets an error.
    EncoderOnDeviceSearchAssistant assistant(32);
    const auto files = package.files();
    const auto warmed = run<std::expected<void, std::string>>([&] { return assistant.warmUp(applications(), files); });
    ASSERT_TRUE(warmed.has_value()) << warmed.error();
    // Four candidates and six prototypes for each of the eight video formats.
    EXPECT_EQ(assistant.embeddedTextCount(), 4u + 6u * 8u);

    const auto answer = run<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>>(
        [&] { return assistant.suggestApplications("修图片 图片编辑器", applications(), files, 3); });
    ASSERT_TRUE(answer.has_value()) << answer.error();
    ASSERT_FALSE(answer->empty());
    // The query equals this candidate's description, so both embed to the same unit vector:
    // similarity 1 and first place.
    EXPECT_EQ(answer->front().candidate.id, "gimp");
    EXPECT_NEAR(answer->front().similarity, 1.0, 1e-5);
    // The others come back exactly when the rule admits them.
    std::vector<float> similarities;
    for (const auto& c : applications()) {
        similarities.push_back(encoderSimilarity(package, "修图片 图片编辑器", c.semanticDescription));
    }
    // Puts independently computed similarities through the same ranking rule, so the test need not
    // fix in advance which other candidates pass the threshold.
    const auto ranked = EncoderOnDeviceSearchAssistant::rankedSuggestions(applications(), similarities, 3);
    ASSERT_EQ(answer->size(), ranked.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        EXPECT_EQ((*answer)[i].candidate.id, ranked[i].candidate.id);
        EXPECT_NEAR((*answer)[i].similarity, ranked[i].similarity, 1e-6);
    }
    EXPECT_EQ(assistant.embeddedTextCount(), 4u + 48u + 1u);  // only the query was embedded

    // A changed description is embedded again; the others come from the cache.
    auto changed = applications();
    changed[1].semanticDescription = "终端 命令行 写代码";
    // The answer is dropped, since only the effect on the count matters here.
    run<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>>(
        [&] { return assistant.suggestApplications("浏览网页", changed, files, 3); });
    // Beyond the 52 warmed texts, three were embedded: the first query, this query and the changed
    // description, 55 in all.
    EXPECT_EQ(assistant.embeddedTextCount(), 4u + 48u + 3u);

    // After unloading everything is embedded afresh.
    run<bool>([&]() -> Task<bool> {
        // The unload is wrapped in a task that returns bool because run stores its result in an
        // optional, which cannot hold void.
        co_await assistant.unload();
        co_return true;
    });
    run<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>>(
        [&] { return assistant.suggestApplications("浏览网页", changed, files, 3); });
    // Unloading drops the cache but does not reset the count. The five new texts are four
    // descriptions and the query; the format prototypes are not needed for suggesting
    // applications, so they are not embedded again.
    EXPECT_EQ(assistant.embeddedTextCount(), 4u + 48u + 3u + 5u);
}

TEST(EncoderOnDeviceSearchAssistant, IneligibleQueriesAndCancelledWorkLoadNothing) {
    TinyModelPackage package;
    EncoderOnDeviceSearchAssistant assistant(32);
    const auto files = package.files();
    // The queries break the gate in turn: two characters, 161 characters, digits only, one letter
    // once trimmed, and nothing at all.
    for (const std::string& query : std::vector<std::string>{"修图", std::string(161, 'a'), "12345", " a  ", ""}) {
        const auto none = run<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>>(
            [&] { return assistant.suggestApplications(query, applications(), files, 3); });
        // An ineligible query is a success with an empty answer, not an error, so callers need no
        // special case for it.
        EXPECT_TRUE(none.has_value() && none->empty()) << query;
        const auto file = run<std::expected<std::optional<OnDeviceFileQueryInterpretation>, std::string>>(
            [&] { return assistant.interpretFileQuery(query, files); });
        EXPECT_TRUE(file.has_value() && !*file) << query;
    }
    const auto cancelled = run<std::expected<void, std::string>>(
        [&] { return assistant.warmUp(applications(), files); }, true);
    // Cancelled work also ends without an error; the zero count below shows that it embedded
    // nothing.
    EXPECT_TRUE(cancelled.has_value());
    EXPECT_EQ(assistant.embeddedTextCount(), 0u);
}

TEST(EncoderOnDeviceSearchAssistant, RecognisesAVideoFileQuery) {
    TinyModelPackage package;
    EncoderOnDeviceSearchAssistant assistant(32);
    const auto files = package.files();
    auto interpret = [&](std::string query) {
        // The inner lambda captures query by reference. That holds because run does not return
        // until the task is done.
        return run<std::expected<std::optional<OnDeviceFileQueryInterpretation>, std::string>>(
            [&] { return assistant.interpretFileQuery(query, files); });
    };
    // The first positive prototype itself: similarity 1.
    const auto found = interpret("在本机查找MP4文件");
    ASSERT_TRUE(found.has_value()) << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_NEAR((*found)->positiveSimilarity, 1.0, 1e-5);
    // The gap between the two similarities decides acceptance along with the positive value, so
    // the negative one must stay clearly below 1 even for a perfect match.
    EXPECT_LT((*found)->negativeSimilarity, 0.995);
    // The query says MP4, but the expected intent is built with the lower-case format name.
    EXPECT_EQ((*found)->intent, *LocalNameSearchIntent::onDeviceFileIntent("在本机查找MP4文件", "mp4"));
    // Two formats, or none: no reading, and for none nothing is loaded.
    EXPECT_FALSE(*interpret("查找 mp4 和 mov 文件"));
    // Taken after the earlier calls, so an unchanged count shows that not even the query text was
    // embedded.
    const auto before = assistant.embeddedTextCount();
    // The star opens the expected, so the check is that the optional inside it is empty.
    EXPECT_FALSE(*interpret("查找我的照片"));
    EXPECT_EQ(assistant.embeddedTextCount(), before);
}

TEST(EncoderOnDeviceSearchAssistant, RankingAndAcceptanceRules) {
    auto rank = [](const std::vector<std::pair<std::string, float>>& rows, std::size_t limit) {
        std::vector<OnDeviceApplicationCandidate> candidates;
        std::vector<float> similarities;
        for (const auto& [title, similarity] : rows) {
            candidates.push_back(candidate(title, title, ""));
            similarities.push_back(similarity);
        }
        return EncoderOnDeviceSearchAssistant::rankedSuggestions(candidates, similarities, limit);
    };
    auto titles = [](const std::vector<OnDeviceSearchSuggestion>& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row.candidate.title);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, float>> rows;
        std::size_t limit;
        std::vector<std::string> expected;
    };
    // The floor is the larger of 0.84 and best - 0.045. With a best of 0.90 it is 0.855, which
    // admits 0.856 and drops 0.854; with 0.87 the difference gives 0.825, so 0.84 applies. A best
    // of 0.859 yields nothing, even though both rows are above 0.84. In the limit row all four
    // pass the floor of 0.905 and the limit cuts them to two. Plain string order would put "App
    // 10" before "App 2".
    const Case cases[] = {
        {"floor best − 0.045", {{"a", 0.90}, {"b", 0.856}, {"c", 0.854}, {"d", 0.80}}, 3, {"a", "b"}},
        {"floor never below 0.84", {{"a", 0.87}, {"b", 0.841}, {"c", 0.839}}, 3, {"a", "b"}},
        {"best under 0.86", {{"a", 0.859}, {"b", 0.85}}, 3, {}},
        {"limit", {{"a", 0.95}, {"b", 0.94}, {"c", 0.93}, {"d", 0.92}}, 2, {"a", "b"}},
        {"ties in natural order", {{"App 10", 0.9}, {"App 2", 0.9}}, 3, {"App 2", "App 10"}},
        {"unsorted input", {{"low", 0.861}, {"high", 0.9}}, 3, {"high", "low"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(rank(c.rows, c.limit)), c.expected) << c.name;
    }
    // Two conditions must hold. Here the lead over the negative side is only 0.004, too little;
    // the last line has a lead of 0.69 but a positive similarity that is too low.
    EXPECT_FALSE(EncoderOnDeviceSearchAssistant::acceptsFileIntent(0.83f, 0.826f));
    EXPECT_TRUE(EncoderOnDeviceSearchAssistant::acceptsFileIntent(0.83f, 0.80f));
    EXPECT_FALSE(EncoderOnDeviceSearchAssistant::acceptsFileIntent(0.79f, 0.10f));
}

TEST(EncoderOnDeviceSearchAssistant, ABrokenPackageOrAnotherSizeIsAnError) {
    TinyModelPackage package;
    const auto files = package.files();
    EncoderOnDeviceSearchAssistant expects512(512);
    const auto wrongSize = run<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>>(
        [&] { return expects512.suggestApplications("浏览网页", applications(), files, 3); });
    ASSERT_FALSE(wrongSize.has_value());
    EXPECT_EQ(wrongSize.error(), "本机搜索模型输出维度异常（32）。");

    // A weights file swapped after the check: its header claims more than it holds.
    {
        // The shape agrees with the offsets: 100000 * 32 floats of 4 bytes are 12800000 bytes.
        // Only 64 bytes follow the header, so the range runs past the end of the file.
        std::string header = R"({"embeddings.word_embeddings.weight":{"dtype":"F32","shape":[100000,32],"data_offsets":[0,12800000]}})";
        std::string bytes(8, '\0');
        // A safetensors file starts with the header length as eight bytes, lowest byte first, so
        // byte i takes bits 8 * i and up.
        for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((header.size() >> (8 * i)) & 0xFF);
        std::filesystem::remove(files.weightsURL);
        package.append("model.safetensors", bytes + header + std::string(64, '\0'));
    }
    EncoderOnDeviceSearchAssistant assistant(32);
    const auto refused = run<std::expected<void, std::string>>([&] { return assistant.warmUp(applications(), files); });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "本机模型权重文件的张量超出数据范围：embeddings.word_embeddings.weight。");

    std::filesystem::remove(files.vocabularyURL);
    // Puts the good weights back, so that the missing vocabulary is the only thing left to fail.
    std::filesystem::copy_file(testing::tinyModelSource() / "model.safetensors", files.weightsURL,
                               std::filesystem::copy_options::overwrite_existing);
    // The application list is empty, yet the vocabulary is still required.
    const auto noVocabulary = run<std::expected<void, std::string>>([&] { return assistant.warmUp({}, files); });
    ASSERT_FALSE(noVocabulary.has_value());
    EXPECT_EQ(noVocabulary.error(), "无法读取本机模型的中文分词表。");
}

TEST(OnDeviceQueryGate, EligibleQueries) {
    struct Case {
        const char* query;
        bool eligible;
    };
    // After trimming, a query needs at least three characters, one of them not a decimal digit.
    // Characters are counted, not bytes: the two in the first row take six bytes in UTF-8 and are
    // refused. The ideographic space U+3000 is trimmed like an ordinary one, while the inner space
    // of "a 1" counts and brings it to three.
    const Case cases[] = {
        {"修图", false},           {"修图片", true},       {"  修图\u3000", false}, {"12345", false},
        {"a1 ", false},            {"a 1", true},          {"x!", false},           {"ab!", true},
        {"\u0661\u0662\u0663", false},  // Arabic-Indic digits are decimal digits too
        {"Ⅻ Ⅻ", true},           // letter numbers are not decimal digits
    };
    for (const auto& c : cases) EXPECT_EQ(isEligibleOnDeviceQuery(c.query), c.eligible) << c.query;
    // The upper limit is inclusive: 160 characters pass and 161 do not.
    EXPECT_TRUE(isEligibleOnDeviceQuery(std::string(160, 'a')));
    EXPECT_FALSE(isEligibleOnDeviceQuery(std::string(161, 'a')));
    EXPECT_FALSE(containsNonDecimalDigit(""));
}

}  // namespace
}  // namespace tavrin
