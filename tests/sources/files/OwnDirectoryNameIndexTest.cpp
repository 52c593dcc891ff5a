#include "sources/files/OwnDirectoryNameIndex.h"

#include "core/async/CancellationToken.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/stores/PersistenceKeys.h"
#include "core/text/Matcher.h"
#include "core/text/NaturalOrder.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchTextProfile.h"
#include "sources/files/LocalItemFilter.h"
#include "support/files/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

void touch(const fs::path& path, std::string_view contents = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << contents;
}

// Runs a task to its end, pumping the calling thread as the main executor.
template <class T>
T await(Task<T> task) {
    ManualExecutor main;
    std::optional<T> result;
    auto handle = spawn(main, [&]() -> Task<> { result.emplace(co_await std::move(task)); });
    while (!handle.isDone()) {
        if (main.runUntilIdle() == 0) std::this_thread::yield();
    }
    return std::move(*result);
}

void await(Task<void> task) {
    ManualExecutor main;
    auto handle = spawn(main, std::move(task));
    while (!handle.isDone()) {
        if (main.runUntilIdle() == 0) std::this_thread::yield();
    }
}

std::vector<std::string> titles(const std::vector<IndexedItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
}

std::vector<std::string> titles(const std::vector<SearchResultItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.title);
    return out;
}

OwnDirectoryNameIndex::Options realScan() {
    OwnDirectoryNameIndex::Options options;
    options.scan = fileSystemDirectoryScan();
    options.collationLocale = "en";
    return options;
}

class OwnDirectoryNameIndexTest : public ::testing::Test {
protected:
    std::vector<IndexedItem> scan(OwnDirectoryNameIndex& index, std::vector<fs::path> roots,
                                  std::vector<std::string> excluded = {}) {
        std::vector<Url> urls;
        for (const auto& root : roots) urls.push_back(Url::fromFilePath(root.string()));
        await(index.configureRoots(urls, excluded));
        await(index.prepareIfNeeded());
        return await(index.installedItems());
    }
    std::string path(const fs::path& relative) const { return (tree_.path() / relative).string(); }

    testing::TemporaryFolder tree_;
};

