// AI understanding of a local query in the search model, over a scripted
// understanding client on the manual executor: what is sent, how each kind
// of answer is applied, and that stale or refused answers change nothing.

#include "ai/cloud/CloudSemanticValidation.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

namespace tavrin::testing {
namespace {

using State = CloudSemanticEnhancementState;

struct Understanding {
    ModelHarness h;

    Understanding() {
        h.aiConfiguration->cloudSemanticEnabled = true;
        h.aiConfiguration->aiConfiguration = AIConfiguration::defaults(AIProviderKind::deepSeek);
    }

    // The client's answer to `query`: `intentJson` as it would pass the
    // strict decoding and the grounding checks.
    void answer(std::string_view query, std::string_view intentJson) {
        auto intent = decodeIntent(intentJson);
        ASSERT_TRUE(intent) << intentJson;
        auto validated = validateIntent(*intent, makeValidationContext(query).validationContext);
        ASSERT_TRUE(validated) << intentJson;
        h.cloudSemantic->reply = ParsedCloudSemanticResponse{*validated, "m", std::nullopt};
    }

    void ask(std::string query) {
        h.type(std::move(query));
        h.advance(std::chrono::milliseconds(500));
        h.model().requestCloudSemanticEnhancement();
    }

    const State& state() { return h.state().cloudSemanticEnhancementState.get(); }
    std::string target() { return h.model().aiTargetDisplayName(); }
};

TEST(CloudUnderstanding, AnUnderstoodFileQueryRunsAsALocalFileSearch) {
    Understanding u;
    const std::string query = "找 pdf 格式的合同";
    u.answer(query, R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":["pdf"]}})");
    u.ask(query);
    EXPECT_EQ(u.state(), (State{State::Requesting{u.target()}}));
    u.h.pump();

    ASSERT_EQ(u.h.cloudSemantic->requests.size(), 1u);
    const auto& request = u.h.cloudSemantic->requests[0];
    EXPECT_EQ(request.submission.sourceText, query);
    EXPECT_EQ(request.apiKey, "sk-test");
    EXPECT_EQ(request.validationContext.requiredFileExtensions, std::set<std::string>{"pdf"});
    // The converted filter ran (later calls may be the near-miss lookup's
    // relaxed filter).
    const auto& calls = u.h.spotlight->calls;
    const auto converted = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
        return call.filter && call.filter->allowedFileExtensions == std::set<std::string>{"pdf"};
    });
    ASSERT_NE(converted, calls.end());
    EXPECT_EQ(converted->query, "合同");
    EXPECT_EQ(u.h.state().localSearchInterpretation.get(), "联网 AI 已理解：名称含「合同」 · PDF 文件");
    EXPECT_EQ(u.state(), (State{State::Applied{u.target(), "已转换为受控本机文件条件；本机没有名称和类型都符合的文件。", 0}}));
    EXPECT_EQ(u.h.state().cloudSemanticTask.get(), TaskHandle());
    // Applied holds the query: asking again sends nothing.
    u.h.model().requestCloudSemanticEnhancement();
    u.h.pump();
    EXPECT_EQ(u.h.cloudSemantic->requests.size(), 1u);
}

// The file index answers after the local lookups, in two batches: the
// banner counts its final rows instead of saying that nothing matched.
TEST(CloudUnderstanding, AnUnderstoodFileQueryCountsTheFileIndexRows) {
    using namespace std::chrono_literals;
    using Batch = FakeSpotlightNameSearch::Batch;
    Understanding u;
    const std::string first = (u.h.folder / "合同-2026.pdf").string();
    const std::string second = (u.h.folder / "合同-草稿.pdf").string();
    // The typed query's own search finds nothing, so the understanding is
    // asked; the understood query's search finds the two files.
    bool understood = false;
    u.h.spotlight->script = [&](std::string_view) {
        if (!understood) return std::vector<Batch>{};
        return std::vector<Batch>{{300ms, {fileItem(first)}}, {900ms, {fileItem(second)}}};
    };
    const std::string query = "找 pdf 格式的合同";
    u.answer(query, R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":["pdf"]}})");
    u.h.type(query);
    u.h.advance(1s);  // the typed query's own search ends
    understood = true;
    u.h.model().requestCloudSemanticEnhancement();
    u.h.pump();
    EXPECT_EQ(u.state().value.index(), State{State::Requesting{u.target()}}.value.index())
        << "no count before the file index's rows";
    u.h.advance(300ms);
    u.h.advance(600ms);
    EXPECT_EQ(u.state(), (State{State::Applied{u.target(), "已转换为受控本机文件条件；仍需选择结果后才会打开", 2}}));
    std::vector<std::string> ids;
    for (const auto& row : u.h.state().results.get()) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"file:" + first, "file:" + second}));
}

