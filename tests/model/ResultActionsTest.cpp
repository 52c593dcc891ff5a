// Action rows, snippets, the copies and stopping an answer. Every clipboard
// write is checked: a refused write is never reported as a copy.

#include "support/model/ModelHarness.h"

#include "model/BookmarkLookupMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

using testing::ModelHarness;

// Stands in for the paste into another application. It records the text before answering, so a
// test can see that an insertion was tried even when it is told to fail.
class Insertion : public SnippetInsertionCoordinator {
public:
    Task<std::optional<std::string>> insert(std::string text) override {
        inserted.push_back(text);
        co_return failure;
    }
    // Left empty, the insertion counts as done. A text here is the coordinator's own message,
    // which the tests expect to see as the notice unless the fallback copy is refused as well.
    std::optional<std::string> failure;
    std::vector<std::string> inserted;
};

class MenuCommands : public testing::FakeMenuCommandProvider {
public:
    // Ignores which command is asked for and answers with performs, which is false until a test
    // sets it, so a menu command fails by default.
    bool execute(std::int32_t, const std::vector<std::string>&) override { return performs; }
    bool performs = false;
};

// Lives outside the fixture because the case table below builds its snippet actions before any
// Fixture exists. Each Fixture stores its one snippet under this id, so the table and the store
// agree.
const Uuid knownSnippetID = Uuid::random();

SearchResultItem actionRow(LocalSearchAction action) {
    SearchResultItem row;
    row.id = "action:test";
    row.kind = SearchResultKind::action;
    row.action = std::move(action);
    return row;
}

// Wires a harness to the two fakes and counts the requests to hide and to open the settings. The
// callbacks capture this, so a Fixture must stay where it was built and not be copied or moved.
struct Fixture {
    ModelHarness h;
    // Not owned. The model's services hold the object, and the pointer is good only until that
    // service is replaced; the same goes for menu.
    Insertion* insertion = nullptr;
    MenuCommands* menu = nullptr;
    int hides = 0;
    int settingsRequests = 0;
    const Uuid snippetID = knownSnippetID;

    Fixture() {
        // The body has a line break so that the insertion test can tell whether the text arrives
        // unchanged, not merely its first line.
        h.snippets->snippets.set({LocalSnippet{.id = snippetID, .title = "签名", .aliases = {"签名"}, .body = "此致\n敬礼"}});
        auto ownedInsertion = std::make_unique<Insertion>();
        // Must be read before the move on the next line, which leaves ownedInsertion empty.
        insertion = ownedInsertion.get();
        h.model().services().snippetInsertionCoordinator = std::move(ownedInsertion);
        auto ownedMenu = std::make_unique<MenuCommands>();
        menu = ownedMenu.get();
        h.model().services().menuCommandProvider = std::move(ownedMenu);
        h.state().onRequestHide.set([this] { ++hides; });
        h.state().onRequestSettings.set([this] { ++settingsRequests; });
    }
    std::optional<std::string> notice() { return h.state().notice.get(); }
};

