// The natural-language bookmark lookup and the trailing-letters fallback in
// the search model, over a scripted lookup client, a real bookmark index and
// the manual executor: what is sent, how each outcome shows, and that a
// stale or refused lookup changes nothing it must not.

#include "ai/cloud/CloudSemanticValidation.h"
#include "sources/bookmarks/BookmarkSnapshots.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

namespace tavrin::testing {
namespace {

using State = CloudSemanticEnhancementState;
using Failure = CloudBookmarkIntentRequestFailure;

// Builds the reply body a lookup client gets when the model settles on a search text. Tests wrap
// it with FakeBookmarkLookupClient::answering, and replies with another decision are written out
// as raw JSON instead.
std::string lookupAnswer(std::string_view lookupText) {
    return nlohmann::json{{"protocolVersion", "bookmark-lookup-v1"}, {"decision", "bookmarkLookup"}, {"lookupText", lookupText}}
        .dump();
}

// Member order matters: `client` has to come before `h`, because building `h` runs the callback
// that fills `client`. Declared after `h`, its nullptr initializer would run later and wipe the
// pointer.
struct BookmarkLookup {
    FakeBookmarkLookupClient* client = nullptr;  // set while `h` is built
    ModelHarness h;

    // The services take ownership of the fake, so the fixture keeps just a raw pointer for
    // scripting replies and reading what was sent.
    BookmarkLookup() : h({}, [this](SearchServices& services) {
        auto owned = std::make_unique<FakeBookmarkLookupClient>();
        client = owned.get();
        services.bookmarkLookupClient = std::move(owned);
    }) {
        h.aiConfiguration->cloudSemanticEnabled = true;
        h.aiConfiguration->aiConfiguration = AIConfiguration::defaults(AIProviderKind::deepSeek);
        const Uuid source = Uuid::random();
        // A real index over two bookmarks, so the matching is done by the program's own code.
        // "Rust 周报" hits exactly one entry, which is where the counts of 1 below come from.
        auto index = BrowserBookmarkSearchIndex::build(
            {makeSnapshot(source, {{"Rust 周报", "https://rust.example.com/weekly", {"工作"}},
                                   {"报销系统", "https://expense.example.com/"}})},
            Uuid::random());
        EXPECT_TRUE(index);
        h.bookmarks->index = *index;
    }

    // The 500 ms on the virtual clock give the local search of the typed text time to run before a
    // test looks at the state or asks for the lookup.
    void type(std::string query) {
        h.type(std::move(query));
        h.advance(std::chrono::milliseconds(500));
    }
    // Starts the lookup without pumping the executor, so a test can still see the requesting state
    // or change something before the answer arrives.
    void ask(std::string query) {
        type(std::move(query));
        h.model().requestCloudSemanticEnhancement();
    }

    const State& state() { return h.state().cloudSemanticEnhancementState.get(); }
    std::string target() { return h.model().aiTargetDisplayName(); }
};

TEST(CloudBookmarkLookup, FindsTheCandidatesLocallyAndSendsOnlyTheWords) {
    BookmarkLookup b;
    b.client->reply = FakeBookmarkLookupClient::answering(lookupAnswer("Rust 周报"));
    b.ask("书签：Rust 周报");
    // Requesting is set inside the call itself, before the executor has run anything. The pump
    // that follows carries the request through to its end.
    EXPECT_EQ(b.state(), (State{State::Requesting{b.target()}}));
    b.h.pump();

    EXPECT_EQ(b.state(), (State{State::Applied{b.target(),
                                               "已在本机加密书签索引中找到 1 个候选；书签标题、文件夹、网址和候选均未发送，仍需再次执行才会打开",
                                               1}}));
    // A default TaskHandle stands for no task, so a finished lookup has to clear its handle as
    // well as set its state.
    EXPECT_EQ(b.h.state().cloudSemanticTask.get(), TaskHandle());
    const auto& rows = b.h.state().results.get();
    // The row is looked up by title because its place in the list is not part of the check; what
    // counts is that the selection points at it, wherever it stands.
    const auto found = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.title == "Rust 周报"; });
    ASSERT_NE(found, rows.end());
    EXPECT_EQ(b.h.state().selectedIndex.get(), found - rows.begin());

    ASSERT_EQ(b.client->requests.size(), 1u);
    const auto& request = b.client->requests[0];
    const auto body = nlohmann::json::parse(request.body.begin(), request.body.end());
    // The user message's content is itself JSON in a string, hence the second parse. The scope
    // prefix is gone: "书签：Rust 周报" is sent as "Rust 周报".
    EXPECT_EQ(nlohmann::json::parse(body["messages"][1]["content"].get<std::string>())["sourceText"], "Rust 周报");
    const std::string system = body["messages"][0]["content"];
    // The system message may name the scope but must not carry the user's words; those belong in
    // the user message alone.
    EXPECT_EQ(system.find("Rust"), std::string::npos);
    EXPECT_NE(system.find("当前静态范围：bookmarks"), std::string::npos);
}

