// The alias editor, the diagnostic report with its export, and the
// application purpose table with its AI drafts.

#include "support/model/ModelHarness.h"

#include "core/async/Spawn.h"
#include "core/stores/PersistenceKeys.h"
#include "core/files/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

// The model is run against fakes that record what it asks for. The alias prompt and the report
// chooser keep each request until the test answers it, so a model call returns first and its
// effect on stores, files and state messages appears with the answer. The purpose table and the AI
// drafts are coroutines instead: a test spawns them on the harness's main executor and pumps
// before it reads the result.
SearchResultItem row(std::string id, SearchResultKind kind, std::string title = "微信") {
    SearchResultItem item;
    item.id = std::move(id);
    item.kind = kind;
    item.title = std::move(title);
    return item;
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// --- alias editor ------------------------------------------------------------

TEST(AliasEditor, SplitsAtCommasOnlyAndSavesWhatTheStoreKeeps) {
    ModelHarness h;
    const auto app = row("app:com.tencent.wechat", SearchResultKind::application);
    // Saved before the editor opens, so the prompt has to come up filled with this alias.
    h.model().services().aliasStore->setAliases({"聊天"}, app.id);
    h.model().editAliases(app);
    ASSERT_EQ(h.aliasPrompt->requests.size(), 1u);
    const auto& request = h.aliasPrompt->requests[0];
    EXPECT_EQ(request.title, "设置“微信”的别名");
    EXPECT_EQ(request.text, "聊天");
    EXPECT_EQ(request.placeholder, "输入别名");
    EXPECT_EQ(request.confirmTitle, "保存");
    EXPECT_EQ(request.cancelTitle, "取消");
    // The ASCII comma and the full-width one both separate, while “；” and “、” do not. Blanks
    // around an alias go and those inside stay, and the store turns “；” into “;”. The four words
    // around the commas and marks therefore give three aliases: “wx”, “微 信;v、x” and “聊天”.
    h.aliasPrompt->answer("wx, 微 信；v、x，聊天");
    h.pump();
    EXPECT_EQ(h.model().services().aliasStore->aliases(app.id),
              (std::vector<std::string>{"wx", "微 信;v、x", "聊天"}));
    EXPECT_EQ(h.state().notice.get(), "别名已保存");

    h.model().editAliases(app);
    // No value means cancelled, so the three aliases stay. A blank text, answered further down, is
    // a confirmed empty list and removes them all.
    h.aliasPrompt->answer(std::nullopt);
    EXPECT_EQ(h.model().services().aliasStore->totalAliasCount(), 3u);
    h.model().editAliases(app);
    // The prompt joins the aliases with a comma and a blank, a form that splits back into the same
    // three when it is confirmed unchanged.
    EXPECT_EQ(h.aliasPrompt->requests.back().text, "wx, 微 信;v、x, 聊天");
    h.aliasPrompt->answer("  ");
    EXPECT_TRUE(h.model().services().aliasStore->aliases(app.id).empty());
}

TEST(AliasEditor, AConflictChangesNothingAndNamesTheTakenAliases) {
    ModelHarness h;
    AliasStore& aliases = *h.model().services().aliasStore;
    aliases.setAliases({"wx"}, "app:other");
    const auto app = row("app:com.tencent.wechat", SearchResultKind::application);
    aliases.setAliases({"聊天"}, app.id);
    h.model().editAliases(app);
    // “WX” collides with the “wx” of another result, so case does not count, and the notice shows
    // the lower-case form. One taken alias rejects the whole answer: the free “新名字” is not saved
    // either, and the old alias survives.
    h.aliasPrompt->answer("WX，新名字");
    EXPECT_EQ(h.state().notice.get(), "别名已被其他结果占用：wx");
    EXPECT_EQ(aliases.aliases(app.id), std::vector<std::string>{"聊天"});
}

TEST(AliasEditor, RefusesRowsThatCannotCarryAliases) {
    ModelHarness h;
    // The refusal has to come before the prompt opens, so for these rows the user is not asked for
    // text that could not be saved.
    for (const auto& item : {row("system-setting:wifi", SearchResultKind::systemSetting),
                             row("browser-bookmark:1", SearchResultKind::browserBookmark),
                             row("direct-path:/tmp/x", SearchResultKind::file),
                             row("web-search:x", SearchResultKind::webAction)}) {
        h.model().editAliases(item);
    }
    EXPECT_TRUE(h.aliasPrompt->requests.empty());
}

// --- diagnostic report ---------------------------------------------------------

DiagnosticExportContext plantedContext() {
    // Private values are planted in the fields a report must leave out: the engine's title and
    // address, the AI endpoint and model, and the texts and path of the last diagnosis. The count
    // of -3 checks that a negative number is exported as 0.
    return DiagnosticExportContext{
        .appVersion = "1.2.0",
        .buildNumber = "42",
        .bundleIdentifier = "com.kordel.tavrin",
        .operatingSystem = "Debian GNU/Linux 12 (bookworm)",
        .architecture = "x86_64",
        .hotKeyDisplay = "⌥Space",
        .launchAtLoginEnabled = true,
        .includedScopeCount = 2,
        .excludedScopeCount = -3,
        .usageRecordCount = 17,
        .aliasCount = 4,
        .webEngine = {.id = "custom:a/b", .title = "私人搜索", .urlTemplate = "https://secret.example/?q={query}"},
        .aiConfiguration = {.provider = AIProviderKind::custom,
                            .endpoint = "https://llm.internal.example/v1/chat/completions",
                            .model = "secret-model-7b"},
        .hasStoredAPIKey = true,
        .lastDiagnosticReport = SearchDiagnosticReport{.cause = SearchDiagnosticCause::excluded,
                                                       .title = "“工资单.xlsx”被排除",
                                                       .detail = "/home/alice/私人/工资单.xlsx",
                                                       .suggestion = "sk-PLANTED-KEY",
                                                       .samplePaths = {"/home/alice/私人/工资单.xlsx"}},
    };
}

TEST(DiagnosticReport, EncodesTheReducedReportExactly) {
    // Single-digit month, day, hour, minute and second show the zero padding, and the result is
    // written in UTC with a closing Z.
    const auto date = std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + 7h + 8min + 9s;
    const auto bytes = DiagnosticExportService::encode(DiagnosticExportService::makeReport(plantedContext(), date));
    ASSERT_TRUE(bytes);
    // Compared character by character, so the order of the keys, the two-space indent and the
    // missing final line break are part of the format. Of the search engine just the id remains,
    // of the last diagnosis just the cause, and of the key just whether one is stored.
    EXPECT_EQ(text(*bytes), R"json({
  "app": {
    "build": "42",
    "bundleIdentifier": "com.kordel.tavrin",
    "version": "1.2.0"
  },
  "generatedAt": "2026-03-05T07:08:09Z",
  "lastDiagnosticCause": "excluded",
  "privacy": {
    "containsAIConversation": false,
    "containsAIEndpointOrModel": false,
    "containsAPIKeyOrAuthorizationHeader": false,
    "containsFileNamesOrPaths": false,
    "containsSearchQueries": false
  },
  "schemaVersion": 1,
  "settings": {
    "aiProvider": "custom",
    "aliasCount": 4,
    "excludedScopeCount": 0,
    "hasStoredAPIKey": true,
    "hotKey": "⌥Space",
    "includedScopeCount": 2,
    "launchAtLoginEnabled": true,
    "usageRecordCount": 17,
    "webEngine": "custom:a/b"
  },
  "system": {
    "architecture": "x86_64",
    "operatingSystem": "Debian GNU/Linux 12 (bookworm)"
  }
})json");
    auto context = plantedContext();
    // Without a last diagnosis the key is left out altogether; it is not written as null.
    context.lastDiagnosticReport.reset();
    const auto without = DiagnosticExportService::encode(DiagnosticExportService::makeReport(context, date));
    EXPECT_EQ(text(*without).find("lastDiagnosticCause"), std::string::npos);
}

