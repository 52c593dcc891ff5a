// The bookmark lookup pipeline over a real index, with a scripted on-device
// assistant, on manual executors: the main one and the index worker.

#include "ai/cloud/BrowserBookmarkLookupPipeline.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "sources/bookmarks/BookmarkSnapshots.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {
namespace {

using testing::makeSnapshot;
using Failure = BrowserBookmarkLookupFailure;
using Outcome = std::expected<BrowserBookmarkLookupPipeline::Rows, Failure>;

// Fixed ids, so that two builds of the index differ in their revision and not in their sources.
const Uuid work = *Uuid::fromString("0A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");
const Uuid home = *Uuid::fromString("1A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");

// Plays the on-device model: it suggests the candidates a test lists in picks, all with one
// similarity, and records each query. It checks nothing itself, so a test can make it return
// duplicates or NaN and see whether the pipeline refuses them.
class ScriptedAssistant : public OnDeviceSearchAssisting {
public:
    Task<std::expected<void, std::string>> warmUp(std::vector<OnDeviceApplicationCandidate>,
                                                  OnDeviceSearchModelFiles) override {
        co_return std::expected<void, std::string>{};
    }
    Task<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>> suggestApplications(
        std::string query, std::vector<OnDeviceApplicationCandidate> candidates, OnDeviceSearchModelFiles,
        std::size_t) override {
        queries.push_back(query);
        std::vector<OnDeviceSearchSuggestion> out;
        // A position outside the candidates makes at() throw, so picks must fit the list the
        // pipeline passes. The size argument is unused, so picks alone decides how many
        // suggestions come back.
        for (std::size_t pick : picks) out.push_back({candidates.at(pick), similarity});
        co_return out;
    }
    Task<void> unload() override { co_return; }