TEST(CloudUnderstanding, AnUnderstoodProgramIsComputedLocally) {
    Understanding u;
    const std::string query = "把 3 个 199 元打八折";
    u.answer(query, R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","numberID":"n0"},{"opcode":"push","numberID":"n1"},{"opcode":"multiply"},{"opcode":"push","numberID":"n2"},{"opcode":"applyDiscount"}]}})");
    u.ask(query);
    u.h.pump();
    ASSERT_TRUE(u.h.state().calculation.get());
    EXPECT_EQ(u.h.state().calculation.get()->result, "477.6 元");
    EXPECT_TRUE(u.h.state().results.get().empty());
    EXPECT_EQ(u.state(), (State{State::Applied{u.target(), "已由本机 Decimal 引擎执行受控计算；再按回车可复制结果", 1}}));
}

TEST(CloudUnderstanding, RefusalsAndReasonsEndInTheirStates) {
    struct Case {
        std::string query;
        std::optional<std::string> intent;  // else the client refuses the reply
        State expected;
    };
    Understanding probe;
    const std::string t = probe.target();
    const Case cases[] = {
        {"找一下那个东西", std::nullopt,
         State{State::Failed{t, "模型服务已连接，但结构化语义输出未通过岚衡的安全协议校验（出现协议外字段）。请检查模型兼容性。"}}},
        {"找一下那个东西", R"({"schemaVersion":1,"decision":"ambiguous","reason":"ambiguousIntent"})",
         State{State::NotApplied{t, "这句话可能有多种用途，请补充是找应用、找文件还是计算。"}}},
        {"帮我订机票", R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest"})",
         State{State::NotApplied{t, "这句我没能拆成「在某个网站里搜什么」。你可以直接说「打开B站」先进网站，或者把要搜的词交给网页模式。"}}},
        {"打开知乎 找人", R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"知乎"}})",
         State{State::NotApplied{t, "这句话还包含站内内容、具体页面或额外动作，已拒绝生成网站首页按钮。"}}},
    };
    for (const auto& c : cases) {
        Understanding u;
        if (c.intent) {
            u.answer(c.query, *c.intent);
        } else {
            u.h.cloudSemantic->reply = std::unexpected(CloudSemanticFailure{
                CloudSemanticClientError::rejected(CloudSemanticRejectionReason::unexpectedField)});
        }
        u.ask(c.query);
        u.h.pump();
        EXPECT_EQ(u.state(), c.expected) << c.query;
    }
}

TEST(CloudUnderstanding, AStaleAnswerChangesNothing) {
    Understanding u;
    u.answer("pdf 合同", R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":["pdf"]}})");
    u.h.cloudSemantic->hold = true;
    u.ask("pdf 合同");
    u.h.pump();
    ASSERT_EQ(u.h.cloudSemantic->requests.size(), 1u);
    const std::size_t searches = u.h.spotlight->calls.size();
    u.h.type("别的查询");
    u.h.cloudSemantic->release();
    u.h.pump();
    EXPECT_TRUE(u.state().isIdle());
    EXPECT_EQ(u.h.state().localSearchInterpretation.get(), std::nullopt);
    for (std::size_t i = searches; i < u.h.spotlight->calls.size(); ++i) {
        EXPECT_FALSE(u.h.spotlight->calls[i].filter) << "the old answer's filter ran";
    }
}

TEST(CloudUnderstanding, AProfileChangedWhileTheKeyIsReadSendsNothing) {
    Understanding u;
    u.h.aiConfiguration->beforeKey = [](FakeAIConfigurationStore& store) { store.profileID = Uuid::random(); };
    u.ask("pdf 合同");
    u.h.pump();
    EXPECT_TRUE(u.h.cloudSemantic->requests.empty());
    EXPECT_EQ(u.state(), (State{State::Cancelled{}}));
}

TEST(CloudUnderstanding, AnInvalidConfigurationFailsWithoutARequest) {
    Understanding u;
    u.h.aiConfiguration->aiConfiguration.endpoint = "http://api.example.com/chat/completions";
    u.ask("pdf 合同");
    u.h.pump();
    EXPECT_TRUE(u.h.cloudSemantic->requests.empty());
    EXPECT_TRUE(std::holds_alternative<State::Failed>(u.state().value));
    EXPECT_EQ(u.h.state().cloudSemanticTask.get(), TaskHandle());
}

}  // namespace
}  // namespace tavrin::testing