TEST(DiagnosticReport, NamesTheOperatingSystemFromOsRelease) {
    struct Case {
        std::string osRelease;
        std::string expected;
    } cases[] = {
        {"NAME=\"Fedora Linux\"\nPRETTY_NAME=\"Fedora Linux 40 (Workstation Edition)\"\n",
         "Fedora Linux 40 (Workstation Edition)"},
        {"NAME=Arch\nVERSION='rolling'\n", "Arch rolling"},
        {"ID=debian\n", "Linux"},
        {"", "Linux"},
    };
    // PRETTY_NAME wins over NAME, and without it NAME and VERSION are joined, with double, single
    // or no quotes around the values. An ID alone is not used, so that text ends at “Linux” just
    // like an empty one.
    for (const auto& c : cases) EXPECT_EQ(DiagnosticExportService::operatingSystemName(c.osRelease), c.expected);
    // Comparing the length alone keeps the check independent of the time zone in which the name is
    // stamped.
    EXPECT_EQ(DiagnosticExportService::fileName(std::chrono::system_clock::time_point{}).size(),
              std::string("Tavrin-Diagnostics-19700101-000000.json").size());
}

TEST(DiagnosticExport, WritesOnlyWhatIsSafeWhereTheUserChose) {
    ModelHarness h;
    h.aiConfiguration->aiConfiguration = plantedContext().aiConfiguration;
    h.aiConfiguration->storedKey = true;
    h.model().setQuery("工资单 sk-PLANTED-KEY");
    // Both reports are present with different causes. The exported cause must be excluded, so the
    // settings report goes before the palette's.
    h.state().settingsDiagnosticReport.set(plantedContext().lastDiagnosticReport);
    h.state().diagnosticReport.set(SearchDiagnosticReport{.cause = SearchDiagnosticCause::notFound});
    h.model().exportDiagnosticReport();
    ASSERT_EQ(h.reportChooser->requests.size(), 1u);
    const auto& request = h.reportChooser->requests[0];
    EXPECT_TRUE(request.suggestedName.starts_with("Tavrin-Diagnostics-"));
    EXPECT_EQ(request.allowedExtensions, std::vector<std::string>{"json"});
    EXPECT_EQ(request.buttonTitle, "导出");
    const auto target = h.folder / "报告.json";
    // Answering the chooser writes the file. The message then names the file without its folder.
    h.reportChooser->answer(target);
    EXPECT_EQ(h.state().diagnosticExportMessage.get(), "诊断报告已导出：报告.json");
    const std::string written = text(*platform::readFile(target, 1 << 16));
    // The key as the desktop names it, as the settings show it.
    EXPECT_NE(written.find("\"hotKey\": \"Alt+Space\""), std::string::npos);
    EXPECT_NE(written.find("\"lastDiagnosticCause\": \"excluded\""), std::string::npos);
    EXPECT_NE(written.find("\"hasStoredAPIKey\": true"), std::string::npos);
    // The query above also carries two of these texts, so neither the query nor the diagnosis may
    // leak into the file. The harness folder is on the list because the report must not reveal
    // even where it was saved.
    for (const std::string& planted : std::vector<std::string>{"sk-PLANTED-KEY", "工资单", "/home/alice",
                                                               h.folder.path().string(), "llm.internal.example",
                                                               "secret-model-7b"}) {
        EXPECT_EQ(written.find(planted), std::string::npos) << planted;
    }
}