TEST_F(OwnDirectoryNameIndexTest, IndexesNamesInNaturalOrderSkippingLinksSkippedNamesAndBundleContents) {
    testing::TemporaryFolder outside;
    touch(outside / "secret.txt");
    touch(tree_ / "a10.txt");
    touch(tree_ / "a2.txt");
    touch(tree_ / "B1.txt", "12345");
    touch(tree_ / ".hidden");
    touch(tree_ / ".git/config");
    touch(tree_ / "node_modules/pkg/index.js");
    touch(tree_ / "Caches/blob");
    touch(tree_ / "caches/kept");
    touch(tree_ / ".Trash/old");
    touch(tree_ / "Tool.app/inner.bin");
    fs::create_directory_symlink(outside.path(), tree_ / "link");
    fs::create_symlink(outside / "secret.txt", tree_ / "file-link");
    // A name that is not UTF-8.
    touch(tree_ / std::string("raw-\xff\xfe.bin"));

    OwnDirectoryNameIndex index(realScan());
    const auto items = scan(index, {tree_.path()});
    EXPECT_THAT(titles(items), ElementsAre(".hidden", "a2.txt", "a10.txt", "B1.txt", "caches", "kept",
                                           std::string("raw-\xff\xfe.bin"), "Tool.app"));
    EXPECT_FALSE(await(index.scanWasTruncated()));

    const auto& b1 = items[3];
    struct stat info {};
    ASSERT_EQ(::stat(path("B1.txt").c_str(), &info), 0);
    EXPECT_EQ(b1.id, "custom:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino));
    EXPECT_EQ(b1.persistenceKey, hashedPersistenceKey(b1.id));
    EXPECT_EQ(b1.kind, SearchResultKind::file);
    EXPECT_EQ(b1.fileSize, 5);
    EXPECT_TRUE(b1.contentModificationDate.has_value());
    EXPECT_EQ(b1.url, Url::fromFilePath(path("B1.txt")));

    const auto& folder = items[4];
    EXPECT_EQ(folder.kind, SearchResultKind::folder);
    EXPECT_EQ(folder.url, Url::fromFilePath(path("caches") + "/"));
    EXPECT_FALSE(folder.fileSize.has_value());
    EXPECT_EQ(items[7].kind, SearchResultKind::application);
}

TEST_F(OwnDirectoryNameIndexTest, ExclusionsOverlapsMissingRootsAndTheItemLimit) {
    touch(tree_ / "Proj/inside.txt");
    touch(tree_ / "Project/kept.txt");
    touch(tree_ / "cache-dir/c.txt");
    auto options = realScan();
    options.permanentExclusions = {path("cache-dir")};
    OwnDirectoryNameIndex index(std::move(options));

    // An excluded Proj leaves its sibling Project; the permanent exclusion
    // holds in every configuration; a missing root and an inner root add nothing.
    auto items = scan(index, {tree_ / "missing", tree_.path(), tree_ / "Project", tree_.path()}, {path("Proj")});
    EXPECT_THAT(titles(items), ElementsAre("kept.txt", "Project"));

    // Roots nested two deep, and one inside a bundle the outer walk does
    // not enter: every entry is listed once, the bundle's only from its root.
    touch(tree_ / "Project/deep/d.txt");
    touch(tree_ / "Tool.app/Contents/info.txt");
    items = scan(index, {tree_.path(), tree_ / "Project/deep", tree_ / "Project", tree_ / "Tool.app/Contents"},
                 {path("Proj")});
    EXPECT_THAT(titles(items), ElementsAre("d.txt", "deep", "info.txt", "kept.txt", "Project", "Tool.app"));

    OwnDirectoryNameIndex::Options limited = realScan();
    limited.limit = 2;
    OwnDirectoryNameIndex small(std::move(limited));
    items = scan(small, {tree_.path()});
    EXPECT_EQ(items.size(), 2u);
    EXPECT_TRUE(await(small.scanWasTruncated()));
}

// The watcher's reports patch the list in place (tested against the real
// watcher with the inotify tests); here, what the index refuses, so that
// the caller rescans, and the rules of a scan kept by a patch.
TEST_F(OwnDirectoryNameIndexTest, PatchesKeepTheScanRulesAndRefuseWhatOnlyAScanCanAnswer) {
    testing::TemporaryFolder outside;
    touch(tree_ / "inner/a.txt");
    touch(tree_ / "Project/p.txt");
    touch(outside / "x.txt");
    auto options = realScan();
    options.limit = 7;
    OwnDirectoryNameIndex index(std::move(options));
    EXPECT_FALSE(await(index.applyChanges({path("inner/a.txt")}))) << "nothing installed yet";
    scan(index, {tree_.path(), tree_ / "inner"}, {path("Proj")});

    // Changes the scan would not list: a skipped name, an excluded folder, a
    // bundle's contents, what lies behind a symbolic link, a link itself.
    touch(tree_ / "node_modules/m.js");
    touch(tree_ / "Proj/hidden.txt");
    touch(tree_ / "Tool.app/inside.bin");
    fs::create_directory_symlink(outside.path(), tree_ / "link");
    EXPECT_TRUE(await(index.applyChanges({path("node_modules"), path("node_modules/m.js"), path("Proj/hidden.txt"),
                                          path("Tool.app"), path("Tool.app/inside.bin"), path("link"),
                                          path("link/x.txt")})));
    EXPECT_THAT(titles(await(index.installedItems())),
                ElementsAre("a.txt", "inner", "p.txt", "Project", "Tool.app"));
    // A file inside the inner root, which overlaps the outer one, is listed once.
    touch(tree_ / "inner/b.txt");
    EXPECT_TRUE(await(index.applyChanges({path("inner/b.txt")})));
    EXPECT_THAT(titles(await(index.installedItems())),
                ElementsAre("a.txt", "b.txt", "inner", "p.txt", "Project", "Tool.app"));

    struct Case {
        const char* what;
        std::vector<std::string> changed;
    } refused[] = {
        {"an unknown change", {}},
        {"a path outside the folders", {(outside / "x.txt").string()}},
        {"a root itself", {path("inner")}},
        {"a relative path", {"inner/a.txt"}},
    };
    for (const auto& c : refused) EXPECT_FALSE(await(index.applyChanges(c.changed))) << c.what;

    // The item limit: a patch reaching it is applied and reports the
    // truncation; beyond it the new entries are listed and the last ones in
    // list order make room, the order kept.
    touch(tree_ / "c.txt");
    EXPECT_TRUE(await(index.applyChanges({path("c.txt")})));
    EXPECT_TRUE(await(index.scanWasTruncated()));
    touch(tree_ / "d.txt");
    EXPECT_TRUE(await(index.applyChanges({path("d.txt")})));
    EXPECT_THAT(titles(await(index.installedItems())),
                ElementsAre("a.txt", "b.txt", "c.txt", "d.txt", "inner", "p.txt", "Project"));
    // A rescan at the limit reports the truncation too. (The roots overlap:
    // the scan's limit counts listed items, not the entries the walk meets
    // twice; it used to stop early, short of the limit, and report none.)
    await(index.invalidate());
    await(index.prepareIfNeeded());
    EXPECT_TRUE(await(index.scanWasTruncated()));
    EXPECT_EQ(await(index.installedItems()).size(), 7u);
}

TEST_F(OwnDirectoryNameIndexTest, RescansOnlyWhenTheConfigurationChangesOrIsInvalidated) {
    touch(tree_ / "one/first.txt");
    touch(tree_ / "two/second.txt");
    std::atomic<int> scans = 0;
    auto options = realScan();
    options.scan = [inner = fileSystemDirectoryScan(), &scans](const auto& request, const auto& prune,
                                                               const auto& visit, const CancellationToken& token) {
        ++scans;
        inner(request, prune, visit, token);
    };
    OwnDirectoryNameIndex index(std::move(options));
    scan(index, {tree_ / "one", tree_ / "two"});
    EXPECT_EQ(scans, 1);

    // The same roots, spelled differently, keep the list.
    touch(tree_ / "one/later.txt");
    auto items = scan(index, {tree_ / "one/", tree_ / "two/../two"});
    EXPECT_EQ(scans, 1);
    EXPECT_THAT(titles(items), ElementsAre("first.txt", "second.txt"));

    // Another order is another configuration.
    items = scan(index, {tree_ / "two", tree_ / "one"});
    EXPECT_EQ(scans, 2);
    EXPECT_EQ(items.size(), 3u);

    // A replaced folder: what was below it is gone after the forced rescan.
    testing::TemporaryFolder elsewhere;
    touch(elsewhere / "through-link.txt");
    fs::remove_all(tree_ / "two");
    fs::create_directory_symlink(elsewhere.path(), tree_ / "two");
    // Until that rescan is installed, searches keep answering from the
    // last list (a change reported while the user types must not empty the
    // results for the length of a scan).
    await(index.invalidate());
    EXPECT_EQ(titles(await(index.searchNames("second", nullptr, {}, {}, 40))), std::vector<std::string>{"second.txt"});
    await(index.prepareIfNeeded());
    EXPECT_EQ(scans, 3);
    EXPECT_THAT(titles(await(index.installedItems())), ElementsAre("first.txt", "later.txt"));
    EXPECT_THAT(await(index.searchNames("second", nullptr, {}, {}, 40)), IsEmpty());
}

// A scan that waits at a gate until the test opens it.
struct GatedScan {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool open = false;
    bool sawCancellation = false;

    DirectoryScanOperation operation() {
        return [this](const DirectoryScanRequest& request, const auto& prune, const auto& visit,
                      const CancellationToken& token) {
            auto wake = token.onCancel([this] {
                std::lock_guard lock(mutex);
                changed.notify_all();
            });
            {
                std::unique_lock lock(mutex);
                ++started;
                changed.notify_all();
                changed.wait(lock, [&] { return open || token.isCancelled(); });
                sawCancellation = token.isCancelled();
            }
            fileSystemDirectoryScan()(request, prune, visit, token);
        };
    }
    // Pumps `main` until `count` scans have started.
    void waitStarted(ManualExecutor& main, int count) {
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (started >= count) return;
            }
            if (main.runUntilIdle() == 0) std::this_thread::yield();
        }
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST_F(OwnDirectoryNameIndexTest, ConcurrentPreparationsShareOneScanAndAStaleScanIsNeverInstalled) {
    touch(tree_ / "a/one.txt");
    touch(tree_ / "b/two.txt");
    GatedScan gate;
    auto options = realScan();
    options.scan = gate.operation();
    OwnDirectoryNameIndex index(std::move(options));

    ManualExecutor main;
    await(index.configureRoots({Url::fromFilePath(path("a"))}, {}));
    auto first = spawn(main, index.prepareIfNeeded());
    auto second = spawn(main, index.prepareIfNeeded());
    gate.waitStarted(main, 1);
    // A new configuration while both wait: the old scan is cancelled and its
    // result dropped.
    await(index.configureRoots({Url::fromFilePath(path("b"))}, {}));
    while (!first.isDone() || !second.isDone()) {
        if (main.runUntilIdle() == 0) std::this_thread::yield();
    }
    EXPECT_TRUE(gate.sawCancellation);
    EXPECT_THAT(await(index.installedItems()), IsEmpty());

    gate.release();
    auto third = spawn(main, index.prepareIfNeeded());
    auto fourth = spawn(main, index.prepareIfNeeded());
    while (!third.isDone() || !fourth.isDone()) {
        if (main.runUntilIdle() == 0) std::this_thread::yield();
    }
    EXPECT_EQ(gate.started, 2);
    EXPECT_THAT(titles(await(index.installedItems())), ElementsAre("two.txt"));
}

// The file system's attribute reader behind a gate the test opens.
struct GatedAttributes {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int folders = 0;

    FolderAttributeReader reader() {
        return [this](const std::string& folder, const std::vector<std::string_view>& names, const auto& each) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return open; });
                ++folders;
            }
            fileSystemAttributeReader()(folder, names, each);
        };
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// A scan lists names only; they are searchable (with their identity) before
// any size, date or tag is read, and only a search that needs those waits.
TEST_F(OwnDirectoryNameIndexTest, NamesAreSearchableBeforeTheirAttributesAndOnlyConditionsOnThemWait) {
    touch(tree_ / "big.bin", std::string(5000, 'x'));
    touch(tree_ / "small.txt", "1");
    touch(tree_ / "docs/note.md");
    GatedAttributes gate;
    auto options = realScan();
    options.readAttributes = gate.reader();
    OwnDirectoryNameIndex index(std::move(options));
    await(index.configureRoots({Url::fromFilePath(tree_.path().string())}, {}));
    await(index.prepareIfNeeded());

    const auto rows = await(index.searchNames("big", nullptr, {}, {}, 40));
    ASSERT_THAT(titles(rows), ElementsAre("big.bin"));
    struct stat info {};
    ASSERT_EQ(::stat(path("big.bin").c_str(), &info), 0);
    EXPECT_EQ(rows[0].id, "custom:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino))
        << "the identity comes from the listing, as the attributes would give it";
    EXPECT_FALSE(rows[0].contentModificationDate.has_value()) << "not read yet";
    LocalItemFilter folders;
    folders.allowedKinds = {SearchResultKind::folder};
    folders.typeDescription = "文件夹";
    EXPECT_THAT(titles(await(index.searchNames("", &folders, {}, {}, 40))), ElementsAre("docs"))
        << "kinds come from the listing";

    // A size condition waits for the sizes; a change patched in meanwhile
    // gets its own attributes, and the entries it kept are read after it.
    LocalItemFilter large;
    large.allowedKinds = {SearchResultKind::file};
    large.typeDescription = "文件";
    large.minimumFileSizeExclusive = 1000;
    ManualExecutor main;
    std::optional<std::vector<SearchResultItem>> sized;
    auto waiting = spawn(main, [&]() -> Task<> { sized = co_await index.searchNames("", &large, {}, {}, 40); });
    touch(tree_ / "added.log", std::string(3000, 'y'));
    EXPECT_TRUE(await(index.applyChanges({path("added.log")})));
    for (int turn = 0; turn < 100; ++turn) main.runUntilIdle();
    EXPECT_FALSE(waiting.isDone());
    EXPECT_EQ(gate.folders, 0);

    gate.release();
    while (!waiting.isDone()) {
        if (main.runUntilIdle() == 0) std::this_thread::yield();
    }
    ASSERT_TRUE(sized.has_value());
    EXPECT_THAT(titles(*sized), UnorderedElementsAre("added.log", "big.bin"));
    for (const auto& item : await(index.installedItems())) {
        EXPECT_EQ(item.fileSize.has_value(), item.kind == SearchResultKind::file) << item.title;
        EXPECT_TRUE(item.contentModificationDate.has_value() || item.kind != SearchResultKind::file) << item.title;
    }
}

class OwnDirectoryNameIndexSearchTest : public OwnDirectoryNameIndexTest {
protected:
    void SetUp() override {
        touch(tree_ / "report.pdf", "pdf");
        touch(tree_ / "reports/annual report.txt");
        touch(tree_ / "notes.txt");
        touch(tree_ / "季度报告.docx");
        for (int i = 0; i < 30; ++i) touch(tree_ / "many" / ("item" + std::to_string(i) + ".log"));
        scan(index_, {tree_.path()});
    }

    OwnDirectoryNameIndex index_{realScan()};
};

TEST_F(OwnDirectoryNameIndexSearchTest, RanksNameMatchesAsRowsOfTheChosenFolders) {
    auto rows = await(index_.searchNames("report。", nullptr, {}, {}, 40));
    ASSERT_THAT(titles(rows), ElementsAre("report.pdf", "reports", "annual report.txt"));
    EXPECT_EQ(rows[0].score, 1000 + 5);
    EXPECT_EQ(rows[0].reason, "名称完全匹配 · 自选位置");
    EXPECT_EQ(rows[0].subtitle, tree_.path().string());
    EXPECT_EQ(rows[1].kind, SearchResultKind::folder);
    EXPECT_EQ(rows[2].subtitle, path("reports"));
    EXPECT_EQ(rows[0].url, Url::fromFilePath(path("report.pdf")));
    EXPECT_TRUE(rows[0].id.starts_with("custom:"));

    // Pinyin reaches a Chinese name; the limit keeps the best.
    EXPECT_THAT(titles(await(index_.searchNames("jidu", nullptr, {}, {}, 40))), ElementsAre("季度报告.docx"));
    EXPECT_EQ(await(index_.searchNames("item", nullptr, {}, {}, 5)).size(), 5u);

    // Nothing to match, and no limit, give nothing.
    EXPECT_THAT(await(index_.searchNames(" ?", nullptr, {}, {}, 40)), IsEmpty());
    EXPECT_THAT(await(index_.searchNames("report", nullptr, {}, {}, 0)), IsEmpty());
}

TEST_F(OwnDirectoryNameIndexSearchTest, AliasesScoreBelowTheSameHitOnTheNameAndFiltersIgnoreThem) {
    const auto items = await(index_.installedItems());
    auto notes = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.title == "notes.txt"; });
    ASSERT_NE(notes, items.end());
    DirectoryNameIndex::AliasesByID aliases{{notes->persistenceKey, {"journal"}}};

    auto rows = await(index_.searchNames("journal", nullptr, aliases, {}, 40));
    ASSERT_THAT(titles(rows), ElementsAre("notes.txt"));
    EXPECT_EQ(rows[0].score, 1000 - 30 + 5);
    EXPECT_EQ(rows[0].reason, "别名匹配：journal · 自选位置");

    LocalItemFilter anyFile;
    anyFile.allowedKinds = {SearchResultKind::file};
    anyFile.typeDescription = "文件";
    EXPECT_THAT(await(index_.searchNames("journal", &anyFile, aliases, {}, 40)), IsEmpty());
}

