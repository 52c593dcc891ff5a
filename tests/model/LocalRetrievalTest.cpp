// The local pipeline over scripted fakes: staged publication, cumulative
// batches of the file-name search, de-duplication across sources, the
// generation checks and the bounded wait for the final batch.

#include "core/async/Spawn.h"
#include "model/ResultIdentity.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;
using Batch = FakeSpotlightNameSearch::Batch;

SearchResultItem indexRow(const std::string& path) { return indexedFileRow(path, 1000); }

std::vector<std::string> ids(const std::vector<SearchResultItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
}

TEST(ResultIdentity, OneThingIsOneRow) {
    SearchResultItem bookmarkA;
    bookmarkA.id = "browser-bookmark:a";
    bookmarkA.kind = SearchResultKind::browserBookmark;
    bookmarkA.url = Url::parse("https://example.com/");
    SearchResultItem bookmarkB = bookmarkA;
    bookmarkB.id = "browser-bookmark:b";
    SearchResultItem website;
    website.id = "website-shortcut:x";
    website.url = Url::parse("https://example.com/");
    SearchResultItem cloudWebsite = website;
    cloudWebsite.id = "web-search:y";
    SearchResultItem info;
    info.id = "info:local";

    struct Case {
        const char* what;
        std::vector<SearchResultItem> rows;
        std::vector<std::string> kept;
    } cases[] = {
        {"index and name search name one file", {indexRow("/home/u/a.txt"), [] {
             SearchResultItem r = indexRow("/home/u/x/../a.txt");
             r.id = "file:/home/u/x/../a.txt";
             return r;
         }()},
         {"custom:/home/u/a.txt"}},
        {"a trailing slash and a dot segment", {indexRow("/home/u/d/"), indexRow("/home/u/./d")}, {"custom:/home/u/d/"}},
        {"bookmarks of one address stay apart", {bookmarkA, bookmarkB}, {"browser-bookmark:a", "browser-bookmark:b"}},
        {"a bookmark and a website of one address", {bookmarkA, website}, {"browser-bookmark:a", "website-shortcut:x"}},
        {"two rows of one web address", {website, cloudWebsite}, {"website-shortcut:x"}},
        {"rows without an address by id", {info, info}, {"info:local"}},
        {"different files", {indexRow("/a"), indexRow("/b")}, {"custom:/a", "custom:/b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(deduplicatedByIdentity(c.rows)), c.kept) << c.what;
}

TEST(LocalRetrieval, PartialBatchesAreReplacedByTheFinalOne) {
    ModelHarness h;
    h.directoryIndex->answer = [](const std::string&, const LocalItemFilter*) {
        return std::vector<SearchResultItem>{indexRow("/home/u/报告.txt")};
    };
    h.spotlight->script = [](std::string_view) {
        return std::vector<Batch>{
            {100ms, {fileItem("/home/u/./报告.txt"), fileItem("/home/u/报告1.txt"), fileItem("/home/u/报告2.txt")}},
            {300ms, {fileItem("/home/u/报告3.txt"), fileItem("/home/u/报告4.txt")}}};
    };
    h.type("报告");
    h.advance(120ms);  // typing delay: the fast sources are published
    EXPECT_EQ(ids(h.state().results.get()), std::vector<std::string>{"custom:/home/u/报告.txt"});
    EXPECT_TRUE(h.state().isSearching.get());

    h.advance(100ms);  // partial batch: three items, one of them the indexed file
    EXPECT_EQ(h.state().results.get().size(), 3u);
    EXPECT_TRUE(h.state().isSearching.get());

    h.advance(200ms);  // final batch: all five, each once, the index's copy kept
    const auto shown = ids(h.state().results.get());
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "custom:/home/u/报告.txt"), 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "file:/home/u/./报告.txt"), 0);
    EXPECT_FALSE(h.state().isSearching.get());
}