    std::vector<std::size_t> picks;  // candidate positions to suggest
    double similarity = 0.8;
    std::vector<std::string> queries;
};

// The text goes into the JSON unescaped, so it must not contain quotes or backslashes.
std::string lookupAnswer(std::string_view lookupText) {
    return std::string(R"({"protocolVersion":"bookmark-lookup-v1","decision":"bookmarkLookup","lookupText":")") +
           std::string(lookupText) + "\"}";
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

class BookmarkLookupPipelineTest : public ::testing::Test {
protected:
    BookmarkLookupPipelineTest() {
        index = build(Uuid::random());
    }

    // Each call indexes the same four bookmarks and only the revision changes. Their order matters
    // to the tests that set picks: 菜谱大全 is last, at position 3. Both sources carry the name
    // "Chrome", which makes a restriction to that name ambiguous.
    static std::optional<BrowserBookmarkSearchIndex> build(const Uuid& revision) {
        auto built = BrowserBookmarkSearchIndex::build(
            {makeSnapshot(work,
                          {{"Rust 周报", "https://rust.example.com/weekly", {"工作"}},
                           {"报销系统", "https://expense.example.com/", {"工作"}},
                           {"docs.rs", "https://docs.rs/"}},
                          "Chrome", "工作"),
             makeSnapshot(home, {{"菜谱大全", "https://food.example.com/"}}, "Chrome", "家")},
            revision);
        EXPECT_TRUE(built);
        return *built;
    }

    // The pipeline gets a function and not the index itself, so a test can replace or clear the
    // index between lookups or during one.
    BrowserBookmarkLookupPipeline pipeline{[this] { return index; }, assistant, worker};

    // Starts a lookup without waiting for it. The returned slot stays empty until the lookup ends,
    // and the coroutine shares ownership of it, so it outlives this call.
    std::shared_ptr<std::optional<Outcome>> start(std::string answer, std::string source,
                                                  std::optional<OnDeviceSearchModelFiles> files = std::nullopt) {
        auto result = std::make_shared<std::optional<Outcome>>();
        handles.push_back(spawn(main, [this, result, answer, source, files]() -> Task<> {
            *result = co_await pipeline.lookup(bytes(answer), source, true, files);
        }));
        return result;
    }

    // Work on one executor can queue work on the other, so both are run again until a pass finds
    // nothing on either.
    void settle() {
        while (main.runUntilIdle() + worker.runUntilIdle() > 0) {
        }
    }

    Outcome run(std::string answer, std::string source, std::optional<OnDeviceSearchModelFiles> files = std::nullopt) {
        auto result = start(std::move(answer), std::move(source), std::move(files));
        settle();
        EXPECT_TRUE(result->has_value());
        // If no outcome arrived, indexFailure stands in for it. No test here expects that value,
        // so it cannot pass for a real result.
        return result->value_or(std::unexpected(Failure::indexFailure));
    }

    // A failure gives an empty list, which does not match the titles the tests expect.
    std::vector<std::string> titles(const Outcome& outcome) {
        std::vector<std::string> out;
        if (outcome) {
            for (const auto& row : *outcome) out.push_back(row.title);
        }
        return out;
    }

    ManualExecutor main;
    // Separate from main, so a test can halt a lookup between its steps on the two executors.
    ManualExecutor worker;
    ScriptedAssistant assistant;
    std::optional<BrowserBookmarkSearchIndex> index;
    std::vector<TaskHandle> handles;
    // The scripted assistant ignores these names. What counts is whether files are passed at all:
    // without them the on-device step is unavailable.
    const OnDeviceSearchModelFiles files{"config.json", "model.safetensors", "vocab.txt", "manifest.json"};
};

TEST_F(BookmarkLookupPipelineTest, ExactSearchFindsTheUsersWords) {
    EXPECT_EQ(titles(run(lookupAnswer("Rust 周报"), "Rust 周报")), std::vector<std::string>{"Rust 周报"});
    // The request means "find 报销 in the 工作 folder": the folder words restrict the search, and only
    // the rest is matched against titles.
    EXPECT_EQ(titles(run(lookupAnswer("在工作文件夹里找报销"), "在工作文件夹里找报销")),
              std::vector<std::string>{"报销系统"});
    EXPECT_TRUE(assistant.queries.empty());
}

TEST_F(BookmarkLookupPipelineTest, OutcomesBeforeAndWithoutTheIndex) {
    EXPECT_EQ(run(R"({"protocolVersion":"bookmark-lookup-v1","decision":"ambiguous","reason":"insufficientContext"})",
                  "那个网站"),
              std::unexpected(Failure::ambiguousTarget));
    EXPECT_EQ(run(R"({"protocolVersion":"bookmark-lookup-v1","decision":"unsupported","reason":"otherIntent"})", "天气"),
              std::unexpected(Failure::unsupportedRequest));
    // The reply leaves out 公司的, "the company's", which narrows the request, so it is refused. In
    // the next check only the verb 找 is dropped. That reply is accepted, and the lookup fails on
    // "free of charge", which cannot be searched for.
    EXPECT_EQ(run(lookupAnswer("VPN"), "帮我找公司的VPN"), std::unexpected(Failure::invalidReply));
    EXPECT_EQ(run(lookupAnswer("不收费的VPN"), "找不收费的VPN"), std::unexpected(Failure::unsupportedQualifier));
    EXPECT_EQ(run(lookupAnswer("在书签栏里找 github"), "在书签栏里找 github"), std::unexpected(Failure::unsupportedQualifier));
    // Comes last because the index stays empty for the rest of this test.
    index.reset();
    EXPECT_EQ(run(lookupAnswer("Rust 周报"), "Rust 周报"), std::unexpected(Failure::indexUnavailable));
}

TEST_F(BookmarkLookupPipelineTest, RestrictionsAndTheOnDeviceRanking) {
    // "Chrome" names both imported sources.
    EXPECT_EQ(run(lookupAnswer("在来源「Chrome」的书签中找 报销"), "在来源「Chrome」的书签中找 报销"), std::unexpected(Failure::ambiguousTarget));
    EXPECT_EQ(run(lookupAnswer("在旅行文件夹里找报销"), "在旅行文件夹里找报销"), std::unexpected(Failure::noMatch));
    // A literal without a hit never goes to the assistant.
    EXPECT_EQ(run(lookupAnswer("crates.io"), "crates.io", files), std::unexpected(Failure::noMatch));
    // No bookmark contains 做饭, "cooking", so the lookup needs the assistant, and no files were
    // given for it.
    EXPECT_EQ(run(lookupAnswer("做饭"), "做饭"), std::unexpected(Failure::onDeviceUnavailable));
    EXPECT_TRUE(assistant.queries.empty());

    assistant.picks = {3};
    EXPECT_EQ(titles(run(lookupAnswer("做饭"), "做饭", files)), std::vector<std::string>{"菜谱大全"});
    assistant.picks = {0, 1, 2, 3};
    // Position 3 alone was accepted just above, but all four together are refused as a result.
    EXPECT_EQ(run(lookupAnswer("做饭"), "做饭", files), std::unexpected(Failure::invalidOnDeviceResult));
    assistant.picks = {3, 3};
    EXPECT_EQ(run(lookupAnswer("做饭"), "做饭", files), std::unexpected(Failure::invalidOnDeviceResult));
    assistant.picks = {3};
    // Comparisons with NaN are false, so a plain check for too low or too high would let it
    // through. The picks are valid again, which leaves the similarity as the only cause.
    assistant.similarity = std::nan("");
    EXPECT_EQ(run(lookupAnswer("做饭"), "做饭", files), std::unexpected(Failure::invalidOnDeviceResult));
    // No suggestions is a valid answer and ends as noMatch, not as an invalid result.
    assistant.picks = {};
    EXPECT_EQ(run(lookupAnswer("做饭"), "做饭", files), std::unexpected(Failure::noMatch));
}

TEST_F(BookmarkLookupPipelineTest, ReimportAndNewerLookupMakeItStale) {
    // The index is rebuilt while the exact search waits for the worker.
    auto first = start(lookupAnswer("Rust 周报"), "Rust 周报");
    main.runUntilIdle();
    // The worker gets its turn but main does not run again before the index is replaced, so the
    // lookup resumes on main with a new revision in place. The bookmarks are the same, so the
    // revision alone makes it stale.
    worker.runUntilIdle();
    index = build(Uuid::random());
    settle();
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(**first, std::unexpected(Failure::stale));

    auto older = start(lookupAnswer("Rust 周报"), "Rust 周报");
    // Lets the older lookup begin before the newer one exists. The index stays as it is this time,
    // so the newer lookup is what makes the older one stale.
    main.runUntilIdle();
    auto newer = start(lookupAnswer("报销系统"), "报销系统");
    settle();
    EXPECT_EQ(**older, std::unexpected(Failure::stale));
    EXPECT_EQ(titles(**newer), std::vector<std::string>{"报销系统"});
}

}  // namespace
}  // namespace tavrin
