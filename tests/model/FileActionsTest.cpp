// The action list, file commands and details sheet, AI context with its
// target confirmation, banner focus, custom engines and the usage reset.

#include "support/model/ModelHarness.h"

#include "core/async/Spawn.h"
#include "model/FileActionsAIContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

using testing::ModelHarness;

// Builds a row by hand from a path without touching the disk, so a test may name a path that does
// not exist. The id is "file:" plus the path. A test that needs another kind of row passes the
// kind and may replace the id afterwards.
SearchResultItem fileRow(const std::filesystem::path& path, SearchResultKind kind = SearchResultKind::file) {
    SearchResultItem row;
    row.id = "file:" + path.string();
    row.title = path.filename().string();
    row.kind = kind;
    // The details sheet shows this text unchanged as its matchReason, so changing it here breaks
    // that check.
    row.reason = "名称包含「报告」";
    row.url = Url::fromFilePath(path.string());
    return row;
}

TEST(ActionList, OpensOnlyForARowAndSelectsWithoutCountingAsTheUsers) {
    ModelHarness h;
    h.model().toggleActionsForSelection();
    EXPECT_FALSE(h.state().isShowingActions.get()) << "nothing selected";
    h.state().results.set({fileRow("/tmp/a"), fileRow("/tmp/b")});
    h.model().showActions(2);
    EXPECT_FALSE(h.state().isShowingActions.get()) << "index equal to the count";
    // With two rows the valid indexes are 0 and 1. Opening the list moves the selection to its
    // row, yet hasUserAdjustedSelection must stay false, since the move comes from the command and
    // not from the user choosing a row.
    h.model().showActions(1);
    EXPECT_EQ(h.state().selectedIndex.get(), 1);
    EXPECT_TRUE(h.state().isShowingActions.get());
    EXPECT_FALSE(h.state().hasUserAdjustedSelection);
    h.model().showActions(0);
    EXPECT_EQ(h.state().selectedIndex.get(), 0) << "reselects while open";
    h.model().toggleActionsForSelection();
    EXPECT_FALSE(h.state().isShowingActions.get());
}

TEST(FileCommands, ApplyOnlyToLocalFileRows) {
    ModelHarness h;
    std::vector<std::optional<Url>> previews;
    h.state().onRequestPreview.set([&](std::optional<Url> url) { previews.push_back(url); });
    // The bookmark is built from a local path and keeps its file URL, so only its kind and its id
    // can make the commands ignore it. A check of the URL alone would let it through.
    SearchResultItem bookmark = fileRow("/tmp/a.txt", SearchResultKind::browserBookmark);
    bookmark.id = "browser-bookmark:x:y";
    h.model().requestPreview(bookmark);
    h.model().revealInFinder(bookmark);
    EXPECT_TRUE(previews.empty());
    EXPECT_TRUE(h.desktop->requests.empty());
    // The same path as a plain file row goes through, which shows that the silence above came from
    // the kind of row and not from the path.
    h.model().requestPreview(fileRow("/tmp/a.txt"));
    h.model().revealInFinder(fileRow("/tmp/a.txt"));
    EXPECT_EQ(previews.size(), 1u);
    ASSERT_EQ(h.desktop->requests.size(), 1u);
    EXPECT_EQ(h.desktop->requests[0].operation, "reveal");
}