// Once the palette has drawn, the own index lists the default locations
// besides the chosen folder, so the first publication has their file rows
// before the indexer answers (marked as a chosen folder's only there); the
// indexer's batches only add below them, even a better match.
TEST(LocalRetrieval, DefaultLocationsAnswerFromTheOwnIndexFirstAndTheIndexerOnlyAdds) {
    ModelHarness h;
    const Url home = Url::fromFilePath("/home/u");
    h.standardDirectories->defaults = {home, Url::fromFilePath("/usr/share/applications")};
    h.scopes->included = {Url::fromFilePath("/w")};
    h.directoryIndex->answer = [index = h.directoryIndex, home](const std::string&, const LocalItemFilter*) {
        const auto& roots = index->configuredRoots.back();
        std::vector<SearchResultItem> rows{indexRow("/w/报告.pdf")};
        if (std::ranges::find(roots, home) != roots.end()) {
            rows.push_back(indexRow("/home/u/报告.txt"));
            rows.push_back(indexRow("/home/u/d/报告.md"));
        }
        for (auto& row : rows) row.reason = "名称包含关键词" + std::string(DirectoryNameIndex::chosenFolderReasonSuffix);
        return rows;
    };
    h.spotlight->script = [](std::string_view) {
        return std::vector<Batch>{{100ms, {fileItem("/home/u/报告"), fileItem("/home/u/./报告.txt")}},
                                  {300ms, {fileItem("/home/u/报告"), fileItem("/home/u/报告.txt"), fileItem("/v/报告2.txt")}}};
    };
    h.model().start();
    h.settle();
    ASSERT_FALSE(h.directoryIndex->configuredRoots.empty());
    EXPECT_EQ(h.directoryIndex->configuredRoots.back(), h.scopes->included) << "no default scan before the first frame";

    h.model().indexDefaultLocations();
    h.settle();
    const std::vector<Url> roots{home, Url::fromFilePath("/usr/share/applications"), Url::fromFilePath("/w")};
    EXPECT_EQ(h.directoryIndex->configuredRoots.back(), roots);
    ASSERT_FALSE(h.watcher->watchedPaths.empty());
    EXPECT_EQ(h.watcher->watchedPaths.back().size(), 3u) << "the watcher keeps them fresh";

    h.type("报告");
    h.advance(120ms);
    const std::vector<std::string> indexed{"custom:/home/u/d/报告.md", "custom:/w/报告.pdf", "custom:/home/u/报告.txt"};
    EXPECT_EQ(ids(h.state().results.get()), indexed) << "the first publication, before the indexer answers";
    for (const auto& row : h.state().results.get()) {
        EXPECT_EQ(row.reason.ends_with(DirectoryNameIndex::chosenFolderReasonSuffix), row.id == "custom:/w/报告.pdf")
            << row.id << ": only a chosen folder's row says so";
    }

    for (auto step : {100ms, 200ms}) {
        h.advance(step);
        auto shown = ids(h.state().results.get());
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3), indexed) << "shown rows keep their places";
        EXPECT_EQ(shown[3], "file:/home/u/报告") << "the exact name comes below";
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "file:/home/u/报告.txt"), 0);
    }
    EXPECT_EQ(h.state().results.get().size(), 5u);
    EXPECT_FALSE(h.state().isSearching.get());
}

TEST(StoreReactions, TheIndexListsEachFolderOnce) {
    const Url home = Url::fromFilePath("/home/u");
    const Url apps = Url::fromFilePath("/usr/share/applications");
    struct Case {
        const char* what;
        bool defaults;
        std::vector<Url> chosen;
        std::vector<Url> roots;
    } cases[] = {
        {"chosen only before the first frame", false, {Url::fromFilePath("/data")}, {Url::fromFilePath("/data")}},
        {"a chosen folder inside home", true, {Url::fromFilePath("/home/u/work")}, {home, apps}},
        {"a chosen folder holding a default", true, {Url::fromFilePath("/usr/share")}, {home, Url::fromFilePath("/usr/share")}},
        {"home chosen again", true, {Url::fromFilePath("/home/u/")}, {home, apps}},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        h.standardDirectories->defaults = {home, apps};
        h.scopes->included = c.chosen;
        h.model().start();
        if (c.defaults) h.model().indexDefaultLocations();
        h.settle();
        ASSERT_FALSE(h.directoryIndex->configuredRoots.empty()) << c.what;
        EXPECT_EQ(h.directoryIndex->configuredRoots.back(), c.roots) << c.what;
    }
}