TEST(CloudBookmarkLookup, RefusedBeforeSendingAndFailuresEndInTheirStates) {
    // `expected` is a function because each state contains the target name, which is read from
    // that case's own harness. `sends` tells refusals made locally (no request) from failures that
    // come after one request.
    struct Case {
        std::string query;
        std::function<void(BookmarkLookup&)> prepare;
        std::function<State(BookmarkLookup&)> expected;
        bool sends;
    };
    const std::vector<Case> cases{
        {"书签：帮我删除 Rust 周报", {},
         [](BookmarkLookup& b) {
             // The text asks for a deletion, so it is refused before the client is reached,
             // although "Rust 周报" would match a bookmark.
             return State{State::NotApplied{b.target(), "这段文字涉及受保护动作，未发送给模型服务；原本机结果未改变。"}};
         },
         false},
        {"书签：Rust 周报", [](BookmarkLookup& b) { b.h.bookmarks->index.reset(); },
         [](BookmarkLookup& b) {
             // With no index loaded there is nothing to match an answer against, so the lookup
             // ends before any words are sent.
             return State{State::NoLocalMatch{b.target(), "尚未加载可用的本机书签索引；请先在“设置 → 网页”选择文件并确认导入。"}};
         },
         false},
        {"书签：Rust 周报", [](BookmarkLookup& b) { b.client->reply = std::unexpected(Failure::redirect); },
         [](BookmarkLookup& b) {
             return State{State::Failed{b.target(), "模型服务返回了重定向，已拒绝继续发送书签意图请求。"}};
         },
         true},
        {"书签：Rust 周报", [](BookmarkLookup& b) { b.client->reply = std::unexpected(Failure::timedOut); },
         [](BookmarkLookup& b) { return State{State::Failed{b.target(), "书签意图请求超时；原本机结果未改变。"}}; }, true},
        {"书签：那个网站",
         [](BookmarkLookup& b) {
             b.client->reply = FakeBookmarkLookupClient::answering(
                 R"({"protocolVersion":"bookmark-lookup-v1","decision":"ambiguous","reason":"insufficientContext"})");
         },
         [](BookmarkLookup& b) {
             return State{State::NotApplied{b.target(), "书签目标或来源存在歧义，请补充标题、用途，或使用唯一的来源/文件夹名称。"}};
         },
         true},
        {"书签：菜谱大全", [](BookmarkLookup& b) { b.client->reply = FakeBookmarkLookupClient::answering(lookupAnswer("菜谱大全")); },
         [](BookmarkLookup& b) {
             // The answer repeats the query's words and is accepted, but neither bookmark matches
             // them. This ends as NotApplied, whereas a missing index gives NoLocalMatch.
             return State{State::NotApplied{b.target(), "明确名称没有命中；当前测试版尚不提供模糊用途排序。请改用书签标题、域名或文件夹名称。书签候选没有上传。"}};
         },
         true},
        {"书签：Rust 周报", [](BookmarkLookup& b) { b.client->reply = FakeBookmarkLookupClient::answering(lookupAnswer("周报")); },
         [](BookmarkLookup& b) {
             // The model dropped "Rust" from the words. "周报" does occur in an indexed title, yet
             // the shortened answer is rejected and not searched.
             return State{State::NotApplied{b.target(), "模型结果未通过书签协议与本机候选校验；已保留原本机结果。"}};
         },
         true},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps request counts and states from carrying over.
        // `prepare` has to run before `ask`, and the cases that leave it empty skip it, since
        // calling an empty std::function throws.
        BookmarkLookup b;
        if (c.prepare) c.prepare(b);
        b.ask(c.query);
        b.h.pump();
        EXPECT_EQ(b.state(), c.expected(b)) << c.query;
        EXPECT_EQ(b.client->requests.size(), c.sends ? 1u : 0u) << c.query;
        EXPECT_EQ(b.h.state().cloudSemanticTask.get(), TaskHandle()) << c.query;
    }
}