TEST_F(OwnDirectoryNameIndexSearchTest, AFilterNarrowsNameMatchesAndAloneListsWhatPassesIt) {
    LocalItemFilter pdfs;
    pdfs.allowedKinds = {SearchResultKind::file};
    pdfs.allowedFileExtensions = std::set<std::string>{"pdf"};
    pdfs.typeDescription = "PDF";
    EXPECT_THAT(titles(await(index_.searchNames("report", &pdfs, {}, {}, 40))), ElementsAre("report.pdf"));

    auto browse = await(index_.searchNames("", &pdfs, {}, {}, 40));
    ASSERT_THAT(titles(browse), ElementsAre("report.pdf"));
    EXPECT_EQ(browse[0].score, 765);
    EXPECT_TRUE(browse[0].reason.ends_with(" · 自选位置"));

    LocalItemFilter folders;
    folders.allowedKinds = {SearchResultKind::folder};
    folders.typeDescription = "文件夹";
    EXPECT_THAT(titles(await(index_.searchNames("", &folders, {}, {}, 40))), UnorderedElementsAre("many", "reports"));
}

TEST(OwnDirectoryNameIndexSplitSearch, ALargeListSearchedOnSeveralThreadsGivesTheSinglePassAnswer) {
    // 6,000 synthetic names (no files on disk), split from 1,000 on: many
    // equal scores, so the merge of the ranges must keep the single pass's
    // tie order.
    const DirectoryScanOperation synthetic = [](const DirectoryScanRequest&, const auto&, const auto& visit,
                                                const CancellationToken&) {
        const char* words[] = {"report", "budget", "报告", "plan", "Report", "notes", "rep", "预算"};
        for (int i = 0; i < 6000; ++i) {
            const std::string name = std::string(words[i % 8]) + "-" + std::to_string(i % 293) + ".txt";
            const std::string path = "/data/" + std::to_string(i / 40) + "/" + name;
            DirectoryScanEntry entry{.path = path, .name = name, .hasAttributes = true, .size = i,
                                     .modifiedNanoseconds = std::int64_t{i % 50} * 1'000'000'000,
                                     .inode = static_cast<std::uint64_t>(i + 1)};
            visit(0, entry);
        }
        // One exact row for "rpt", whose other rows are letters in order: a
        // range that took the exact row's value for the bound before it kept
        // 60 rows would ask the matcher for nothing less and lose them.
        DirectoryScanEntry exact{.path = "/data/x/rpt.txt", .name = "rpt.txt", .hasAttributes = true, .inode = 9999};
        visit(0, exact);
    };
    auto searchAll = [&](std::size_t threads) {
        OwnDirectoryNameIndex index(
            {.scan = synthetic, .limit = 100000, .searchThreads = threads, .parallelSearchMinimum = 1000});
        await(index.configureRoots({Url::fromFilePath("/data")}, {}));
        await(index.prepareIfNeeded());
        std::vector<std::vector<std::string>> answers;
        for (const char* query : {"rep", "report-1", "报告", "baogao", "bg", "rpt", "zzz"}) {
            std::vector<std::string> rows;
            for (const auto& row : await(index.searchNames(query, nullptr, {}, {}, 60))) {
                rows.push_back(row.id + "|" + row.reason + "|" + std::to_string(row.score));
            }
            answers.push_back(std::move(rows));
        }
        return answers;
    };
    const auto single = searchAll(1);
    EXPECT_FALSE(single[0].empty());
    EXPECT_TRUE(single.back().empty());
    EXPECT_EQ(searchAll(5), single);

    // The search visits names from the query's place in title order and
    // passes over names once its bound is high: the kept rows must still be
    // the best 60 of the matcher's verdicts over the whole list (higher
    // value first, then title order).
    OwnDirectoryNameIndex index({.scan = synthetic, .limit = 100000, .searchThreads = 1});
    await(index.configureRoots({Url::fromFilePath("/data")}, {}));
    await(index.prepareIfNeeded());
    const auto items = await(index.installedItems());
    const char* queries[] = {"rep", "report-1", "报告", "baogao", "bg", "rpt", "zzz"};
    for (std::size_t q = 0; q < std::size(queries); ++q) {
        const auto prepared = PreparedSearchQuery::make(queries[q]);
        std::vector<std::pair<int, std::size_t>> hits;  // value, title order
        std::vector<std::string> described(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (const auto hit = matchScore(prepared, items[i].searchProfile)) {
                hits.emplace_back(hit->value, i);
                described[i] = items[i].id + "|" + hit->reason + " · 自选位置|" + std::to_string(hit->value + 5);
            }
        }
        std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::multiset<std::string> expected;
        for (std::size_t k = 0; k < hits.size() && k < 60; ++k) expected.insert(described[hits[k].second]);
        EXPECT_EQ(std::multiset<std::string>(single[q].begin(), single[q].end()), expected) << queries[q];
    }
}