TEST(LocalRetrieval, BookmarksStayThroughEveryBatch) {
    ModelHarness h;
    SearchResultItem bookmark;
    bookmark.id = "browser-bookmark:1";
    bookmark.title = "报告模板";
    bookmark.kind = SearchResultKind::browserBookmark;
    bookmark.url = Url::parse("https://example.com/t");
    bookmark.score = 800;
    h.bookmarks->rows = {bookmark};
    h.spotlight->script = [](std::string_view) {
        return std::vector<Batch>{{100ms, {fileItem("/d/报告.txt")}}, {200ms, {fileItem("/d/报告2.txt")}}};
    };
    h.type("报告");
    h.advance(120ms);
    for (auto step : {100ms, 100ms}) {
        h.advance(step);
        const auto shown = ids(h.state().results.get());
        EXPECT_NE(std::find(shown.begin(), shown.end(), "browser-bookmark:1"), shown.end());
    }
    EXPECT_EQ(h.state().results.get().size(), 3u);
}

TEST(LocalRetrieval, AnAnswerForAnOlderQueryWritesNothing) {
    ModelHarness h;
    h.directoryIndex->answer = [](const std::string& query, const LocalItemFilter*) {
        return std::vector<SearchResultItem>{indexRow("/d/" + query + ".txt")};
    };
    h.model().setQuery("报告");
    h.main.runUntilIdle();
    h.clock.advance(120ms);  // runs only the main executor: the retrieval waits for the catalog
    ASSERT_GT(h.catalogExecutor.pendingCount(), 0u);
    h.model().setQuery("合同");  // newer query, still in its typing delay
    h.settle();
    EXPECT_TRUE(h.state().localDeterministicResults.get().empty()) << "stale after the fast sources";
    EXPECT_TRUE(h.state().results.get().empty());

    h.advance(120ms);
    EXPECT_EQ(ids(h.state().results.get()), std::vector<std::string>{"custom:/d/合同.txt"});
}

TEST(LocalRetrieval, BatchesOfAnOverriddenRetrievalAreDropped) {
    ModelHarness h;
    h.spotlight->script = [](std::string_view) {
        return std::vector<Batch>{{100ms, {fileItem("/d/报告.txt")}}, {200ms, {fileItem("/d/报告2.txt")}}};
    };
    h.type("报告");
    h.advance(120ms);
    h.advance(100ms);
    ASSERT_EQ(h.state().results.get().size(), 1u);
    h.state().localRetrievalGeneration.set(Uuid::random());  // a newer retrieval of the same query
    h.advance(100ms);
    EXPECT_EQ(h.state().results.get().size(), 1u);
    EXPECT_TRUE(h.state().isSearching.get()) << "only the current retrieval ends the searching state";
}

TEST(LocalRetrieval, APresentationOvertakenByAModeSwitchPublishesNothing) {
    ModelHarness h;
    h.type("报告");
    h.advance(120ms);
    h.state().localDeterministicResults.set({indexRow("/d/报告.txt")});
    const Uuid generation = h.state().searchGeneration.get();
    std::optional<bool> published;
    spawn(h.main, [&]() -> Task<> { published = co_await h.model().presentLocalResults(generation); });
    h.main.runUntilIdle();  // waits for the usage store
    h.state().mode.set(SearchMode::web);
    h.settle();
    ASSERT_TRUE(published.has_value());
    EXPECT_FALSE(*published);
    EXPECT_TRUE(h.state().results.get().empty());
}

struct WaitCase {
    const char* what;
    Clock::Duration finalBatchAfter;
    bool cancel;
    Clock::Duration returnsBy;
};

TEST(LocalRetrieval, TheFinalBatchWaitEndsByBatchTimerOrCancellation) {
    const WaitCase cases[] = {
        {"final batch", 1s, false, 1s},
        {"timer", 10s, false, 2500ms},
        {"cancellation", 10s, true, 0ms},
    };
    for (const auto& c : cases) {
        ModelHarness h;
        h.spotlight->script = [&](std::string_view) { return std::vector<Batch>{{c.finalBatchAfter, {fileItem("/d/报告.txt")}}}; };
        h.state().query.set("报告");
        const Uuid generation = h.state().searchGeneration.get();
        bool returned = false;
        auto task = spawn(h.main, [&]() -> Task<> {
            co_await h.model().performLocalSearch("报告", LocalNameSearchIntent::plain("报告"), generation, false, true);
            returned = true;
        });
        h.settle();
        EXPECT_FALSE(returned) << c.what;
        if (c.cancel) task.cancel();
        if (c.returnsBy > 0ms) {
            h.advance(c.returnsBy - 1ms);
            EXPECT_FALSE(returned) << c.what;
        }
        h.advance(1ms);
        EXPECT_TRUE(returned) << c.what;
        EXPECT_FALSE(h.state().spotlightFinalContinuation.get().has_value()) << c.what;
        h.advance(20s);  // a late final batch resumes nothing twice
    }
}