TEST(DetailsSheet, ShowsOpensAndOpensWithAChosenApplication) {
    ModelHarness h;
    int hides = 0;
    h.state().onRequestHide.set([&] { ++hides; });
    const auto file = h.folder / "报告.pdf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. All five bytes are therefore on disk before the sheet reads the size.
    std::ofstream(file) << "12345";
    h.model().showFileDetails(fileRow(file));
    ASSERT_TRUE(h.state().fileDetails.get());
    EXPECT_EQ(h.state().fileDetails.get()->typeDescription, "PDF 文件");
    EXPECT_EQ(h.state().fileDetails.get()->byteSize, 5);
    EXPECT_EQ(h.state().fileDetails.get()->matchReason, "名称包含「报告」");

    // This call only puts a request to the chooser. Nothing is opened until answer() delivers a
    // path, and std::nullopt stands for a cancelled dialog.
    h.model().openFileDetailsTargetWithApplication();
    ASSERT_EQ(h.fileChooser->requests.size(), 1u);
    EXPECT_EQ(h.fileChooser->requests[0].buttonTitle, "用此应用打开");
    EXPECT_EQ(h.fileChooser->requests[0].message, "选择一个应用来打开“报告.pdf”。");
    h.fileChooser->answer(std::nullopt);
    EXPECT_TRUE(h.state().fileDetails.get()) << "cancelling does nothing";
    // The cancelled request is used up, so a second one is made for the same sheet, which is still
    // open.
    h.model().openFileDetailsTargetWithApplication();
    h.fileChooser->answer("/usr/share/applications/viewer.desktop");
    // Exactly one request also proves that the cancelled round sent nothing to the desktop. Only
    // the successful open closes the sheet and hides the panel, hence a single hide.
    ASSERT_EQ(h.desktop->requests.size(), 1u);
    EXPECT_EQ(h.desktop->requests[0].operation, "openWith");
    EXPECT_EQ(h.desktop->requests[0].application, "/usr/share/applications/viewer.desktop");
    EXPECT_FALSE(h.state().fileDetails.get());
    EXPECT_EQ(hides, 1);
}

TEST(DetailsSheet, AFailedOpenKeepsTheSheetAndThePanel) {
    ModelHarness h;
    int hides = 0;
    h.state().onRequestHide.set([&] { ++hides; });
    h.model().showFileDetails(fileRow(h.folder.path(), SearchResultKind::folder));
    ASSERT_TRUE(h.state().fileDetails.get());
    h.model().openFileDetailsTargetWithApplication();
    EXPECT_TRUE(h.fileChooser->requests.empty()) << "a folder is not opened with a chosen application";
    // From here the fake desktop refuses requests. The sheet must stay, the panel must not hide
    // and a notice must appear, so that the user can see the failure and try again.
    h.desktop->failure = platform::WorkspaceError::refused;
    h.model().openFileDetailsTarget();
    EXPECT_TRUE(h.state().fileDetails.get());
    EXPECT_EQ(hides, 0);
    EXPECT_TRUE(h.state().notice.get());
}

// The kind is the desktop's description in the interface language; without
// one, the card's own words: the extension, "二进制文件" for bytes of no
// known kind, else "文件". "." and ".." are resolved in the path and the name.
TEST(DetailsSheet, KindFromTheDesktopElseOwnWordsAndTheNormalPath) {
    ModelHarness h;
    // The folder must really exist, because two of the cases below ask for details through it.
    std::filesystem::create_directories(h.folder / "sub");
    std::ofstream(h.folder / "报告.pdf") << "%PDF-1.7";
    std::ofstream(h.folder / "blob.xyz") << "x";
    std::ofstream(h.folder / "README") << "x";
    std::ofstream(h.folder / "firmware") << "\x7F\x01";
    // The description is stored under the normal path. The first case asks for "sub/../报告.pdf", so
    // it gets "PDF 文档" only if the path is resolved before the lookup; otherwise the extension
    // would give "PDF 文件".
    h.fileTypes->descriptions[(h.folder / "报告.pdf").string()] = "PDF 文档";
    // README gets a type but no description and has no extension, so it falls through to plain
    // "文件". The firmware file gets neither, and its bytes decide.
    h.fileTypes->types[(h.folder / "README").string()] = "text/x-no-words";
    struct Case {
        std::filesystem::path asked;
        SearchResultKind kind;
        std::filesystem::path shown;
        std::string type;
    };
    // Each case pairs the path asked for with the path to be shown, whose last part is also the
    // expected name. For "sub/./" a trailing slash must go as well as the dot: "sub/" has an empty
    // filename, while "sub" is the name wanted.
    const Case cases[] = {
        {h.folder / "sub/../报告.pdf", SearchResultKind::file, h.folder / "报告.pdf", "PDF 文档"},
        {h.folder / "./blob.xyz", SearchResultKind::file, h.folder / "blob.xyz", "XYZ 文件"},
        {h.folder / "README", SearchResultKind::file, h.folder / "README", "文件"},
        {h.folder / "firmware", SearchResultKind::file, h.folder / "firmware", "二进制文件"},
        {h.folder / "sub/..", SearchResultKind::folder, h.folder.path(), "文件夹"},
        {h.folder / "sub/./", SearchResultKind::folder, h.folder / "sub", "文件夹"},
    };
    for (const Case& c : cases) {
        h.model().showFileDetails(fileRow(c.asked, c.kind));
        const auto details = h.state().fileDetails.get();
        ASSERT_TRUE(details) << c.asked;
        EXPECT_EQ(details->url.path(), c.shown.string()) << c.asked;
        EXPECT_EQ(details->name, c.shown.filename().string()) << c.asked;
        EXPECT_EQ(details->typeDescription, c.type) << c.asked;
        // Clears the sheet so that the next case cannot pass on the details left by this one.
        h.state().fileDetails.set(std::nullopt);
    }
    // Stops the test before asked[0] is read from an empty list. Entry 0 belongs to the first
    // case, whose asked and normal paths differ.
    ASSERT_FALSE(h.fileTypes->asked.empty());
    EXPECT_EQ(h.fileTypes->asked[0].first, (h.folder / "报告.pdf").string()) << "asked with the normal path";
    EXPECT_EQ(h.fileTypes->asked[0].second, h.localization->resolvedLocale()) << "in the interface language";
}