// A plain search starts at the query's place in title order and asks the
// matcher only for what can still enter: rows tied with the worst kept one
// that come earlier in title order, or are of a better kind, must still
// replace it.
TEST(OwnDirectoryNameIndexSplitSearch, RowsTiedWithTheBoundEnterByKindAndTitleOrderWhereverTheSearchStarts) {
    const DirectoryScanOperation synthetic = [](const DirectoryScanRequest&, const auto&, const auto& visit,
                                                const CancellationToken&) {
        std::uint64_t inode = 1;
        for (const char* stem : {"aabb-", "cbb-"}) {
            for (int i = 0; i < 10; ++i) {
                const std::string name = stem + std::to_string(i);
                const std::string path = "/data/" + name;
                DirectoryScanEntry entry{.path = path, .name = name, .hasAttributes = true, .inode = inode++};
                visit(0, entry);
            }
        }
        DirectoryScanEntry folder{.path = "/data/cbb-dir", .name = "cbb-dir", .isDirectory = true, .hasAttributes = true,
                                  .inode = inode++};
        visit(0, folder);
    };
    for (std::size_t threads : {1u, 3u}) {
        OwnDirectoryNameIndex index(
            {.scan = synthetic, .limit = 100000, .searchThreads = threads, .parallelSearchMinimum = 4});
        await(index.configureRoots({Url::fromFilePath("/data")}, {}));
        await(index.prepareIfNeeded());
        // Every row is worth the same ("bb" inside the name): the folder by
        // its kind, then the names first in title order.
        EXPECT_THAT(titles(await(index.searchNames("bb", nullptr, {}, {}, 5))),
                    ElementsAre("cbb-dir", "aabb-0", "aabb-1", "aabb-2", "aabb-3"))
            << threads << " threads";
    }
}