TEST(StoreReactions, OnlyATruncatedScanOfChosenFoldersIsToldAbout) {
    for (const bool chosen : {false, true}) {
        ModelHarness h;
        h.standardDirectories->defaults = {Url::fromFilePath("/home/u")};
        if (chosen) h.scopes->included = {Url::fromFilePath("/data")};
        h.directoryIndex->truncated = true;
        h.model().start();
        h.model().indexDefaultLocations();
        h.settle();
        EXPECT_EQ(h.state().notice.get().has_value(), chosen) << "chosen: " << chosen;
    }
}

TEST(StoreReactions, OwnDataFoldersNeverTriggerARescan) {
    ModelHarness h;
    h.scopes->included = {Url::fromFilePath(h.folder.path().string())};
    h.model().start();
    h.settle();
    ASSERT_EQ(h.watcher->watchedPaths.size(), 1u);
    const std::string data = (h.folder.path() / "data").string();
    struct Case {
        const char* what;
        std::vector<std::string> changed;
        int rescans;
    } cases[] = {
        {"usage file", {data + "/com.kordel.tavrin/usage-v1.json"}, 0},
        {"vault", {data + "/Tavrin/browser-bookmarks-v1/x", data + "/Tavrin/../Tavrin/y"}, 0},
        {"user defaults", {(h.folder.path() / "config/com.kordel.tavrin/defaults.json").string()}, 0},
        {"a user's file among ours", {data + "/Tavrin/z", (h.folder.path() / "notes.txt").string()}, 1},
        {"a sibling named like ours", {data + "/Tavrin2/z"}, 1},
    };
    for (const auto& c : cases) {
        const int before = h.directoryIndex->invalidateCount;
        h.watcher->onChange(c.changed);
        h.settle();
        EXPECT_EQ(h.directoryIndex->invalidateCount - before, c.rescans) << c.what;
    }
    EXPECT_EQ(h.watcher->watchedPaths.size(), 1u) << "a forced rescan keeps the watcher";
}

TEST(StoreReactions, ReportedChangesPatchTheIndexAndRescanOnlyWhenItCannot) {
    ModelHarness h;
    h.scopes->included = {Url::fromFilePath(h.folder.path().string())};
    h.model().start();
    h.settle();
    const std::string notes = (h.folder.path() / "notes.txt").string();
    struct Case {
        const char* what;
        std::vector<std::string> changed;
        bool indexApplies;
        std::size_t applied;  // calls of applyChanges
        int rescans;
    } cases[] = {
        {"patched", {notes}, true, 1, 0},
        {"the index cannot patch it", {notes}, false, 1, 1},
        {"unknown change", {}, true, 0, 1},
    };
    for (const auto& c : cases) {
        h.directoryIndex->appliesChanges = c.indexApplies;
        h.directoryIndex->appliedChanges.clear();
        const int before = h.directoryIndex->invalidateCount;
        h.watcher->onChange(c.changed);
        h.settle();
        EXPECT_EQ(h.directoryIndex->appliedChanges.size(), c.applied) << c.what;
        if (c.applied == 1) {
            EXPECT_EQ(h.directoryIndex->appliedChanges[0], c.changed) << c.what;
        }
        EXPECT_EQ(h.directoryIndex->invalidateCount - before, c.rescans) << c.what;
    }

    // A patched index answers the query on screen again.
    h.directoryIndex->appliesChanges = true;
    h.type("notes");
    h.advance(std::chrono::seconds(1));
    const std::size_t searches = h.directoryIndex->calls.size();
    h.watcher->onChange({notes});
    h.advance(std::chrono::seconds(1));
    EXPECT_GT(h.directoryIndex->calls.size(), searches);
}

}  // namespace
}  // namespace tavrin::testing

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;

