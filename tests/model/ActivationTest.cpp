// Return by mode and state, activation of each kind of row with its
// re-validation, and the rule that use is recorded only once a target opened.

#include "support/model/ModelHarness.h"

#include "sources/web/NaturalLanguageWebSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

using testing::FakeSearchHistory;
using testing::FakeWorkspace;
using testing::ModelHarness;

SearchResultItem row(std::string id, SearchResultKind kind, std::optional<std::string> url = std::nullopt) {
    SearchResultItem item;
    item.id = std::move(id);
    item.title = item.id;
    item.kind = kind;
    if (url) item.url = Url::parse(*url);
    return item;
}

struct Fixture {
    ModelHarness h;
    FakeSearchHistory* history = nullptr;
    int hides = 0;

    Fixture() {
        auto owned = std::make_unique<FakeSearchHistory>();
        history = owned.get();
        h.model().services().localSearchHistoryStore = std::move(owned);
        h.state().onRequestHide.set([this] { ++hides; });
    }
    void show(SearchMode mode, std::string query, std::vector<SearchResultItem> rows) {
        h.state().mode.set(mode);
        h.state().query.set(std::move(query));
        h.state().results.set(std::move(rows));
        h.state().selectedIndex.set(0);
    }
    // Lets the usage recording run to its end on the store's executor.
    void settle() {
        for (int round = 0; round < 5; ++round) {
            h.pump();
            h.storeExecutor.runUntilIdle();
        }
    }
    std::optional<std::string> notice() { return h.state().notice.get(); }
};

// --- Return ------------------------------------------------------------------