// A scan's workers each sort what they found and the merge splits the
// titles into ranges, one a thread: whatever the number of workers, the list
// is in natural order (equal-collating names by their bytes) and every entry
// keeps its own fields.
TEST(OwnDirectoryNameIndexMerge, ManyWorkersGiveOneNaturalOrderAndEveryEntryKeepsItsFields) {
    const std::vector<std::string> stems = {"report", "Report", "REPORT", "re\xCC\x81sume\xCC\x81", "r\xC3\xA9sum\xC3\xA9",
                                            "报告", "報告", "file", "file ", "file_", "a", "Ä", "z", std::string("\xff")};
    const DirectoryScanOperation synthetic = [&](const DirectoryScanRequest& request, const auto&, const auto& visit,
                                                 const CancellationToken&) {
        for (int i = 0; i < 9000; ++i) {
            // Repeated names in other folders: equal keys and equal bytes.
            const std::string name = stems[static_cast<std::size_t>(i) % stems.size()] + std::to_string(i % 700);
            const std::string path = "/data/" + std::to_string(i) + "/" + name;
            DirectoryScanEntry entry{.path = path, .name = name, .hasAttributes = true, .size = i,
                                     .modifiedNanoseconds = std::int64_t{i} * 1'000'000'000,
                                     .device = static_cast<std::uint64_t>(i % 3 + 1),
                                     .inode = static_cast<std::uint64_t>(i + 1)};
            visit(static_cast<std::size_t>(i) % request.threads, entry);
        }
    };
    auto scanWith = [&](std::size_t threads) {
        OwnDirectoryNameIndex index({.scan = synthetic, .limit = 100000, .scanThreads = threads, .collationLocale = "en"});
        await(index.configureRoots({Url::fromFilePath("/data")}, {}));
        await(index.prepareIfNeeded());
        return await(index.installedItems());
    };
    const auto one = scanWith(1);
    ASSERT_EQ(one.size(), 9000u);
    for (std::size_t i = 1; i < one.size(); ++i) {
        ASSERT_NE(localizedStandardCompare(one[i - 1].title, one[i].title, "en"), std::strong_ordering::greater)
            << one[i - 1].title << " before " << one[i].title;
    }
    for (const std::size_t threads : {3, 7}) {
        const auto many = scanWith(threads);
        ASSERT_EQ(titles(many), titles(one)) << threads << " workers";
        std::set<std::int64_t> seen;
        for (const auto& item : many) {
            const std::int64_t i = item.fileSize.value_or(-1);
            ASSERT_TRUE(seen.insert(i).second) << item.title;
            EXPECT_EQ(item.url, Url::fromFilePath("/data/" + std::to_string(i) + "/" + item.title));
            EXPECT_EQ(item.id, "custom:" + std::to_string(i % 3 + 1) + ":" + std::to_string(i + 1));
            EXPECT_EQ(item.searchProfile, SearchTextProfile::forName(item.title));
        }
    }
}