TEST(LocalRetrieval, SaysWhyANamedStandardFolderIsMissing) {
    constexpr std::string_view unavailable =
        "这个标准目录当前不可用，可能不在搜索范围内、已被排除、尚未创建或没有访问权限。";
    struct Case {
        const char* what;
        std::function<void(ModelHarness&, const Url&)> arrange;
    } cases[] = {
        {"excluded", [](ModelHarness& h, const Url& desktop) { h.scopes->excluded = {desktop.path()}; }},
        {"outside the search locations", [](ModelHarness& h, const Url&) { h.standardDirectories->defaults = {}; }},
        {"not accessible", [](ModelHarness& h, const Url&) { h.standardDirectories->accessible = {}; }},
        {"unknown to this desktop", [](ModelHarness& h, const Url&) { h.standardDirectories->locations = {}; }},
    };
    for (const auto& c : cases) {
        for (const char* query : {"打开桌面", "Desktop"}) {
            ModelHarness h;
            const Url desktop = Url::fromFilePath((h.folder / "Desktop").native());
            h.standardDirectories->locations = {{StandardDirectory::desktop, desktop}};
            h.standardDirectories->accessible = {desktop};
            h.standardDirectories->defaults = {Url::fromFilePath(h.folder.path().native())};
            c.arrange(h, desktop);
            h.type(query);
            h.advance(120ms);
            EXPECT_EQ(h.state().localSearchFeedback.get(), std::string(unavailable)) << c.what << ", " << query;
            EXPECT_TRUE(h.state().results.get().empty()) << c.what << ", " << query;
            EXPECT_FALSE(h.state().canSearchOriginalLocalText.get()) << c.what << ", " << query;

            // Searching the text as typed (where offered) asks for no folder,
            // so nothing is missing.
            h.state().canSearchOriginalLocalText.set(true);
            h.model().searchOriginalLocalText();
            h.pump();
            EXPECT_EQ(h.state().localSearchFeedback.get(), std::nullopt) << c.what << ", " << query;
        }
    }
}

// The applications folders are search locations, so the file searches find
// the desktop entries there. Each shows as the application it lists (the
// catalog's row: its name, its icon from the entry, Return launches it),
// once even where the catalog's own search found it too; an entry the
// catalog does not list (hidden) shows nothing, and a launcher outside those
// folders stays a file. Both file searches (the own index and the indexer)
// are read so.
TEST(LocalRetrieval, DesktopEntriesInTheApplicationsFoldersShowAsTheirApplications) {
    const std::string folder = "/usr/share/applications/";
    struct Case {
        const char* query;
        std::string path;                    // the file both searches find
        std::vector<std::string> titles;     // the rows shown, in order
        std::vector<SearchResultKind> kinds;
    };
    const Case cases[] = {
        {"firefox", folder + "firefox.desktop", {"Firefox 网络浏览器"}, {SearchResultKind::application}},
        {"breezedeco", folder + "kde/kcm_breezedecoration.desktop", {"窗口装饰"}, {SearchResultKind::application}},
        {"hiddentool", folder + "hiddentool.desktop", {}, {}},
        {"launcher", "/home/u/Desktop/launcher.desktop", {"launcher.desktop"}, {SearchResultKind::file}},
    };
    for (const bool fromIndexer : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.query) + (fromIndexer ? ", from the indexer" : ", from the own index"));
            ModelHarness h;
            h.applicationLocator->folders = {"/usr/local/share/applications", "/usr/share/applications/"};
            h.applicationLocator->add("firefox.desktop", "Firefox 网络浏览器");
            h.applicationLocator->add("kde/kcm_breezedecoration.desktop", "窗口装饰");
            const std::string path = c.path;
            if (fromIndexer) {
                h.spotlight->script = [path](std::string_view) { return std::vector<Batch>{{10ms, {fileItem(path)}}}; };
            } else {
                h.directoryIndex->answer = [path](const std::string&, const LocalItemFilter*) {
                    return std::vector<SearchResultItem>{indexRow(path)};
                };
            }
            h.type(c.query);
            h.advance(120ms);  // the typing delay
            h.advance(100ms);  // the indexer's batch
            const auto& rows = h.state().results.get();
            std::vector<std::string> titles;
            std::vector<SearchResultKind> kinds;
            for (const auto& row : rows) {
                titles.push_back(row.title);
                kinds.push_back(row.kind);
            }
            EXPECT_EQ(titles, c.titles);
            EXPECT_EQ(kinds, c.kinds);
            if (rows.empty()) continue;
            EXPECT_EQ(rows[0].url, Url::fromFilePath(path));
            if (rows[0].kind != SearchResultKind::application) continue;
            EXPECT_TRUE(rows[0].id.starts_with("app:")) << rows[0].id;
            h.model().submit();
            h.pump();
            ASSERT_EQ(h.desktop->requests.size(), 1u);
            EXPECT_EQ(h.desktop->requests[0], (FakeWorkspace::Request{"launch", path, {}}));
        }
    }
}

}  // namespace
}  // namespace tavrin::testing
