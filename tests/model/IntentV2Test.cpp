// Intent protocol V2 in the search model: resolution (deterministic
// answers, refusals before sending, the model's answer, stale replies),
// confirmation and the step handlers against real temporary files.

#include "support/model/ModelHarness.h"
#include "core/async/Spawn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;
using Batch = testing::FakeSpotlightNameSearch::Batch;
using R = IntentV2ResolutionState;
using E = IntentV2ExecutionState;

IntentEnvelopeV2 fileEnvelope(IntentDecisionV2 decision, std::vector<std::string> terms, std::vector<std::string> extensions) {
    IntentFilePayloadV2 file;
    file.nameTerms = std::move(terms);
    file.fileExtensions = std::move(extensions);
    return IntentEnvelopeV2{.decision = decision, .file = file};
}

SearchResultItem fileRow(const std::filesystem::path& path) {
    SearchResultItem row;
    row.id = "file:" + path.string();
    row.title = path.filename().string();
    row.kind = SearchResultKind::file;
    row.url = Url::fromFilePath(path.string());
    row.score = 700;
    return row;
}

SearchResultItem appRow() {
    SearchResultItem row;
    row.id = "app:/usr/share/applications/org.gnome.Calendar.desktop";
    row.title = "日历";
    row.kind = SearchResultKind::application;
    row.url = Url::fromFilePath("/usr/share/applications/org.gnome.Calendar.desktop");
    return row;
}

SearchResultItem bookmarkRow() {
    SearchResultItem row;
    row.id = "browser-bookmark:chrome:1";
    row.title = "项目看板";
    row.kind = SearchResultKind::browserBookmark;
    row.url = Url::parse("https://example.com/board");
    return row;
}

struct IntentFixture {
    ModelHarness h;
    int hides = 0;

    IntentFixture() {
        h.aiConfiguration->intentV2Enabled = true;
        h.aiConfiguration->aiConfiguration = {AIProviderKind::openAI, "https://api.openai.com/v1/chat/completions", "gpt"};
        h.aiConfiguration->storedKey = true;
        h.state().onRequestHide.set([this] { ++hides; });
    }
    void ask(std::string query, std::vector<SearchResultItem> rows = {}) {
        h.state().mode.set(SearchMode::local);
        h.state().query.set(std::move(query));
        h.state().results.set(std::move(rows));
        h.model().startIntentV2Resolution();
    }
    const IntentV2ResolutionState& resolution() { return h.state().intentV2ResolutionState.get(); }
    // A resolved plan waiting for confirmation, as a finished resolution leaves it.
    IntentPlanContextV2 install(const IntentEnvelopeV2& envelope, ActionPlan plan, std::string text,
                                std::vector<SearchResultItem> rows = {}) {
        auto& s = h.state();
        s.mode.set(SearchMode::local);
        s.query.set(text);
        s.results.set(std::move(rows));
        s.intentSessionContext.mutate([&](IntentSessionContextV2& c) { c.activePlanID = plan.id; });
        const auto& session = s.intentSessionContext.get();
        IntentPlanContextV2 context{session.sessionID, session.generation, text, envelope, plan};
        s.intentV2PlanContext.set(context);
        s.intentV2ResolutionState.set({R::Resolved{envelope.decision, plan}});
        return context;
    }
    std::filesystem::path file(const std::string& name, bool executable = false) {
        const auto path = h.folder / name;
        std::ofstream(path) << "%PDF-1.7\n";
        if (executable) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        }
        return path;
    }
};

ActionPlan planOf(std::vector<ActionPlanToolID> tools, bool requiresConfirmation = false) {
    ActionPlan plan{Uuid::random(), {}, requiresConfirmation};
    for (auto tool : tools) plan.steps.push_back({tool, std::nullopt});
    return plan;
}

// --- resolution --------------------------------------------------------------