TEST(DetailsSheet, AnUnreadableItemIsReported) {
    ModelHarness h;
    h.model().showFileDetails(fileRow(h.folder / "gone.txt"));
    EXPECT_FALSE(h.state().fileDetails.get());
    EXPECT_EQ(h.state().notice.get(), "无法读取这个项目的基础属性。它可能已被移动，或当前位置暂时不可访问。");
}

TEST(AIContext, EligibilityComparesExtensionsInLowerCase) {
    struct Case {
        const char* path;
        SearchResultKind kind;
        bool eligible;
    };
    // Eligibility is judged from the row, so none of these files is created. The folder named
    // notes.md shows that a suitable extension is not enough without the file kind.
    for (const auto& c : {Case{"/d/DATA.JSON", SearchResultKind::file, true}, Case{"/d/a.yml", SearchResultKind::file, true},
                          Case{"/d/a.pdf", SearchResultKind::file, false}, Case{"/d/notes.md", SearchResultKind::folder, false},
                          Case{"/d/noextension", SearchResultKind::file, false}}) {
        EXPECT_EQ(isAIContextEligibleFile(fileRow(c.path, c.kind)), c.eligible) << c.path;
    }
}

// A harness whose AI target is already configured, so that a prepared context has an endpoint to
// name and to compare on confirmation.
struct AIFixture {
    ModelHarness h;
    AIFixture() {
        h.aiConfiguration->aiConfiguration = {AIProviderKind::openAI, "https://api.example.com/v1/chat/completions", "gpt"};
    }
    // Writes the file and takes it through the whole preparation. The first pump lets the main
    // side hand over the read, the read executor then does it, and the second pump brings the
    // result back. Without the last step pendingAIContext would not be set yet.
    void prepare(const std::string& name, const std::string& text) {
        const auto path = h.folder / name;
        std::ofstream(path) << text;
        h.model().prepareAIContext(fileRow(path));
        h.pump();
        h.fileReadExecutor.runUntilIdle();
        h.pump();
    }
};

TEST(AIContext, AFileIsReadOffTheMainThreadAndWaitsForConfirmation) {
    AIFixture f;
    // The name holds spaces and shell characters to check that it reaches the source label
    // unchanged, as plain text.
    f.prepare("说明 $(rm -rf ~).md", "# 标题\n内容");
    const auto pending = f.h.state().pendingAIContext.get();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->source, AIContextSource::file("说明 $(rm -rf ~).md"));
    EXPECT_EQ(pending->targetEndpoint, "https://api.example.com/v1/chat/completions");
    EXPECT_TRUE(f.h.state().aiMessages.get().empty()) << "nothing is sent before confirmation";

    // No pump is needed here: an unsupported extension is refused within the call, before a read
    // is queued.
    f.h.model().prepareAIContext(fileRow("/d/a.pdf"));
    EXPECT_EQ(f.h.state().notice.get(), "首批只支持 TXT、Markdown、CSV、JSON、LOG、YAML 和 XML 纯文本文件。");
}

