// The early steps of the local chain: typed paths and requests to open a
// standard folder answer at once, before any file search starts.

#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so the harness, its fakes and the calls they
// record start out fresh. Exact counts, such as the number of searched plans, rely on that.
class LocalSearchChain : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is made on disk because the typed-path cases expect a folder row for it.
        std::filesystem::create_directories(h.folder / "Desktop");
        desktop = Url::fromFilePath((h.folder / "Desktop").native());
        h.standardDirectories->locations = {{StandardDirectory::desktop, desktop}};
        h.standardDirectories->accessible = {desktop};
        h.standardDirectories->defaults = {Url::fromFilePath(h.folder.path().native())};
    }

    // Tests read the state right after this returns. Typing sets the query, and moving the clock
    // on by 120 ms lets the delayed work come due first.
    void search(std::string text) {
        h.type(std::move(text));
        h.advance(120ms);
    }
    // The fixture doesn't clear the two call logs, so the answer covers the whole test so far. One
    // false after several searches vouches for all of them, and once true it stays true.
    bool askedTheFileSearches() const { return !h.directoryIndex->calls.empty() || !h.spotlight->calls.empty(); }

    ModelHarness h;
    // Holds "/" only until SetUp, which runs before the test body, puts the real folder in.
    Url desktop = Url::fromFilePath("/");
};

TEST_F(LocalSearchChain, TypedPathGivesOneRowOrSaysItIsMissing) {
    const std::string home = h.folder.path().native();
    struct Case {
        std::string query;
        std::string id;
        SearchResultKind kind;
    } cases[] = {
        {"~", "direct-path:" + home, SearchResultKind::folder},
        {"\"" + home + "/Desktop/\"", "direct-path:" + home + "/Desktop", SearchResultKind::folder},
        {"file://" + home + "/Desktop", "direct-path:" + home + "/Desktop", SearchResultKind::folder},
        {"~/不存在的文件夹", "info:local", SearchResultKind::information},
    };
    for (const auto& c : cases) {
        search(c.query);
        const auto& rows = h.state().results.get();
        ASSERT_EQ(rows.size(), 1u) << c.query;
        EXPECT_EQ(rows[0].id, c.id) << c.query;
        EXPECT_EQ(rows[0].kind, c.kind) << c.query;
        EXPECT_FALSE(h.state().isSearching.get()) << c.query;
    }
    // The missing path has to stay last in the table, since its row is still in the results when
    // the loop ends.
    const auto& missing = h.state().results.get()[0];
    EXPECT_EQ(missing.title, "找不到这个路径");
    EXPECT_EQ(missing.subtitle, "请检查路径是否完整，或确认文件仍然存在。");
    EXPECT_EQ(missing.score, 0);
    EXPECT_FALSE(askedTheFileSearches());
}

TEST_F(LocalSearchChain, RequestToOpenAStandardFolderAnswersAtOnce) {
    search("打开桌面");
    const auto& rows = h.state().results.get();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "standard-directory:desktop");
    EXPECT_EQ(rows[0].url, desktop);
    EXPECT_EQ(h.state().localDeterministicResults.get(), rows);
    EXPECT_EQ(h.state().localSearchInterpretation.get(), "已理解为：打开桌面（本机标准目录）");
    EXPECT_TRUE(h.state().canSearchOriginalLocalText.get());
    EXPECT_FALSE(h.state().isSearching.get());
    EXPECT_FALSE(askedTheFileSearches());

    // Searching the text as typed skips the folder and searches the files.
    h.model().searchOriginalLocalText();
    // A pump without a 120 ms advance is enough here: this search doesn't wait as typed text does.
    h.pump();
    EXPECT_TRUE(askedTheFileSearches());
    // This loop would also pass on no rows at all; the check before it is what proves that a
    // search ran.
    for (const auto& row : h.state().results.get()) EXPECT_NE(row.id, "standard-directory:desktop");
    EXPECT_FALSE(h.state().localSearchInterpretation.get());
    EXPECT_FALSE(h.state().localSearchFeedback.get());
    EXPECT_FALSE(h.state().canSearchOriginalLocalText.get());
}

TEST_F(LocalSearchChain, FolderNamedWithoutAVerbHeadsTheLocalSearch) {
    const SearchResultItem file = indexedFileRow("/x/桌面壁纸.png", 900);
    // The fake gives the same row whatever the query or filter, so two rows in total also means
    // the file is listed once, however many calls are made.
    h.directoryIndex->answer = [file](const std::string&, const LocalItemFilter*) {
        return std::vector<SearchResultItem>{file};
    };
    search("桌面");
    EXPECT_TRUE(askedTheFileSearches());
    const auto& found = h.state().localDeterministicResults.get();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "standard-directory:desktop");
    EXPECT_EQ(found[1].id, file.id);
    // The folder leads although the file has a score of 900. Only the front is checked here,
    // because the full list may hold further rows.
    EXPECT_EQ(h.state().results.get().front().id, "standard-directory:desktop");
    EXPECT_EQ(h.state().localSearchInterpretation.get(), "已理解为：查找桌面（本机标准目录）");
    EXPECT_TRUE(h.state().canSearchOriginalLocalText.get());
    EXPECT_FALSE(h.state().localSearchFeedback.get());
}