// Runs one action per case through activate and compares the notice, the hide count and the
// settings count. In the table, opening something hides the window without a notice, a copy or a
// failure leaves it open with a notice, and the two settings actions only ask for the settings.
TEST(ResultActions, EachActionCaseHasItsOutcome) {
    const std::string existing = std::filesystem::temp_directory_path().string();
    struct Case {
        const char* name;
        LocalSearchAction action;
        bool clipboardRefuses;
        bool succeeds;  // the web opener and menu command answer
        // An empty value is a check too: it demands that no notice was shown.
        std::optional<std::string> expectedNotice;
        int expectedHides;
        int expectedSettings;
    };
    // Never stored in a fixture, so looking it up must fail as it would for a deleted snippet.
    const Uuid unknownSnippet = Uuid::random();
    const std::vector<Case> cases = {
        {"link opened", OpenURLAction{*Url::parse("https://a.example/")}, false, true, std::nullopt, 1, 0},
        {"link refused", OpenURLAction{*Url::parse("https://a.example/")}, false, false, "无法用默认浏览器打开这个链接。", 0, 0},
        {"existing folder shown", OpenPathAction{Url::fromFilePath(existing)}, false, true, std::nullopt, 1, 0},
        {"deleted folder", OpenPathAction{Url::fromFilePath("/nonexistent-lomantis")}, false, true, "目标目录不存在。", 0, 0},
        {"menu command performed", MenuCommandAction{{42, {"文件", "新建"}}}, false, true, std::nullopt, 1, 0},
        {"menu command gone", MenuCommandAction{{42, {"文件", "新建"}}}, false, false, "这个菜单命令已失效，请重新搜索。", 0, 0},
        {"text copied", CopyTextAction{"abc"}, false, true, "内容已复制", 0, 0},
        {"text copy refused", CopyTextAction{"abc"}, true, true, "无法写入剪贴板，内容未复制。", 0, 0},
        {"snippet copied", SnippetAction{knownSnippetID}, false, true, "片段已复制", 0, 0},
        {"snippet copy refused", SnippetAction{knownSnippetID}, true, true, "无法写入剪贴板，片段未复制。", 0, 0},
        {"snippet deleted", SnippetAction{unknownSnippet}, false, true, "这个文本片段已经不存在。", 0, 0},
        {"settings window", OpenSettingsAction{}, false, true, std::nullopt, 0, 1},
        {"calculation history", ShowCalculationHistoryAction{}, false, true, std::nullopt, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so counts and notices start from nothing and cannot carry
        // over.
        Fixture f;
        // Captures the case by reference. That holds because the fixture owning the callback is
        // destroyed at the end of the same pass.
        f.h.model().services().openWebURL = [&](const Url&) { return c.succeeds; };
        f.menu->performs = c.succeeds;
        f.h.pasteboard->refusesWrites = c.clipboardRefuses;
        // Opened beforehand so that the last check means something: the action list must close
        // whatever the outcome, refusals included.
        f.h.state().isShowingActions.set(true);
        auto row = actionRow(c.action);
        // The row id names the stored snippet even in the deleted case, where the action carries
        // unknownSnippet. The expected notice that the snippet is gone therefore shows that the id
        // in the action decides, not the one in the row.
        if (std::holds_alternative<SnippetAction>(c.action)) row.id = "action:snippet:" + knownSnippetID.toString();
        f.h.model().activate(row);
        EXPECT_EQ(f.notice(), c.expectedNotice);
        EXPECT_EQ(f.hides, c.expectedHides);
        EXPECT_EQ(f.settingsRequests, c.expectedSettings);
        EXPECT_FALSE(f.h.state().isShowingActions.get());
    }
}

// The same row is run twice. Without a reason of its own it gets the general sentence, and once
// actionFailureReason is set that text takes its place. The clipboard staying unset shows that the
// copy was stopped before it began.
TEST(ResultActions, ARowThatCannotRunSaysWhyAndRunsNothing) {
    Fixture f;
    auto row = actionRow(CopyTextAction{"abc"});
    row.isActionExecutable = false;
    f.h.model().performAction(row);
    EXPECT_EQ(f.notice(), "这个动作当前不可执行。");
    EXPECT_FALSE(f.h.pasteboard->text);
    row.actionFailureReason = "需要辅助功能权限";
    f.h.model().performAction(row);
    EXPECT_EQ(f.notice(), "需要辅助功能权限");
}

TEST(ResultActions, CalculationHistoryPageIsChosenOnlyWhenItDiffers) {
    Fixture f;
    // Set before the listener is attached, so changes counts only what performAction causes. With
    // the privacy page already chosen that must be 0, while the settings are still requested once.
    f.h.state().settingsSection.set(SettingsSection::privacy);
    int changes = 0;
    auto subscription = f.h.state().settingsSection.onDidChange([&] { ++changes; });
    f.h.model().performAction(actionRow(ShowCalculationHistoryAction{}));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(f.settingsRequests, 1);
    EXPECT_TRUE(f.h.state().isCalculationHistoryRequested.get()) << "the sheet, not only its page";
}

// Covers the three ways an insertion can end: pasted, not pasted but copied instead, and neither.
// In the last, the coordinator's message cannot be shown as it stands because it says the snippet
// was copied, so a different notice is expected.
TEST(SnippetInsertion, PastesAfterHidingAndFallsBackToTheClipboard) {
    struct Case {
        std::optional<std::string> coordinatorFailure;
        bool clipboardRefuses;
        std::string expectedNotice;
    };
    for (const auto& c : {Case{std::nullopt, false, "片段已插入"},
                          Case{"目标应用当前没有可编辑输入框，片段已复制。", false, "目标应用当前没有可编辑输入框，片段已复制。"},
                          Case{"目标应用当前没有可编辑输入框，片段已复制。", true, "无法写入剪贴板，片段未插入。"}}) {
        Fixture f;
        f.insertion->failure = c.coordinatorFailure;
        f.h.pasteboard->refusesWrites = c.clipboardRefuses;
        // Returns with the window hidden but nothing inserted yet. The insertion runs only in
        // pump, and checking on both sides of it pins the order; pasting first would happen with
        // this window still in front.
        f.h.model().insertSnippet(actionRow(SnippetAction{f.snippetID}));
        EXPECT_EQ(f.hides, 1) << "hidden before the paste";
        EXPECT_TRUE(f.insertion->inserted.empty());
        f.h.pump();
        // Exactly one attempt is expected in each case, including the one whose clipboard refuses
        // writes.
        EXPECT_EQ(f.insertion->inserted, std::vector<std::string>{"此致\n敬礼"});
        EXPECT_EQ(f.notice(), c.expectedNotice);
        if (c.coordinatorFailure && !c.clipboardRefuses) {
            // The fallback copy is marked as the insertion marks it.
            EXPECT_EQ(f.h.pasteboard->text, "此致\n敬礼");
            EXPECT_TRUE(f.h.pasteboard->concealed);
        }
    }
}

// Unlike activating a deleted snippet, which shows a notice, inserting one does nothing visible.
// The pump gives queued work the chance to run, so a late hide or notice would be caught.
TEST(SnippetInsertion, ADeletedSnippetIsIgnoredSilently) {
    Fixture f;
    f.h.model().insertSnippet(actionRow(SnippetAction{Uuid::random()}));
    f.h.pump();
    EXPECT_EQ(f.hides, 0);
    EXPECT_FALSE(f.notice());
}

TEST(Copies, CalculationAndAIAnswerReportARefusedClipboard) {
    for (bool refuses : {false, true}) {
        Fixture f;
        f.h.pasteboard->refusesWrites = refuses;
        f.h.state().query.set("1+1");
        f.h.state().calculation.set(CalculationPresentation{.expression = "1+1", .result = "2"});
        f.h.model().copyCalculationResult();
        EXPECT_EQ(f.notice(), refuses ? "无法写入剪贴板，计算结果未复制。" : "计算结果已复制");
        // Only a copy that reached the clipboard is kept in the history.
        const auto& recorded =
            static_cast<testing::FakeCalculationHistory&>(*f.h.model().services().calculationHistoryStore).recorded;
        // The history keeps the expression, 1+1, whereas the clipboard receives the result, 2.
        EXPECT_EQ(recorded, refuses ? std::vector<std::string>{} : std::vector<std::string>{"1+1"});
        if (!refuses) {
            EXPECT_EQ(f.h.pasteboard->text, "2");
        }

        // The newest message is an empty assistant message and the one before it is from the user.
        // The copy has to pass over both and reach 答案.
        f.h.state().aiMessages.set({{Uuid::random(), AIMessageRole::assistant, "答案"},
                                    {Uuid::random(), AIMessageRole::user, "问题"},
                                    {Uuid::random(), AIMessageRole::assistant, ""}});
        f.h.model().copyLastAIAnswer();
        EXPECT_EQ(f.notice(), refuses ? "无法写入剪贴板，AI 回答未复制。" : "AI 回答已复制");
        if (!refuses) {
            EXPECT_EQ(f.h.pasteboard->text, "答案");
        }
    }
}

TEST(Copies, OnlyUserMessagesLeaveNothingToCopy) {
    Fixture f;
    f.h.state().aiMessages.set({{Uuid::random(), AIMessageRole::user, "问题"}});
    f.h.model().copyLastAIAnswer();
    EXPECT_FALSE(f.notice());
    // Not even cleared: with no answer to copy, whatever the user had on the clipboard must stay
    // there.
    EXPECT_EQ(f.h.pasteboard->clearCount, 0);
}

TEST(Copies, AFileRowGoesOnTheClipboardAsItself) {
    Fixture f;
    // Spaces, quotes and non-ASCII characters in the name make sure the path survives being turned
    // into a URL and back.
    const auto file = f.h.folder / "合同 \"终稿\".txt";
    // The stream is a temporary, closed at the end of this statement, so the file exists in full
    // before the copy looks for it.
    std::ofstream(file) << "x";
    struct Case {
        std::filesystem::path path;
        SearchResultKind kind;
        bool refuses;
        std::string expectedNotice;
    };
    // One fixture serves the four cases, and since their notices all differ, one left over from
    // the previous pass cannot satisfy the next. The path moved.txt is never created, which stands
    // for a file that has gone since the search.
    for (const auto& c : {Case{file, SearchResultKind::file, false, "文件已复制，可以在文件管理器中粘贴"},
                          Case{f.h.folder.path(), SearchResultKind::folder, false, "文件夹已复制，可以在文件管理器中粘贴"},
                          Case{f.h.folder / "moved.txt", SearchResultKind::file, false, "目标已经不在原处，没有复制。"},
                          Case{file, SearchResultKind::file, true, "无法写入剪贴板，文件未复制。"}}) {
        f.h.pasteboard->refusesWrites = c.refuses;
        SearchResultItem row;
        row.id = "file:" + c.path.string();
        row.kind = c.kind;
        row.url = Url::fromFilePath(c.path.string());
        f.h.model().copyFileToPasteboard(row);
        EXPECT_EQ(f.notice(), c.expectedNotice);
    }
}

TEST(StopAIResponse, RemovesAnEmptyPlaceholderAndEndsOnlyAnArrivingAnswer) {
    struct Case {
        AIStreamState before;
        std::string lastContent;
        AIStreamState after;
        std::size_t messagesAfter;
    };
    // The user's question always stays, so a count of 1 means the empty answer was removed and 2
    // means the partial text was kept. A failure that has already happened keeps its state and its
    // text, although its empty placeholder is still removed.
    for (const auto& c : {Case{{AIStreamState::Connecting{}}, "", {AIStreamState::Completed{}}, 1},
                          Case{{AIStreamState::Streaming{}}, "部分", {AIStreamState::Completed{}}, 2},
                          Case{{AIStreamState::Failed{"超时"}}, "", {AIStreamState::Failed{"超时"}}, 1}}) {
        Fixture f;
        f.h.state().aiMessages.set({{Uuid::random(), AIMessageRole::user, "问题"},
                                    {Uuid::random(), AIMessageRole::assistant, c.lastContent}});
        f.h.state().aiStreamState.set(c.before);
        f.h.model().stopAIResponse();
        EXPECT_EQ(f.h.state().aiStreamState.get(), c.after);
        EXPECT_EQ(f.h.state().aiMessages.get().size(), c.messagesAfter);
    }
}

TEST(BookmarkLookupMessages, EachFailureHasItsSentenceAndState) {
    using R = CloudBookmarkIntentRequestFailure;
    using P = CloudBookmarkLookupProtocolFailure;
    struct Case {
        BookmarkLookupFailure failure;
        std::string message;
        // Chooses the expected state: NotApplied for the protocol failures in the table, Failed
        // for the request failures and for the free-text one, whose own words are passed through.
        bool notApplied;
    };
    const std::vector<Case> cases = {
        {R::http, "书签意图请求失败；请检查当前模型服务和网络后重试。", false},
        {R::transport, "书签意图请求失败；请检查当前模型服务和网络后重试。", false},
        {R::timedOut, "书签意图请求超时；原本机结果未改变。", false},
        {R::redirect, "模型服务返回了重定向，已拒绝继续发送书签意图请求。", false},
        {R::truncated, "模型服务返回的数据未通过书签协议边界；原本机结果未改变。", false},
        {R::responseTooLarge, "模型服务返回的数据未通过书签协议边界；原本机结果未改变。", false},
        {P::invalidSource, "书签描述为空、过长或包含无效控制字符，未发送给模型服务。", true},
        {P::protectedRequest, "这段文字涉及受保护动作，未发送给模型服务；原本机结果未改变。", true},
        {P::ungroundedLookup, "模型结果未通过书签协议与原文校验；原本机结果未改变。", true},
        {OtherBookmarkLookupFailure{"磁盘已满"}, "磁盘已满", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bookmarkLookupFailureMessage(c.failure), c.message);
        // A new harness for each failure, so the state compared below can only come from this
        // call. The sentence is checked twice, first from the function alone and then inside the
        // state the model presents.
        ModelHarness h;
        h.model().presentBookmarkLookupFailure("知乎收藏", c.failure);
        const CloudSemanticEnhancementState expected =
            c.notApplied ? CloudSemanticEnhancementState{CloudSemanticEnhancementState::NotApplied{"知乎收藏", c.message}}
                         : CloudSemanticEnhancementState{CloudSemanticEnhancementState::Failed{"知乎收藏", c.message}};
        EXPECT_EQ(h.state().cloudSemanticEnhancementState.get(), expected);
    }
}

}  // namespace
}  // namespace tavrin