TEST(DiagnosticExport, CancellingKeepsTheLastMessageAndAFailedWriteSaysSo) {
    ModelHarness h;
    h.model().exportDiagnosticReport();
    EXPECT_TRUE(h.reportChooser->requests.back().startFolder.empty()) << "the home folder first";
    std::filesystem::create_directories(h.folder / "报告");
    // This answers the first request. Its parent folder becomes the start of the next chooser,
    // which had none to begin with.
    h.reportChooser->answer(h.folder / "报告" / "a.json");
    const auto first = h.state().diagnosticExportMessage.get();
    h.model().exportDiagnosticReport();
    EXPECT_EQ(h.reportChooser->requests.back().startFolder, h.folder / "报告") << "then where the last one went";
    // Cancelling writes nothing and leaves the message of the last export in place.
    h.reportChooser->answer(std::nullopt);
    EXPECT_EQ(h.state().diagnosticExportMessage.get(), first);
    h.model().exportDiagnosticReport();
    // A missing parent makes the write fail: the message gives the failure, and the folder is not
    // created along the way.
    h.reportChooser->answer(h.folder / "no-such-folder" / "b.json");
    ASSERT_TRUE(h.state().diagnosticExportMessage.get());
    EXPECT_TRUE(h.state().diagnosticExportMessage.get()->starts_with("无法导出诊断报告："));
    EXPECT_FALSE(std::filesystem::exists(h.folder / "no-such-folder"));
}