TEST_F(LocalSearchChain, BookmarkRequestIsAnsweredByTheLibraryAloneEvenWithNothing) {
    SearchResultItem bookmark;
    bookmark.id = "browser-bookmark:1";
    bookmark.title = "ChatGPT";
    bookmark.kind = SearchResultKind::browserBookmark;
    h.bookmarks->planRows = {bookmark};
    search("书签：chatgpt");
    ASSERT_EQ(h.bookmarks->searchedPlans.size(), 1u);
    // The whole list is compared, so a row from any other source would fail the test.
    EXPECT_EQ(h.state().results.get(), std::vector<SearchResultItem>{bookmark});
    EXPECT_FALSE(askedTheFileSearches());

    // A path-like text after the scope prefix is still a bookmark request.
    h.bookmarks->planRows = {};
    search("书签：~/notes");
    // The log keeps both plans. The count going from 1 to 2 shows that "~/notes" went to the
    // library and was not taken as a typed path.
    EXPECT_EQ(h.bookmarks->searchedPlans.size(), 2u);
    EXPECT_TRUE(h.state().results.get().empty());
    EXPECT_EQ(h.state().localSearchFeedback.get(), "没有匹配书签。请在设置的“网页”页导入，或改用明确名称。");
    EXPECT_FALSE(askedTheFileSearches());
}

TEST_F(LocalSearchChain, APlainQuerySaysWhenBookmarksCouldNotBeRead) {
    h.bookmarks->problem = BrowserBookmarkReadProblem{BrowserBookmarkReadProblem::Kind::damaged, "cause"};
    search("GitHub");
    // The text follows from the kind of problem; the "cause" string isn't part of it.
    EXPECT_EQ(h.state().localSearchFeedback.get(),
              "书签无法读取：本机保存的书签索引无法读取或解密。请在设置的“网页”页重试，或撤销该来源后重新导入。");
    // The fake recovering changes no state by itself. The next search has to take the old message
    // down.
    h.bookmarks->problem.reset();
    search("GitLab");
    EXPECT_EQ(h.state().localSearchFeedback.get(), std::nullopt);
}

TEST_F(LocalSearchChain, NaturalFileQueryNarrowsTheFileSearches) {
    search("今天修改的pdf");
    ASSERT_FALSE(h.directoryIndex->calls.empty());
    // The first call is the search itself (later ones look for near misses).
    const auto& call = h.directoryIndex->calls.front();
    // The reference points into the call log, which a later search may grow and move, so it's read
    // only before the next search.
    ASSERT_TRUE(call.filter);
    // Every part of the text became a filter: "今天修改" the date range and "pdf" the extension.
    // Nothing is left to match by name, hence the empty query.
    EXPECT_EQ(call.query, "");
    EXPECT_EQ(call.filter->allowedFileExtensions, (std::set<std::string>{"pdf"}));
    ASSERT_TRUE(call.filter->modifiedDateRange);
    EXPECT_EQ(call.filter->modifiedDateRange->displayName, "今天");
    EXPECT_EQ(h.state().localSearchInterpretation.get(), "已理解：修改时间「今天」 · PDF 文档");
    EXPECT_EQ(h.state().localResultSort.get(), LocalResultSort::modificationDate);
    EXPECT_TRUE(h.state().canSearchOriginalLocalText.get());

    // Recently used items while the setting is off: nothing is searched.
    const std::size_t asked = h.directoryIndex->calls.size();
    search("最近打开的文档");
    // The first search already filled the log, so only an unchanged count can show that this one
    // asked nothing.
    EXPECT_EQ(h.directoryIndex->calls.size(), asked);
    EXPECT_TRUE(h.state().isLocalSearchBlocked.get());
    EXPECT_EQ(h.state().localSearchFeedback.get(), "请先在设置的“搜索”页开启“最近使用的项目”。");
    EXPECT_TRUE(h.state().results.get().empty());
}

}  // namespace
}  // namespace tavrin::testing

namespace tavrin::testing {
namespace {

TEST_F(LocalSearchChain, CommandModeListsActionsSnippetsAndMenuCommandsAlone) {
    const auto snippet = h.snippets->validatedSnippet(Uuid::random(), {}, "邮箱签名", "qm", "此致");
    ASSERT_TRUE(snippet);
    h.snippets->snippets.set({*snippet});
    h.menuCommands->commands = {MenuCommand::make(42, {"文件", "导出"}, true)};

    // The spaces before and after ">" are dropped, so the menu commands are matched against "qm"
    // alone.
    search("  > qm");
    auto rows = h.state().results.get();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "action:snippet:" + snippet->id.toString());
    EXPECT_EQ(rows[0].score, 1000);
    // The menu commands are asked even though access hasn't been turned on yet.
    EXPECT_EQ(h.menuCommands->matchedQueries.back(), "qm");
    EXPECT_EQ(h.state().localSearchInterpretation.get(), "动作搜索：文本片段和带关键词的网页搜索；开启辅助功能后可搜索菜单命令");
    EXPECT_FALSE(h.state().isSearching.get());
    EXPECT_FALSE(askedTheFileSearches());
    EXPECT_TRUE(h.settingsCatalog->searchedQueries.empty());

    h.menuCommands->accessible = true;
    // A bare ">" lists what is on offer with one shared score of 901, below the 1000 that the
    // typed keyword "qm" earned.
    search(">");
    rows = h.state().results.get();
    std::set<std::string> ids;
    for (const auto& row : rows) {
        ids.insert(row.id);
        EXPECT_EQ(row.score, 901) << row.id;
    }
    // A set ignores order, which the equal scores leave open. The menu path {"文件", "导出"} is joined
    // with "/" to form its id.
    EXPECT_EQ(ids, (std::set<std::string>{"action:system:settings", "action:menu-command:文件/导出",
                                          "action:calculation-history", "action:snippet:" + snippet->id.toString()}));
    EXPECT_EQ(h.state().localSearchInterpretation.get(), "动作搜索：菜单命令、文本片段和带关键词的网页搜索");

    // A built-in engine named by its title takes the rest as its search.
    search(">google 天气");
    rows = h.state().results.get();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "action:query-link:google:天气");
}

}  // namespace
}  // namespace tavrin::testing