TEST(IntentV2Resolution, ModelAnswerPassesThroughRequestingToAResolvedPlan) {
    IntentFixture f;
    f.h.intentProvider->held = true;
    f.h.intentProvider->answer = fileEnvelope(IntentDecisionV2::searchFile, {"合同"}, {"PDF"});
    f.h.state().query.set("  下周的合同  ");
    f.h.model().submit();
    EXPECT_EQ(f.resolution(), (R{R::Requesting{"当前 AI 服务"}}));
    EXPECT_TRUE(f.h.state().intentV2RequestID.get());
    EXPECT_EQ(f.h.state().intentSessionContext.get().aiConfigurationID, f.h.aiConfiguration->profileID);
    f.h.pump();
    EXPECT_EQ(f.resolution(), (R{R::Requesting{"intent-v2:fake:model"}}));
    EXPECT_EQ(f.h.intentProviderKeys, std::vector<std::string>{"sk-test"});
    f.h.model().submit();  // Return while waiting does nothing
    f.h.intentProvider->release();
    f.h.pump();
    const auto* resolved = std::get_if<R::Resolved>(&f.resolution().value);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved->decision, IntentDecisionV2::searchFile);
    EXPECT_EQ(f.h.intentProvider->texts, std::vector<std::string>{"下周的合同"});
    EXPECT_EQ(f.h.intentProvider->hints.back(), IntentSessionHintsV2{});
    EXPECT_FALSE(f.h.state().intentV2RequestID.get());
    EXPECT_FALSE(f.h.state().intentV2Task.get());
    const auto& context = f.h.state().intentV2PlanContext.get();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->sourceText, "下周的合同");
    EXPECT_EQ(context->plan, resolved->plan);
    EXPECT_EQ(f.h.state().intentSessionContext.get().activePlanID, resolved->plan.id);
    EXPECT_TRUE(f.h.model().canExecuteResolvedIntentPlan());
}

TEST(IntentV2Resolution, OutcomesAndFailuresOfTheModel) {
    struct Case {
        std::expected<IntentEnvelopeV2, IntentProviderFailure> answer;
        IntentV2ResolutionState expected;
    };
    const Case cases[] = {
        {IntentEnvelopeV2{.decision = IntentDecisionV2::ambiguous, .reason = IntentReasonV2::ambiguousIntent}, {R::Ambiguous{}}},
        {std::unexpected(IntentProviderFailure{IntentProviderError::timedOut}), {R::Failed{"未能生成有效计划，已保留本机结果。"}}},
        {std::unexpected(IntentProviderFailure{IntentProviderError::invalidResponse}), {R::Failed{"未能生成有效计划，已保留本机结果。"}}},
        {std::unexpected(IntentProviderFailure{IntentProviderError::cancelled}), {R::Cancelled{}}},
        // An envelope the provider did not check is validated again.
        {IntentEnvelopeV2{.decision = IntentDecisionV2::searchFile}, {R::Failed{"未能生成有效计划，已保留本机结果。"}}},
    };
    for (const auto& c : cases) {
        IntentFixture f;
        f.h.intentProvider->answer = c.answer;
        f.ask("帮我找那个东西");
        f.h.pump();
        EXPECT_EQ(f.resolution(), c.expected);
        EXPECT_FALSE(f.h.state().intentV2PlanContext.get());
        EXPECT_FALSE(f.h.state().intentV2RequestID.get());
    }
}

TEST(IntentV2Resolution, SettledOrRefusedBeforeAnythingIsSent) {
    IntentFixture f;
    const auto generation = f.h.state().intentSessionContext.get().generation;
    f.ask("   ");
    EXPECT_TRUE(f.resolution().isIdle());
    EXPECT_EQ(f.h.state().intentSessionContext.get().generation, generation) << "an empty query changes nothing";

    // A standard folder inside the scopes is answered here with its plan.
    const Url downloads = Url::fromFilePath((f.h.folder / "Downloads").string());
    std::filesystem::create_directory(f.h.folder / "Downloads");
    f.h.standardDirectories->locations = {{StandardDirectory::downloads, downloads}};
    f.h.standardDirectories->accessible = {downloads};
    f.h.standardDirectories->defaults = {Url::fromFilePath(f.h.folder.path().string())};
    f.ask("打开下载");
    EXPECT_EQ(f.resolution(), (R{R::Local{"已理解为：打开下载文件夹（本机标准目录）"}}));
    const auto& local = f.h.state().intentV2PlanContext.get();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->envelope.decision, IntentDecisionV2::openTarget);
    EXPECT_EQ(f.h.state().intentSessionContext.get().activePlanID, local->plan.id);

    f.h.scopes->excluded = {downloads.path()};
    f.ask("打开下载");
    EXPECT_EQ(f.resolution(), (R{R::Failed{"本机目录当前不可访问，未请求模型。"}}));

    f.h.aiConfiguration->storedKey = false;
    f.ask("帮我找那个东西");
    EXPECT_EQ(f.resolution(), (R{R::Failed{"当前 AI 服务尚未配置，未请求模型；本机结果未改变。"}}));

    // Recently used items are switched off here: the parser blocks the request.
    f.h.aiConfiguration->storedKey = true;
    f.ask("最近打开的文档");
    EXPECT_TRUE(std::holds_alternative<R::Failed>(f.resolution().value));
    EXPECT_FALSE(f.h.state().intentV2RequestID.get());
    f.h.pump();
    EXPECT_TRUE(f.h.intentProvider->texts.empty());
}