TEST(CloudBookmarkLookup, StaleLookupsWriteNothing) {
    {
        // The user types on while the request is out.
        BookmarkLookup b;
        // `hold` keeps the reply back until `release`, which leaves a gap for typing after the
        // request has gone out.
        b.client->hold = true;
        b.client->reply = FakeBookmarkLookupClient::answering(lookupAnswer("Rust 周报"));
        b.ask("书签：Rust 周报");
        b.h.pump();
        ASSERT_EQ(b.client->requests.size(), 1u);
        b.type("书签：报销");
        b.client->release();
        b.h.pump();
        // The state is idle and not cancelled, because the new query has replaced the one the
        // lookup belonged to. Had the answer been used, the Rust bookmark would have shown up
        // among the cloud results.
        EXPECT_EQ(b.state(), State::idle());
        EXPECT_TRUE(b.h.state().localCloudSemanticResults.get().empty());
    }
    {
        // The profile is switched meanwhile: the query still stands, so the
        // request ends as cancelled instead of staying "requesting".
        BookmarkLookup b;
        b.client->hold = true;
        b.client->reply = FakeBookmarkLookupClient::answering(lookupAnswer("Rust 周报"));
        b.ask("书签：Rust 周报");
        b.h.pump();
        b.h.aiConfiguration->profileID = Uuid::random();
        b.client->release();
        b.h.pump();
        EXPECT_EQ(b.state(), (State{State::Cancelled{}}));
        EXPECT_EQ(b.h.state().cloudSemanticTask.get(), TaskHandle());
        EXPECT_TRUE(b.h.state().localCloudSemanticResults.get().empty());
    }
    {
        // Only whitespace after the scope: nothing starts.
        BookmarkLookup b;
        // The scope prefix followed by blanks counts as no words at all, so the state never leaves
        // idle and the client sees nothing.
        b.ask("书签：   ");
        b.h.pump();
        EXPECT_EQ(b.state(), State::idle());
        EXPECT_TRUE(b.client->requests.empty());
    }
}

TEST(CloudUnderstandingEligibility, BookmarkScopeKnownSitesAndStandardFolders) {
    BookmarkLookup b;
    b.type("书签：Rust 周报");
    EXPECT_TRUE(b.h.model().isCloudSemanticEnhancementEligible());
    // The bare prefix has no words to understand, unlike the query before it. Each `type` replaces
    // the previous query, so one fixture serves all the checks.
    b.type("书签：");
    EXPECT_FALSE(b.h.model().isCloudSemanticEnhancementEligible());
    // A query naming a known site is the bookmark library's own.
    b.type("打开ChatGPT充值");
    EXPECT_FALSE(b.h.model().isCloudSemanticEnhancementEligible());
    // Downloads outside the included search scope cannot be offered.
    b.h.scopes->included = {*Url::parse("file:///nowhere/else/")};
    b.type("下载文件夹");
    EXPECT_FALSE(b.h.model().isCloudSemanticEnhancementEligible());
}

TEST(CloudUnderstanding, AmbiguousChineseNameWithStrayLettersFindsTheFiles) {
    BookmarkLookup b;
    const std::string query = "项目计划ab";
    // The scripted reply goes through the real decoding and validation, and the validation context
    // is made from the same query that is typed later.
    auto intent = decodeIntent(R"({"schemaVersion":1,"decision":"ambiguous","reason":"ambiguousIntent"})");
    ASSERT_TRUE(intent);
    auto validated = validateIntent(*intent, makeValidationContext(query).validationContext);
    ASSERT_TRUE(validated);
    b.h.cloudSemantic->reply = ParsedCloudSemanticResponse{*validated, "m", std::nullopt};
    std::vector<std::string> asked;
    // Stands in for the local name lookup and records each text it is asked for. The coroutine
    // uses `asked` and `b` by reference, so both must outlive the pump.
    b.h.state().trailingNameTypoCandidateLookup = [&asked, &b](std::string core) -> Task<std::vector<IndexedItem>> {
        asked.push_back(core);
        IndexedItem item{.id = "file:///home/u/项目计划.docx", .title = "项目计划.docx",
                         .url = Url::fromFilePath(b.h.folder.path().string() + "/项目计划.docx"), .kind = SearchResultKind::file};
        item.searchProfile = SearchTextProfile::forName(item.title);
        co_return std::vector<IndexedItem>{item};
    };
    b.ask(query);
    b.h.pump();
    // The trailing "ab" is cut from "项目计划ab" and just the Chinese part is looked up, once. The
    // single item returned gives the count of 1 in the state below.
    EXPECT_EQ(asked, std::vector<std::string>{"项目计划"});
    EXPECT_EQ(b.state(), (State{State::Applied{b.target(),
                                               "末尾的“ab”没有当成文件名。本机找到 1 个名称里有“项目计划”的文件或文件夹，仍需选择后才会打开。",
                                               1}}));
    const auto& rows = b.h.state().results.get();
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.title == "项目计划.docx"; }));

    // Without a Chinese name and stray letters the reason is shown.
    BookmarkLookup other;
    // The same ambiguous intent is validated again, since validation is tied to the query. "这个那个"
    // has no trailing letters to cut, so the fallback does not apply and the model's reason
    // becomes the message.
    auto plain = validateIntent(*intent, makeValidationContext("这个那个").validationContext);
    ASSERT_TRUE(plain);
    other.h.cloudSemantic->reply = ParsedCloudSemanticResponse{*plain, "m", std::nullopt};
    other.ask("这个那个");
    other.h.pump();
    EXPECT_EQ(other.state(),
              (State{State::NotApplied{other.target(), "这句话可能有多种用途，请补充是找应用、找文件还是计算。"}}));
}

}  // namespace
}  // namespace tavrin::testing