// --- application purposes ------------------------------------------------------

TEST(ApplicationPurposes, RowsTakeBuiltInThenSavedTextAndSortNaturally) {
    ModelHarness h;
    h.applicationLocator->add("md.obsidian", "Obsidian");
    h.applicationLocator->add("org.example.tool10", "工具 10");
    h.applicationLocator->add("org.example.tool2", "工具 2");
    auto& pathOnly = h.applicationLocator->add("", "便签");
    // An application without a bundle identifier still has to get its row.
    pathOnly.bundle.bundleIdentifier.reset();
    auto& purposes = *h.model().services().userApplicationPurposeStore;
    // This saved purpose must lose to the built-in one, while the one for “工具 2” has no built-in
    // rival and is shown.
    ASSERT_TRUE(purposes.save({"app:md.obsidian", "写东西", {"写日记"}}));
    ASSERT_TRUE(purposes.save({"app:org.example.tool2", "整理表格", {"做表格", "算账"}}));

    std::vector<SearchAppModel::ApplicationTableRow> rows;
    // The coroutine writes to rows by reference, so the pump has to finish it before rows is read.
    spawn(h.main, [&]() -> Task<> { rows = co_await h.model().applicationPurposeTableRows(); });
    h.pump();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].title, "Obsidian");
    EXPECT_EQ(rows[0].origin, SearchAppModel::ApplicationPurposeOrigin::builtIn);
    EXPECT_TRUE(rows[0].purpose.starts_with("笔记"));
    EXPECT_FALSE(rows[0].canRequestPurpose);
    EXPECT_EQ(rows[1].title, "便签");
    // Digits are compared as numbers, so 2 comes before 10; plain text order would put “工具 10”
    // first because 1 sorts before 2.
    EXPECT_EQ(rows[2].title, "工具 2");
    EXPECT_EQ(rows[2].origin, SearchAppModel::ApplicationPurposeOrigin::saved);
    EXPECT_EQ(rows[2].purpose, "整理表格：做表格、算账");
    EXPECT_EQ(rows[3].title, "工具 10");
    // With neither a built-in nor a saved purpose the cell shows a dash, and this is when a draft
    // may be requested.
    EXPECT_EQ(rows[3].purpose, "—");
    EXPECT_TRUE(rows[3].canRequestPurpose);
}

struct DraftRun {
    ModelHarness h;
    // Empty while no request has finished; after that it holds either the draft or the error text
    // for the user.
    std::optional<std::expected<ApplicationPurposeDraft, std::string>> outcome;
    void request(std::string name) {
        // Cleared first, so a request that does not finish cannot pass with the result of the one
        // before.
        outcome.reset();
        spawn(h.main, [this, name]() -> Task<> { outcome = co_await h.model().requestApplicationPurposeDraft(name); });
        h.pump();
    }
};