TEST(AIContext, AnyChangeOfTheTargetAsksAgainBeforeSending) {
    struct Case {
        const char* name;
        std::function<void(testing::FakeAIConfigurationStore&)> change;
    };
    // Each case changes one property of the target and leaves the others alone, so each must be
    // enough by itself to ask again. With "endpoint only", for example, provider and model still
    // match.
    const std::vector<Case> cases = {
        {"profile", [](auto& store) { store.profileID = Uuid::random(); }},
        {"profile name", [](auto& store) { store.name = "工作"; }},
        {"provider", [](auto& store) { store.aiConfiguration.provider = AIProviderKind::deepSeek; }},
        {"model", [](auto& store) { store.aiConfiguration.model = "gpt-large"; }},
        {"endpoint only", [](auto& store) { store.aiConfiguration.endpoint = "https://elsewhere.example/v1/chat/completions"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AIFixture f;
        f.prepare("a.txt", "机密内容");
        // The id is kept as a value because the pending context is about to be replaced by one
        // with a new id.
        const Uuid firstID = f.h.state().pendingAIContext.get()->id;
        c.change(*f.h.aiConfiguration);
        // The target no longer matches the one recorded at preparation, so this confirmation sends
        // nothing. It puts up a new pending context with the current target and a notice.
        f.h.model().confirmPendingAIContext(AIContextAction::summarize);
        const auto pending = f.h.state().pendingAIContext.get();
        ASSERT_TRUE(pending);
        EXPECT_NE(pending->id, firstID);
        EXPECT_EQ(pending->confirmationNotice, "目标服务已变化。请核对新的目标后再次确认。");
        EXPECT_TRUE(f.h.state().aiMessages.get().empty());

        // Nothing has changed since the second prompt, so the same call now sends: the context is
        // used up, the mode switches to AI, and the first of the two messages carries the file's
        // text.
        f.h.model().confirmPendingAIContext(AIContextAction::summarize);
        EXPECT_FALSE(f.h.state().pendingAIContext.get());
        EXPECT_EQ(f.h.state().mode.get(), SearchMode::ai);
        ASSERT_EQ(f.h.state().aiMessages.get().size(), 2u);
        EXPECT_NE(f.h.state().aiMessages.get()[0].content.find("机密内容"), std::string::npos);
    }
}

TEST(AIContext, ConfirmingWhileAnAnswerArrivesKeepsTheContext) {
    AIFixture f;
    // Sets the context directly from selected text, so no file read or pumping is involved.
    f.h.model().setPendingAIContext(AIContextExtraction::fromText(AIContextSource::selectedText(), "选中的文字"));
    f.h.state().aiStreamState.set({AIStreamState::Streaming{}});
    f.h.model().confirmPendingAIContext(AIContextAction::explain);
    ASSERT_TRUE(f.h.state().pendingAIContext.get());
    // The refusal is explained on the pending context itself, which stays in place. Once the
    // stream has completed, the same context can be confirmed without preparing it again.
    EXPECT_FALSE(f.h.state().pendingAIContext.get()->confirmationNotice.empty());
    EXPECT_TRUE(f.h.state().aiMessages.get().empty());
    f.h.state().aiStreamState.set({AIStreamState::Completed{}});
    f.h.model().confirmPendingAIContext(AIContextAction::explain);
    EXPECT_FALSE(f.h.state().pendingAIContext.get());
    EXPECT_EQ(f.h.state().aiMessages.get().size(), 2u);
}

TEST(AIContext, AChosenFileOfTheWrongKindIsReported) {
    AIFixture f;
    f.h.model().chooseAIContextFile();
    ASSERT_EQ(f.h.fileChooser->requests.size(), 1u);
    EXPECT_EQ(f.h.fileChooser->requests[0].allowedExtensions.size(), 9u);
    // A folder with an allowed extension passes any check of the name, so only a look at the item
    // itself can reject it.
    std::filesystem::create_directory(f.h.folder / "notes.txt");
    f.h.fileChooser->answer(f.h.folder / "notes.txt");
    f.h.pump();
    f.h.fileReadExecutor.runUntilIdle();
    f.h.pump();
    EXPECT_FALSE(f.h.state().pendingAIContext.get());
    EXPECT_EQ(f.h.state().notice.get(), "请选择单个普通文本文件，不能选择文件夹。");
}

TEST(BannerFocus, FollowsModeSheetActionListAndTheBannerOffer) {
    ModelHarness h;
    // These three values together give a focusable banner. Each step below then breaks one
    // condition and restores it before the next, so that every refusal has a single cause.
    h.state().query.set("报告");
    h.state().localSearchInterpretation.set("按名称找报告");
    h.state().canSearchOriginalLocalText.set(true);
    EXPECT_TRUE(h.model().hasFocusableBanner(std::nullopt));
    h.state().isShowingActions.set(true);
    EXPECT_FALSE(h.model().hasFocusableBanner(std::nullopt));
    h.state().isShowingActions.set(false);
    h.state().mode.set(SearchMode::ai);
    EXPECT_FALSE(h.model().hasFocusableBanner(std::nullopt));
    h.state().mode.set(SearchMode::local);
    h.state().canSearchOriginalLocalText.set(false);
    EXPECT_FALSE(h.model().hasFocusableBanner(std::nullopt)) << "no offer and AI understanding off";
}

TEST(CustomEngines, SelectionFollowsAddUpdateAndDelete) {
    ModelHarness h;
    // The result is an error text, and std::nullopt means success. Passing no id adds an engine,
    // which also becomes the selected one; passing an id updates that engine.
    EXPECT_EQ(h.model().saveCustomWebSearchEngine(std::nullopt, "站内", "https://s.example/?q={query}"), std::nullopt);
    const WebSearchEngine added = h.state().webEngine.get();
    EXPECT_EQ(added.title, "站内");
    EXPECT_EQ(h.state().notice.get(), "已添加自定义搜索引擎");

    EXPECT_EQ(h.model().saveCustomWebSearchEngine(added.id, "站内搜索", "https://s.example/?q={query}"), std::nullopt);
    EXPECT_EQ(h.state().webEngine.get().title, "站内搜索");
    // The template differs from the accepted one only in using http instead of https, and that is
    // enough to refuse it. The new title must not be stored either.
    EXPECT_TRUE(h.model().saveCustomWebSearchEngine(added.id, "坏", "http://s.example/?q={query}"));
    EXPECT_EQ(h.state().webEngine.get().title, "站内搜索") << "an invalid template changes nothing";

    EXPECT_EQ(h.model().deleteCustomWebSearchEngine(WebSearchEngine::builtIns().front()), "内置搜索引擎不能删除。");
    // Deleting the selected engine must not leave the selection pointing at it, so the selection
    // falls back to the default.
    EXPECT_EQ(h.model().deleteCustomWebSearchEngine(h.state().webEngine.get()), std::nullopt);
    EXPECT_EQ(h.state().webEngine.get(), WebSearchEngine::defaultEngine());
    EXPECT_EQ(h.state().notice.get(), "已删除自定义搜索引擎");
}

TEST(UsageReset, ClearsTheStoreAndAlwaysSaysSo) {
    ModelHarness h;
    spawn(h.main, SearchAppModel::clearUsageLearning(h.weakModel()));
    // The reset moves between the main side and the store's executor. Each round lets both
    // advance, and a round with nothing queued is harmless.
    for (int round = 0; round < 4; ++round) {
        h.pump();
        h.storeExecutor.runUntilIdle();
    }
    EXPECT_EQ(h.state().usageRecordCount.get(), 0);
    EXPECT_EQ(h.state().notice.get(), "本地使用学习数据已清除");
}

// A folder where the store's file should be cannot be deleted as a file:
// neither reset may then claim success.
TEST(UsageReset, AFailedDeletionIsReportedForUsageAndPins) {
    ModelHarness h;
    std::filesystem::create_directories(h.folder / "usage-v1.json");
    std::filesystem::create_directories(h.folder / "pinned-results-v1.json");
    spawn(h.main, SearchAppModel::clearUsageLearning(h.weakModel()));
    for (int round = 0; round < 4; ++round) {
        h.pump();
        h.storeExecutor.runUntilIdle();
    }
    EXPECT_EQ(h.state().notice.get(), "无法清除本地使用学习数据：这不是普通文件。");
    // Clearing the pins finishes within the call, so its notice can be checked without pumping.
    h.model().clearPinnedResults();
    EXPECT_TRUE(h.state().notice.get().value_or("").starts_with("无法清除固定结果：")) << h.state().notice.get().value_or("");

    // The folder is empty, so remove() can delete it. With nothing left at that path the reset
    // succeeds, which means a missing file counts as cleared.
    std::filesystem::remove(h.folder / "pinned-results-v1.json");
    h.model().clearPinnedResults();
    EXPECT_EQ(h.state().notice.get(), "固定结果已清除");
}

}  // namespace
}  // namespace tavrin