TEST(Return, LocalModeRulesTakeTheFirstThatApplies) {
    const auto app = row("app:/usr/share/applications/editor.desktop", SearchResultKind::application,
                         "file:///usr/share/applications/editor.desktop");
    struct Case {
        const char* name;
        std::string query;
        bool selectRow;
        bool calculation;
        bool calculationError;
        std::vector<FakeWorkspace::Request> expectedRequests;
        std::optional<std::string> expectedNotice;
    };
    const std::vector<Case> cases = {
        {"command mode without selection does nothing, even path-like", "  >/tmp", false, false, false, {}, {}},
        {"command mode opens the selected row", ">编辑", true, false, false,
         {{"launch", "/usr/share/applications/editor.desktop", {}}}, {}},
        {"a missing typed path is reported", "~/没有这个目录", true, false, false, {}, "找不到这个路径，请检查后重试"},
        {"a shown calculation is copied, never the row", "1+1", true, true, false, {}, "计算结果已复制"},
        {"a calculation error ends Return", "1/0", true, false, true, {}, {}},
        {"an empty cleaned query does nothing", "  。", true, false, false, {}, {}},
        {"otherwise the selected row opens", "编辑", true, false, false,
         {{"launch", "/usr/share/applications/editor.desktop", {}}}, {}},
        {"nothing selected and no AI does nothing", "编辑", false, false, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.show(SearchMode::local, c.query, c.selectRow ? std::vector{app} : std::vector<SearchResultItem>{});
        if (c.calculation) f.h.state().calculation.set(CalculationPresentation{.expression = "1+1", .result = "2"});
        if (c.calculationError) f.h.state().calculationError.set("不能除以零");
        f.h.model().submit();
        EXPECT_EQ(f.h.desktop->requests, c.expectedRequests);
        EXPECT_EQ(f.notice(), c.expectedNotice);
    }
}

TEST(Return, AnExistingTypedFolderIsShownInTheFileManagerWithoutRecording) {
    Fixture f;
    f.history->acceptsRecording = true;
    std::filesystem::create_directory(f.h.folder / "报告 '2024'");
    f.show(SearchMode::local, "~/报告 '2024'", {});
    f.h.model().submit();
    f.settle();
    ASSERT_EQ(f.h.desktop->requests.size(), 1u);
    EXPECT_EQ(f.h.desktop->requests[0].operation, "reveal");
    EXPECT_EQ(Url::parse(f.h.desktop->requests[0].target)->path(), (f.h.folder / "报告 '2024'").string());
    EXPECT_EQ(f.hides, 1);
    EXPECT_TRUE(f.history->recorded.empty()) << "a typed path is not personalizable";
    EXPECT_EQ(f.h.state().usageRecordCount.get(), 0);
}

TEST(Return, ARestoredCalculationIsSearchedAtOnce) {
    Fixture f;
    f.show(SearchMode::local, "1+2", {});
    f.h.state().restoredCalculationAwaitingSubmission.set(true);
    const Uuid generation = f.h.state().searchGeneration.get();
    f.h.model().submit();
    EXPECT_FALSE(f.h.state().restoredCalculationAwaitingSubmission.get());
    EXPECT_NE(f.h.state().searchGeneration.get(), generation);
}

TEST(Return, WithNothingSelectedIntentV2WinsOverTheAIUnderstanding) {
    Fixture f;
    f.h.aiConfiguration->intentV2Enabled = true;
    f.h.aiConfiguration->cloudSemanticEnabled = true;
    f.show(SearchMode::local, "上周的报告", {});
    f.h.model().submit();
    EXPECT_EQ(f.h.state().intentV2ResolutionState.get(),
              (IntentV2ResolutionState{IntentV2ResolutionState::Requesting{"当前 AI 服务"}}));
    EXPECT_TRUE(f.h.state().cloudSemanticEnhancementState.get().isIdle());
}

TEST(Return, OnlyGuessesAskTheAIUnderstandingOnceThenOpenTheRow) {
    Fixture f;
    f.h.aiConfiguration->cloudSemanticEnabled = true;
    f.h.aiConfiguration->aiConfiguration = AIConfiguration::defaults(AIProviderKind::deepSeek);
    auto guess = row("file:/tmp/年度总结.txt", SearchResultKind::file, "file:///tmp/%E5%B9%B4.txt");
    guess.confidence = SearchMatchConfidence::suggestion;
    f.show(SearchMode::local, "年度总结报告", {guess});
    f.h.model().submit();
    EXPECT_EQ(f.h.state().cloudSemanticEnhancementState.get(),
              (CloudSemanticEnhancementState{CloudSemanticEnhancementState::Requesting{f.h.model().aiTargetDisplayName()}}));
    EXPECT_TRUE(f.h.desktop->requests.empty());
    f.h.model().submit();
    ASSERT_EQ(f.h.desktop->requests.size(), 1u) << "a second Return opens the selected row";
    EXPECT_EQ(f.h.desktop->requests[0].operation, "open");
}

TEST(Return, WebModeOpensTheEngineAddressWithTheEncodedQuery) {
    struct Case {
        bool opens;
        std::optional<std::string> expectedNotice;
        int expectedHides;
    };
    for (const Case& c : {Case{true, std::nullopt, 1},
                         Case{false, "无法用默认浏览器打开网页搜索，请检查浏览器设置后重试。", 0}}) {
        Fixture f;
        std::vector<std::string> opened;
        f.h.model().services().openWebURL = [&](const Url& url) {
            opened.push_back(url.text());
            return c.opens;
        };
        f.h.state().webEngine.set(*WebSearchEngine::customEngine("custom:x", "搜", "https://s.example/?q={query}"));
        f.show(SearchMode::web, "  a+b&c=d #1 ", {});
        f.h.model().submit();
        EXPECT_EQ(opened, std::vector<std::string>{"https://s.example/?q=a%2Bb%26c%3Dd%20%231"});
        EXPECT_EQ(f.notice(), c.expectedNotice);
        EXPECT_EQ(f.hides, c.expectedHides);
    }
}

TEST(Return, ContentModeOpensTheSelectedRowOnly) {
    Fixture f;
    f.show(SearchMode::content, "合同", {});
    f.h.model().submit();
    EXPECT_TRUE(f.h.desktop->requests.empty());
    f.show(SearchMode::content, "合同", {row("content:/tmp/a.txt", SearchResultKind::file, "file:///tmp/a.txt")});
    f.h.model().submit();
    EXPECT_EQ(f.h.desktop->requests.size(), 1u);
}

// --- Activation and recording -------------------------------------------------

TEST(Activation, UseIsRecordedOnlyAfterASuccessfulOpen) {
    struct Case {
        const char* name;
        SearchResultItem item;
        bool openFails;
        bool understoodSameQuery;
        bool expectRecorded;
        int expectedHides;
    };
    const auto app = row("app:/apps/editor.desktop", SearchResultKind::application, "file:///apps/editor.desktop");
    const std::vector<Case> cases = {
        {"application opened", app, false, false, true, 1},
        {"application failed to start", app, true, false, false, 0},
        {"rows from the AI understanding of this query", app, false, true, false, 1},
        {"website shortcut is not personalizable", row("website-shortcut:bili", SearchResultKind::webAction,
                                                       "https://www.bilibili.com/"),
         false, false, false, 1},
        {"settings pane is not personalizable", row("system-setting:display", SearchResultKind::systemSetting,
                                                    "lomantis-settings:display"),
         false, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.history->acceptsRecording = true;
        if (c.openFails) f.h.desktop->failure = platform::WorkspaceError::launchFailed;
        f.show(SearchMode::local, "编辑器", {c.item});
        if (c.understoodSameQuery) f.h.state().cloudSemanticSourceText.set("编辑器");
        f.h.model().activate(c.item);
        f.settle();
        EXPECT_EQ(f.history->recorded.size(), c.expectRecorded ? 1u : 0u);
        EXPECT_EQ(f.h.state().usageRecordCount.get(), c.expectRecorded ? 1 : 0);
        EXPECT_EQ(f.hides, c.expectedHides);
        if (c.openFails) {
            ASSERT_TRUE(f.notice());
            EXPECT_TRUE(f.notice()->starts_with("无法打开“")) << *f.notice();
        }
    }
}

// The palette's "打开辅助功能设置": the desktop's accessibility panel, or
// its settings application where there is none.
TEST(Activation, AccessibilitySettingsOpenTheDesktopsPanel) {
    for (const bool installed : {true, false}) {
        Fixture f;
        if (installed) f.h.settingsPanes->installed.insert("accessibility");
        f.h.model().openAccessibilitySettings();
        f.settle();
        const std::vector<std::string> expected =
            installed ? std::vector<std::string>{"accessibility"}
                      : std::vector<std::string>{"accessibility", "<settings application>"};
        EXPECT_EQ(f.h.settingsPanes->opened, expected);
        EXPECT_EQ(f.hides, 1);
    }
}

TEST(Activation, ASettingsPaneOpensItsPanelOrElseTheSettingsApplication) {
    struct Case {
        const char* name;
        const char* url;
        bool applicationFails;
        std::vector<std::string> expectedOpened;
        int expectedHides;
    };
    const Case cases[] = {
        {"installed pane", "lomantis-settings:display", false, {"display"}, 1},
        {"pane gone since the search", "lomantis-settings:vpn", false, {"vpn", "<settings application>"}, 1},
        {"nothing starts", "lomantis-settings:vpn", true, {"vpn", "<settings application>"}, 0},
        {"not a pane address", "https://example.org/", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.applicationFails) f.h.settingsPanes->applicationFailure = platform::WorkspaceError::openerUnavailable;
        const auto pane = row("system-setting:x", SearchResultKind::systemSetting, c.url);
        f.show(SearchMode::local, "显示器", {pane});
        f.h.model().activate(pane);
        f.settle();
        EXPECT_EQ(f.h.settingsPanes->opened, c.expectedOpened);
        EXPECT_TRUE(f.h.desktop->requests.empty());
        EXPECT_EQ(f.hides, c.expectedHides);
        if (c.expectedHides == 0) {
            EXPECT_EQ(f.notice(), "无法打开这个设置面板，桌面的设置程序没有启动。");
        }
    }
}

// The query "桌面" names the desktop; it resolves to `resolution`'s folder
// (in the search scope and accessible), or to none.
void resolveDesktopTo(ModelHarness& h, const std::optional<SearchResultItem>& resolution) {
    if (!resolution) return;
    const Url folder = *resolution->url;
    h.standardDirectories->locations = {{StandardDirectory::desktop, folder}};
    h.standardDirectories->accessible = {folder};
    h.standardDirectories->defaults = {Url::fromFilePath("/home/u")};
}

TEST(Activation, StaleRowsAreReportedInsteadOfOpened) {
    const auto folder = row("standard-directory:desktop", SearchResultKind::folder, "file:///home/u/Desktop");
    const auto bookmark = row("browser-bookmark:a:b", SearchResultKind::browserBookmark, "https://a.example/");
    struct Case {
        const char* name;
        SearchResultItem item;
        SearchMode mode;
        bool shown;
        std::optional<SearchResultItem> resolution;
        std::string expectedNotice;
    };
    auto otherFolder = folder;
    otherFolder.url = Url::parse("file:///home/u/Documents");
    const std::vector<Case> cases = {
        {"folder no longer named by the query", folder, SearchMode::local, true, otherFolder,
         "这个目录结果已失效，请重新搜索并检查搜索范围或权限。"},
        {"folder not resolved at all", folder, SearchMode::local, true, std::nullopt,
         "这个目录结果已失效，请重新搜索并检查搜索范围或权限。"},
        {"folder row no longer on screen", folder, SearchMode::local, false, folder,
         "这个目录结果已失效，请重新搜索并检查搜索范围或权限。"},
        {"folder that resolves but cannot be opened", folder, SearchMode::local, true, folder,
         "无法打开这个目录，请检查目录是否仍然存在及访问权限。"},
        {"bookmark in content mode", bookmark, SearchMode::content, true, std::nullopt, "这个书签结果已失效，请重新搜索。"},
        {"bookmark gone from the library", bookmark, SearchMode::local, true, std::nullopt,
         "这个书签结果已失效，请重新搜索。"},
        {"web search the query no longer asks for", row("web-search:engine:baidu", SearchResultKind::webAction,
                                                        "https://www.baidu.com/s?wd=x"),
         SearchMode::local, true, std::nullopt, "这个网页搜索已失效，请重新输入。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        resolveDesktopTo(f.h, c.resolution);
        f.show(c.mode, "桌面", c.shown ? std::vector{c.item} : std::vector<SearchResultItem>{});
        f.h.state().isShowingActions.set(true);
        f.h.model().activate(c.item);
        EXPECT_EQ(f.notice(), c.expectedNotice);
        EXPECT_EQ(f.hides, 0);
        EXPECT_TRUE(f.h.desktop->requests.empty());
    }
}

TEST(Activation, AStillValidWebSearchOpensItsParsedAddress) {
    Fixture f;
    const auto search = NaturalLanguageWebSearch::parse("用百度搜 猫", WebSearchEngine::builtIns(), WebsiteShortcut::builtIns());
    ASSERT_TRUE(search);
    std::vector<std::string> opened;
    f.h.model().services().openWebURL = [&](const Url& url) {
        opened.push_back(url.text());
        return true;
    };
    const auto item = search->resultItem(*f.h.localization);
    f.show(SearchMode::local, "用百度搜 猫", {item});
    f.h.model().activate(item);
    EXPECT_EQ(opened, std::vector<std::string>{search->url.text()});
    EXPECT_EQ(f.hides, 1);
}

TEST(Activation, AVanishedTypedPathKeepsThePanel) {
    Fixture f;
    const auto item = row("direct-path:/tmp/不存在的-lomantis", SearchResultKind::folder,
                          Url::fromFilePath("/tmp/不存在的-lomantis").text());
    f.show(SearchMode::local, "/tmp/不存在的-lomantis", {item});
    f.h.model().activate(item);
    EXPECT_EQ(f.notice(), "这个路径已经不存在");
    EXPECT_EQ(f.hides, 0);
}

// --- AI question ---------------------------------------------------------------

TEST(AIQuestion, SendsOneQuestionAtATimeAfterValidating) {
    Fixture f;
    f.h.aiConfiguration->aiConfiguration = {AIProviderKind::openAI, "https://api.example.com/v1/chat/completions", "gpt"};
    f.show(SearchMode::ai, "  你好  ", {});
    f.h.model().submit();
    ASSERT_EQ(f.h.state().aiMessages.get().size(), 2u);
    EXPECT_EQ(f.h.state().aiMessages.get()[0].content, "你好");
    EXPECT_EQ(f.h.state().aiMessages.get()[1].role, AIMessageRole::assistant);
    EXPECT_EQ(f.h.state().query.get(), "");
    EXPECT_EQ(f.h.state().aiStreamState.get(), AIStreamState{AIStreamState::Connecting{}});

    f.h.state().query.set("第二个问题");
    f.h.model().submit();
    EXPECT_EQ(f.h.state().aiMessages.get().size(), 2u) << "one answer at a time";
    EXPECT_EQ(f.h.state().query.get(), "第二个问题");
}

TEST(AIQuestion, AnInvalidTargetIsReportedInTheConversation) {
    struct Case {
        AIConfiguration configuration;
        std::string expected;
    };
    for (const auto& c : {Case{{AIProviderKind::openAI, "https://api.example.com/v1/chat/completions", "   "},
                               "请填写模型名称。"},
                          Case{{AIProviderKind::openAI, "http://api.example.com/v1/chat/completions", "gpt"},
                               "远程模型服务必须使用完整的 HTTPS 地址。"}}) {
        Fixture f;
        f.h.aiConfiguration->aiConfiguration = c.configuration;
        f.show(SearchMode::ai, "你好", {});
        f.h.model().submit();
        EXPECT_TRUE(f.h.state().aiMessages.get().empty());
        EXPECT_EQ(f.h.state().aiStreamState.get(), AIStreamState{AIStreamState::Failed{c.expected}});
    }
}

// The conversation task: pieces reach the answer in flushes, at most every
// 50 ms or whenever 256 bytes have gathered; the end is announced.
TEST(AIQuestion, AnswersGrowInBoundedFlushes) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::chrono::milliseconds between;
        int expectedChanges;  // changes of the messages after the submit
    };
    const Case cases[] = {
        {"pieces every 10 ms flush about every 50 ms", std::vector<std::string>(20, "ab"), std::chrono::milliseconds(10), 5},
        {"a burst at one instant flushes once, at the end", std::vector<std::string>(20, "ab"), {}, 1},
        {"256 bytes flush at once", {std::string(300, 'x'), "y"}, {}, 2},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.h.aiConfiguration->aiConfiguration = {AIProviderKind::openAI, "https://api.example.com/v1/chat/completions", "gpt"};
        f.h.chat->pieces = c.pieces;
        f.h.chat->outcome = {};
        f.h.chat->beforePiece = [&](std::size_t) { f.h.clock.advance(c.between); };
        f.show(SearchMode::ai, "问题", {});
        f.h.model().submit();
        int changes = 0;
        auto counting = f.h.state().aiMessages.onDidChange([&] { ++changes; });
        f.h.pump();
        std::string whole;
        for (const auto& piece : c.pieces) whole += piece;
        ASSERT_EQ(f.h.state().aiMessages.get().size(), 2u) << c.name;
        EXPECT_EQ(f.h.state().aiMessages.get()[1].content, whole) << c.name;
        EXPECT_EQ(changes, c.expectedChanges) << c.name;
        EXPECT_EQ(f.h.state().aiStreamState.get(), AIStreamState{AIStreamState::Completed{}}) << c.name;
        EXPECT_EQ(f.h.announcer.announcements.back(), "回答完成") << c.name;
        EXPECT_FALSE(f.h.state().aiTask.get()) << c.name;
        EXPECT_EQ(f.h.chat->keys.back(), "sk-test") << c.name;
    }
}

TEST(AIQuestion, FailuresEndTheTurnAndAllowTheNextQuestion) {
    const std::string changed = "AI 配置在读取密钥时发生了变化，本次问题没有发送。请重新提问。";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::function<void(testing::FakeAIConfigurationStore&)> duringKeyRead;
        std::expected<std::optional<std::string>, AIKeyRequestFailure> key;
        std::string answerAfter;  // "" when the bubble goes
        std::string failure;
        bool lastPieceGathers = false;  // the last piece comes too soon to be shown before the failure
    };
    const Case cases[] = {
        {"a failure before any piece removes the empty bubble", {}, {}, std::optional<std::string>("k"), "",
         describe(AIClientError::of(AIClientError::Kind::rateLimited))},
        {"a failure after pieces keeps them", {"前半"}, {}, std::optional<std::string>("k"), "前半",
         describe(AIClientError::of(AIClientError::Kind::rateLimited))},
        {"a failure keeps the piece that was still gathering", {"前半", "后半"}, {}, std::optional<std::string>("k"),
         "前半后半", describe(AIClientError::of(AIClientError::Kind::rateLimited)), true},
        {"no key", {}, {}, std::unexpected(AIKeyRequestFailure{"尚未保存 API Key，请先在设置中配置。"}), "",
         "尚未保存 API Key，请先在设置中配置。"},
        {"the store dropped the key read", {}, {}, std::unexpected(AIKeyRequestFailure{}), "", changed},
        {"the profile changed while the key was read", {}, [](auto& store) { store.profileID = Uuid::random(); },
         std::optional<std::string>("k"), "", changed},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.h.aiConfiguration->aiConfiguration = {AIProviderKind::openAI, "https://api.example.com/v1/chat/completions", "gpt"};
        f.h.aiConfiguration->key = c.key;
        f.h.aiConfiguration->beforeKey = c.duringKeyRead;
        f.h.chat->pieces = c.pieces;
        f.h.chat->outcome = std::unexpected(AIClientError::of(AIClientError::Kind::rateLimited));
        // Pieces come slowly enough to be flushed one by one, except a last
        // one that comes at once and is still gathering when the answer fails.
        f.h.chat->beforePiece = [&](std::size_t i) {
            const bool gathers = c.lastPieceGathers && i + 1 == c.pieces.size();
            f.h.clock.advance(std::chrono::milliseconds(gathers ? 0 : 60));
        };
        f.show(SearchMode::ai, "问题", {});
        f.h.model().submit();
        f.h.pump();
        const auto& messages = f.h.state().aiMessages.get();
        ASSERT_EQ(messages.size(), c.answerAfter.empty() ? 1u : 2u) << c.name;
        if (!c.answerAfter.empty()) {
            EXPECT_EQ(messages[1].content, c.answerAfter) << c.name;
        }
        EXPECT_EQ(f.h.state().aiStreamState.get(), AIStreamState{AIStreamState::Failed{c.failure}}) << c.name;
        EXPECT_FALSE(f.h.state().aiTask.get()) << c.name;
        f.h.aiConfiguration->beforeKey = {};
        f.h.state().query.set("再问");
        f.h.model().submit();
        EXPECT_EQ(f.h.state().aiStreamState.get(), AIStreamState{AIStreamState::Connecting{}}) << c.name;
    }
}

// A stopped answer keeps only its own text: what it had buffered never
// lands in the answer to the next question.
TEST(AIQuestion, AStoppedAnswerNeverWritesIntoTheNextOne) {
    Fixture f;
    f.h.aiConfiguration->aiConfiguration = {AIProviderKind::openAI, "https://api.example.com/v1/chat/completions", "gpt"};
    f.h.chat->pieces = {"旧的回答"};
    f.h.chat->outcome = {};
    bool stopped = false;
    f.h.chat->beforePiece = [&](std::size_t) {
        if (stopped) return;
        stopped = true;
        f.h.chat->pieces = {"新的回答"};
        f.h.model().stopAIResponse();
        f.h.state().query.set("第二个问题");
        f.h.model().submit();
    };
    f.show(SearchMode::ai, "第一个问题", {});
    f.h.model().submit();
    f.h.pump();
    const auto& messages = f.h.state().aiMessages.get();
    ASSERT_EQ(messages.size(), 3u);  // the first answer's empty bubble went with the stop
    EXPECT_EQ(messages[1].content, "第二个问题");
    EXPECT_EQ(messages[2].content, "新的回答");
}

}  // namespace
}  // namespace tavrin