// A worker keeps its entries, names and sort keys in fixed blocks of
// memory, a name never split across two: a worker holding more than a block
// of each (long names and many of them) must give back every entry whole,
// in order, with its own folder, identity and prepared texts.
TEST(OwnDirectoryNameIndexMerge, AWorkerFillingSeveralMemoryBlocksKeepsEveryEntryWhole) {
    const std::vector<std::string> stems = {"report ", "报告", "Résumé", std::string("raw\xff\xfe"), "ＲＥＰＯＲＴ"};
    constexpr int count = 33000;  // more entries than one block holds
    const DirectoryScanOperation synthetic = [&](const DirectoryScanRequest&, const auto&, const auto& visit,
                                                 const CancellationToken&) {
        for (int i = 0; i < count; ++i) {
            // 10 to 250 bytes, so that names end at every distance from a block's end.
            const std::string name = stems[static_cast<std::size_t>(i) % stems.size()] + std::to_string(i) +
                                     std::string(static_cast<std::size_t>(i * 7 % 233), static_cast<char>('a' + i % 26));
            const std::string path = "/data/" + std::to_string(i % 97) + "/" + name;
            DirectoryScanEntry entry{.path = path, .name = name, .hasAttributes = true, .size = i,
                                     .device = 1, .inode = static_cast<std::uint64_t>(i + 1)};
            visit(0, entry);
        }
    };
    OwnDirectoryNameIndex index({.scan = synthetic, .limit = 100000, .scanThreads = 1, .collationLocale = "en"});
    await(index.configureRoots({Url::fromFilePath("/data")}, {}));
    await(index.prepareIfNeeded());
    const auto items = await(index.installedItems());
    ASSERT_EQ(items.size(), static_cast<std::size_t>(count));
    std::set<std::int64_t> seen;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto& item = items[k];
        if (k > 0) {
            ASSERT_NE(localizedStandardCompare(items[k - 1].title, item.title, "en"), std::strong_ordering::greater)
                << items[k - 1].title << " before " << item.title;
        }
        const std::int64_t i = item.fileSize.value_or(-1);
        ASSERT_TRUE(seen.insert(i).second) << item.title;
        const std::string name = stems[static_cast<std::size_t>(i) % stems.size()] + std::to_string(i) +
                                 std::string(static_cast<std::size_t>(i * 7 % 233), static_cast<char>('a' + i % 26));
        ASSERT_EQ(item.title, name);
        ASSERT_EQ(item.url, Url::fromFilePath("/data/" + std::to_string(i % 97) + "/" + name));
        ASSERT_EQ(item.id, "custom:1:" + std::to_string(i + 1));
        ASSERT_EQ(item.searchProfile, SearchTextProfile::forName(item.title)) << item.title;
    }
}