TEST(IntentV2Resolution, LateRepliesWriteNothing) {
    IntentFixture f;
    f.h.intentProvider->held = true;
    f.h.intentProvider->answer = fileEnvelope(IntentDecisionV2::searchFile, {"合同"}, {});
    f.ask("找合同");
    f.h.pump();
    f.h.type("找合同吧");
    EXPECT_TRUE(f.resolution().isIdle());
    f.h.intentProvider->release();
    f.h.pump();
    EXPECT_TRUE(f.resolution().isIdle());
    EXPECT_FALSE(f.h.state().intentV2PlanContext.get());

    // A profile switched while the model is asked: the reply is thrown away.
    IntentFixture g;
    g.h.intentProvider->held = true;
    g.h.intentProvider->answer = fileEnvelope(IntentDecisionV2::searchFile, {"合同"}, {});
    g.ask("找合同");
    g.h.pump();
    const auto generation = g.h.state().intentSessionContext.get().generation;
    g.h.aiConfiguration->profileID = Uuid::random();
    g.h.intentProvider->release();
    g.h.pump();
    EXPECT_TRUE(g.resolution().isIdle());
    EXPECT_FALSE(g.h.state().intentV2PlanContext.get());
    EXPECT_GT(g.h.state().intentSessionContext.get().generation, generation);
}

TEST(IntentV2Resolution, SearchingTheOriginalTextEndsTheExchange) {
    IntentFixture f;
    f.h.intentProvider->answer = fileEnvelope(IntentDecisionV2::searchFile, {"合同"}, {});
    f.ask("找合同");
    f.h.pump();
    ASSERT_TRUE(std::holds_alternative<R::Resolved>(f.resolution().value));
    f.h.model().searchIntentV2OriginalText();
    EXPECT_TRUE(f.resolution().isIdle());
    EXPECT_TRUE(f.h.state().forceOriginalLocalSearch.get());
    f.h.state().mode.set(SearchMode::web);
    f.h.state().forceOriginalLocalSearch.set(false);
    f.h.model().searchIntentV2OriginalText();
    EXPECT_FALSE(f.h.state().forceOriginalLocalSearch.get());
}

// --- confirmation and the step handlers -----------------------------------------

TEST(IntentV2Execution, SearchThenOpenRunsAgainstRealFiles) {
    IntentFixture f;
    const auto contract = f.file("合同-2026.pdf");
    f.file("合同-草稿.docx");
    f.h.spotlight->script = [&](std::string_view) {
        return std::vector<Batch>{{10ms, {testing::fileItem(contract.string()),
                                         testing::fileItem((f.h.folder / "合同-草稿.docx").string())}}};
    };
    f.h.intentProvider->answer = fileEnvelope(IntentDecisionV2::openTarget, {"合同"}, {"PDF"});
    f.ask("打开合同 pdf");
    f.h.pump();
    const auto* resolved = std::get_if<R::Resolved>(&f.resolution().value);
    ASSERT_NE(resolved, nullptr);
    ASSERT_EQ(resolved->plan.steps.size(), 2u) << "search, then open";

    auto handle = f.h.model().confirmIntentV2Plan();
    EXPECT_TRUE(handle);
    EXPECT_FALSE(f.h.model().confirmIntentV2Plan()) << "a second confirmation while it runs does nothing";
    EXPECT_EQ(f.h.state().intentV2ExecutionState.get(), (E{E::Executing{IntentDecisionV2::openTarget}}));
    f.h.pump();
    f.h.advance(50ms);
    f.h.advance(3s);
    EXPECT_EQ(f.h.state().intentV2ExecutionState.get(), (E{E::Completed{IntentDecisionV2::openTarget, "已打开唯一匹配结果。"}}));
    EXPECT_EQ(f.resolution(), (R{R::Completed{IntentDecisionV2::openTarget, "已打开唯一匹配结果。"}}));
    ASSERT_EQ(f.h.desktop->requests.size(), 1u);
    EXPECT_EQ(f.h.desktop->requests[0].operation, "open");
    EXPECT_EQ(f.h.desktop->requests[0].target, Url::fromFilePath(contract.string()).text());
    EXPECT_EQ(f.h.state().intentSessionContext.get().lastOperation, IntentSessionOperationV2::openTarget);
    EXPECT_EQ(f.hides, 1);
    EXPECT_FALSE(f.h.state().intentV2ExecutionTask.get());
    EXPECT_FALSE(f.h.model().confirmIntentV2Plan()) << "a completed plan never runs again";
}