TEST(ApplicationPurposes, ADraftSendsOnlyTheNameAndTakesTheObjectFromTheReply) {
    DraftRun run;
    run.h.chat->outcome = {};
    // The object is cut in the middle between two pieces and wrapped in a greeting and a code
    // fence, so the pieces must be joined before it is looked for. Of the four phrases the web
    // address and the repeated one are dropped, which leaves two.
    run.h.chat->pieces = std::vector<std::string>{"好的：```json\n{\"title\":\"剪辑视频\",",
                                                  "\"phrases\":[\"剪视频\",\"http://x\",\"剪视频\",\"加字幕\"]}\n```"};
    run.request("  剪映  ");
    ASSERT_TRUE(run.outcome && *run.outcome) << (run.outcome ? run.outcome->error() : "");
    EXPECT_EQ(**run.outcome, (ApplicationPurposeDraft{"剪辑视频", {"剪视频", "加字幕"}}));
    ASSERT_EQ(run.h.chat->requests.size(), 1u);
    const auto& messages = run.h.chat->requests[0];
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].role, AIMessageRole::system);
    EXPECT_EQ(messages[0].content, SearchAppModel::applicationPurposeDraftPrompt());
    EXPECT_NE(messages[0].content.find("格式：{\"title\":\"用途\",\"phrases\":[\"用途说法\"]}\n"), std::string::npos);
    EXPECT_EQ(messages[1].content, "剪映");
}

TEST(ApplicationPurposes, DraftFailures) {
    DraftRun run;
    // Refused before the chat is asked: a name of 81 letters, a line break, a slash, a name
    // starting with HTTP, and one that is blank after trimming.
    for (const std::string& name : std::vector<std::string>{std::string(81, 'a'), "剪\n映", "a/b", "HTTP工具", "  "}) {
        run.request(name);
        ASSERT_TRUE(run.outcome && !*run.outcome);
        EXPECT_EQ(run.outcome->error(), "这个应用名称不能用于补用途。") << name;
    }
    EXPECT_TRUE(run.h.chat->requests.empty());

    // The key store refuses (an unsaved configuration), then the service fails.
    run.h.aiConfiguration->key = std::unexpected(AIKeyRequestFailure{"请先保存 AI 配置。"});
    run.request("剪映");
    EXPECT_EQ(run.outcome->error(), "请先保存 AI 配置。");
    EXPECT_TRUE(run.h.chat->requests.empty());
    run.h.aiConfiguration->key = std::optional<std::string>("sk-test");
    run.request("剪映");
    EXPECT_EQ(run.outcome->error(), describe(AIClientError::of(AIClientError::Kind::emptyResponse)));

    run.h.chat->outcome = {};

    // ASCII only, so that bytes count as characters.
    const std::string object = "{\"title\":\"video\",\"phrases\":[\"edit clips\"]}";
    // Padded with blanks to exactly 2000 characters, which is still accepted. The next reply adds
    // two more pieces of one character each, reaches 2002 and is stopped with the size message.
    run.h.chat->pieces = std::vector<std::string>{object + std::string(2000 - object.size(), ' ')};
    run.request("剪映");
    ASSERT_TRUE(*run.outcome);
    run.h.chat->pieces = std::vector<std::string>{object + std::string(2000 - object.size(), ' '), " ", "x"};
    run.request("剪映");
    ASSERT_FALSE(*run.outcome);
    EXPECT_EQ(run.outcome->error(), "模型返回内容超过安全上限，已停止接收。");

    // A title of one character is refused, although the object is well formed and the same phrase
    // was accepted in the draft test above.
    run.h.chat->pieces = std::vector<std::string>{"{\"title\":\"剪\",\"phrases\":[\"剪视频\"]}"};
    run.request("剪映");
    EXPECT_EQ(run.outcome->error(), "模型服务返回了无法识别的响应。");
}

}  // namespace
}  // namespace tavrin