// The list keeps names and their prepared texts packed together (the folded
// title only once when it is the name itself) and rules names out by a
// sketch before matching: every name must come back with the profile it was
// prepared with, and every search must find exactly what the matcher finds
// name by name, with its score and reason.
TEST(OwnDirectoryNameIndexPacking, KeepsEveryProfileAndFindsWhatTheMatcherFinds) {
    const std::vector<std::string> names = {
        "report.pdf", "Report Q3.PDF", "budget-2024.xlsx", "报告.docx", "项目计划 v2.md", "Café Menu.txt",
        "ﬁle ﬁnal.txt", "ＲＥＰＯＲＴ１２.txt", ".bashrc", "archive.tar.gz", "no extension", std::string("raw-\xff\xfe.bin"),
        "rePort-final", "旅行 travel plan", "12345", "a", std::string(255, 'r'), "Ölfarbe.png", "zz:qx.log",
        "ПРИВЕТ мир.txt"};
    const DirectoryScanOperation synthetic = [&](const DirectoryScanRequest&, const auto&, const auto& visit,
                                                 const CancellationToken&) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string path = "/data/" + names[i];
            DirectoryScanEntry entry{.path = path, .name = names[i], .hasAttributes = true,
                                     .inode = static_cast<std::uint64_t>(i + 1)};
            visit(0, entry);
        }
    };
    OwnDirectoryNameIndex index({.scan = synthetic, .searchThreads = 1});
    await(index.configureRoots({Url::fromFilePath("/data")}, {}));
    await(index.prepareIfNeeded());
    const auto items = await(index.installedItems());
    ASSERT_EQ(items.size(), names.size());
    for (const auto& item : items) EXPECT_EQ(item.searchProfile, SearchTextProfile::forName(item.title)) << item.title;

    for (const char* query : {"rep", "report", "REPORT", "报告", "baogao", "bg", "xmjh", "cafe", "file", "r", "12",
                              "rprt", "tar", "zzqx", "travel plan", "привет", "olfarbe", "rrrrrrrr", "gz"}) {
        std::set<std::string> expected;
        const auto prepared = PreparedSearchQuery::make(query);
        for (const auto& item : items) {
            if (const auto hit = matchScore(prepared, SearchTextProfile::forName(item.title))) {
                expected.insert(item.title + "|" + hit->reason + " · 自选位置|" + std::to_string(hit->value + 5));
            }
        }
        std::set<std::string> found;
        for (const auto& row : await(index.searchNames(query, nullptr, {}, {}, 100))) {
            found.insert(row.title + "|" + row.reason + "|" + std::to_string(row.score));
        }
        EXPECT_EQ(found, expected) << query;
    }
}