TEST(IntentV2Execution, OpeningNeverStartsAProgram) {
    IntentFixture f;
    const auto script = f.file("install.sh", true);
    const auto entry = f.file("setup.desktop");
    for (const auto& [path, name] : {std::pair{script, "install"}, std::pair{entry, "setup"}}) {
        auto envelope = fileEnvelope(IntentDecisionV2::openTarget, {name}, {});
        f.install(envelope, planOf({ActionPlanToolID::openTarget}), std::string("打开 ") + name, {fileRow(path)});
        f.h.model().confirmIntentV2Plan();
        f.h.pump();
        ASSERT_FALSE(f.h.desktop->requests.empty());
        EXPECT_EQ(f.h.desktop->requests.back().operation, "reveal") << path;
    }
    EXPECT_EQ(f.h.desktop->requests.size(), 2u);
}

TEST(IntentV2Execution, OpenTargetNeedsOneLiveMatch) {
    IntentFixture f;
    const auto one = f.file("报告-1.pdf");
    const auto two = f.file("报告-2.pdf");
    const auto envelope = fileEnvelope(IntentDecisionV2::openTarget, {"报告"}, {"pdf"});

    // The pre-check of a one-step plan: no match, or two.
    for (const auto& rows : {std::vector<SearchResultItem>{appRow()}, std::vector<SearchResultItem>{fileRow(one), fileRow(two)}}) {
        f.install(envelope, planOf({ActionPlanToolID::openTarget}), "打开报告", rows);
        EXPECT_FALSE(f.h.model().confirmIntentV2Plan());
        EXPECT_EQ(f.h.state().notice.get(), "请先选择唯一的本机结果再打开。");
        EXPECT_TRUE(std::holds_alternative<R::Resolved>(f.resolution().value));
    }
    // A match deleted after the search is not opened.
    f.install(envelope, planOf({ActionPlanToolID::openTarget}), "打开报告", {fileRow(one)});
    std::filesystem::remove(one);
    f.h.model().confirmIntentV2Plan();
    f.h.pump();
    EXPECT_EQ(f.h.state().notice.get(), "这个结果已失效，请重新搜索。");
    EXPECT_EQ(f.resolution(), (R{R::Failed{"工具执行失败：openTarget。"}}));
    EXPECT_TRUE(f.h.desktop->requests.empty());
}

TEST(IntentV2Execution, CopyPathCopiesOnlyAnExistingFileOrFolder) {
    IntentFixture f;
    const auto folder = f.h.folder / "项目";
    std::filesystem::create_directory(folder);
    SearchResultItem folderRow = fileRow(folder);
    folderRow.kind = SearchResultKind::folder;
    const auto envelope = IntentEnvelopeV2{.decision = IntentDecisionV2::compoundTask,
                                           .compound = IntentCompoundPayloadV2{{{CompoundStepKindV2::copyPath}}}};

    f.install(envelope, planOf({ActionPlanToolID::copyPath}), "复制路径", {bookmarkRow(), folderRow});
    f.h.state().isShowingActions.set(true);
    f.h.model().confirmIntentV2Plan();
    f.h.pump();
    EXPECT_EQ(f.h.pasteboard->text, folder.string());
    EXPECT_EQ(f.h.state().notice.get(), "路径已复制");
    EXPECT_FALSE(f.h.state().isShowingActions.get());
    EXPECT_EQ(f.resolution(), (R{R::Completed{IntentDecisionV2::compoundTask, "已完成可执行的低风险步骤。"}}));
    EXPECT_EQ(f.h.state().intentSessionContext.get().lastOperation, IntentSessionOperationV2::copyPath);

    // A refused clipboard write fails the step instead of reporting success.
    f.h.pasteboard->refusesWrites = true;
    f.install(envelope, planOf({ActionPlanToolID::copyPath}), "复制路径", {folderRow});
    f.h.model().confirmIntentV2Plan();
    f.h.pump();
    EXPECT_EQ(f.h.state().notice.get(), "无法写入剪贴板，路径未复制。");
    EXPECT_EQ(f.resolution(), (R{R::Failed{"工具执行失败：copyPath。"}}));

    // A selected row that is no file cannot give a path, even next to one that can.
    f.h.pasteboard->refusesWrites = false;
    f.h.pasteboard->text.reset();
    const auto [selectionRow, other] = std::pair{bookmarkRow(), folderRow};
    auto context = f.install(envelope, planOf({ActionPlanToolID::copyPath, ActionPlanToolID::copyPath}), "复制路径",
                             {selectionRow, other});
    f.h.state().intentSessionContext.mutate([&](IntentSessionContextV2& c) { c.selectedResultID = selectionRow.id; });
    f.h.state().intentV2PlanContext.set(context);
    f.h.model().confirmIntentV2Plan();
    f.h.pump();
    EXPECT_EQ(f.h.state().notice.get(), "请先选择一个仍然存在的文件或文件夹。");
    EXPECT_FALSE(f.h.pasteboard->text);
}