// A file whose name has a word of two readings in common use is found by
// either, in full pinyin and in initials, with the same score and reason.
TEST(OwnDirectoryNameIndexPinyin, EitherReadingOfAWordFindsTheFileAlike) {
    const std::vector<std::string> names = {"模板.docx", "给予清单.xlsx", "木板.png", "notes.txt"};
    const DirectoryScanOperation synthetic = [&](const DirectoryScanRequest&, const auto&, const auto& visit,
                                                 const CancellationToken&) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string path = "/data/" + names[i];
            DirectoryScanEntry entry{.path = path, .name = names[i], .hasAttributes = true,
                                     .inode = static_cast<std::uint64_t>(i + 1)};
            visit(0, entry);
        }
    };
    OwnDirectoryNameIndex index({.scan = synthetic, .searchThreads = 1});
    await(index.configureRoots({Url::fromFilePath("/data")}, {}));
    await(index.prepareIfNeeded());
    struct Case {
        std::string title;
        std::vector<const char*> queries;  // each finds it, with the same score and reason
    };
    const Case cases[] = {
        {"模板.docx", {"moban", "muban"}},
        {"模板.docx", {"mob", "mub"}},
        {"模板.docx", {"mb"}},
        {"给予清单.xlsx", {"jiyu", "geiyu"}},
        {"给予清单.xlsx", {"jyqd", "gyqd"}},
        {"木板.png", {"muban"}},
    };
    for (const Case& c : cases) {
        std::optional<std::pair<std::int64_t, std::string>> first;
        for (const char* query : c.queries) {
            std::optional<std::pair<std::int64_t, std::string>> found;
            for (const auto& row : await(index.searchNames(query, nullptr, {}, {}, 100))) {
                if (row.title == c.title) found.emplace(row.score, row.reason);
            }
            ASSERT_TRUE(found) << c.title << " by " << query;
            if (!first) first = found;
            EXPECT_EQ(found, first) << c.title << " by " << query;
        }
    }
}

}  // namespace
}  // namespace tavrin