TEST(IntentV2Execution, PlansTheModelCannotRunHereFailWithoutRunningASteps) {
    IntentFixture f;
    const auto settings = IntentEnvelopeV2{.decision = IntentDecisionV2::openSystemSetting,
                                           .systemSetting = IntentSystemSettingPayloadV2{"网络"}};
    f.install(settings, planOf({ActionPlanToolID::openSystemSetting}, true), "打开网络设置");
    f.h.model().confirmIntentV2Plan();
    f.h.pump();
    EXPECT_EQ(f.resolution(), (R{R::Failed{"本机执行未完成，原有结果未改变。"}}));

    const auto calculation = IntentEnvelopeV2{.decision = IntentDecisionV2::calculate,
                                              .calculation = IntentCalculationPayloadV2{"1+2"}};
    f.install(calculation, planOf({ActionPlanToolID::searchFile, ActionPlanToolID::calculate}), "算一下");
    f.h.model().confirmIntentV2Plan();
    f.h.pump();
    EXPECT_EQ(f.resolution(), (R{R::Failed{"没有注册工具执行器：calculate。"}}));
    EXPECT_TRUE(f.h.spotlight->calls.empty()) << "no step ran";

    // Other modes and other states do nothing.
    f.install(calculation, planOf({ActionPlanToolID::searchFile}), "算一下");
    f.h.state().mode.set(SearchMode::web);
    EXPECT_FALSE(f.h.model().confirmIntentV2Plan());
    f.h.state().mode.set(SearchMode::local);
    f.h.state().intentV2ResolutionState.set({R::Requesting{"x"}});
    EXPECT_FALSE(f.h.model().confirmIntentV2Plan());
}

TEST(IntentV2Execution, TypingWhileAPlanRunsLeavesEverythingIdle) {
    IntentFixture f;
    f.h.spotlight->script = [](std::string_view) { return std::vector<Batch>{{1s, {}}}; };
    const auto envelope = fileEnvelope(IntentDecisionV2::searchFile, {"合同"}, {});
    f.install(envelope, planOf({ActionPlanToolID::searchFile}), "合同");
    f.h.model().confirmIntentV2Plan();
    f.h.pump();
    f.h.type("合同书");
    EXPECT_TRUE(f.resolution().isIdle());
    f.h.advance(3s);
    EXPECT_TRUE(f.resolution().isIdle());
    EXPECT_TRUE(f.h.state().intentV2ExecutionState.get().isIdle());
}

TEST(IntentV2Execution, TheLedgerRefusesAReplayOfAStartedPlan) {
    IntentFixture f;
    const auto contract = f.file("合同.pdf");
    const auto envelope = IntentEnvelopeV2{.decision = IntentDecisionV2::compoundTask,
                                           .compound = IntentCompoundPayloadV2{{{CompoundStepKindV2::copyPath}}}};
    const auto context = f.install(envelope, planOf({ActionPlanToolID::copyPath}), "复制路径", {fileRow(contract)});
    auto executor = f.h.model().makeIntentV2PlanExecutor(context);
    EXPECT_EQ(executor->handlers().size(), 5u);
    std::optional<std::expected<void, ActionPlanExecutionFailure>> first, second;
    spawn(f.h.main, [&]() -> Task<> { first = co_await executor->executePlan(context.plan, std::nullopt); });
    f.h.pump();
    spawn(f.h.main, [&]() -> Task<> { second = co_await executor->executePlan(context.plan, std::nullopt); });
    f.h.pump();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(*first);
    EXPECT_TRUE(executor->ledger().hasStarted(context.plan.id));
    EXPECT_EQ(std::get<RegisteredActionPlanExecutorError>(second->error()),
              RegisteredActionPlanExecutorError::of(RegisteredActionPlanExecutorError::Kind::alreadyExecuted));
    EXPECT_EQ(f.h.pasteboard->text, contract.string());
}

}  // namespace
}  // namespace tavrin
