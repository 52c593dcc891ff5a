/*
 * Runs the search engine store and the website shortcut store against real temporary folders. A
 * typical test opens a store on a folder, changes it through add, update and delete, then compares
 * the list in memory, the JSON file on disk and often a second store opened on the same folder.
 * Loading happens in the constructor, so a test that needs a particular file plants it before it
 * builds the store. Calls that can fail return a result that must be checked before it is
 * dereferenced.
 */
#include "sources/web/WebSearchEngineStore.h"
#include "sources/web/WebsiteShortcutStore.h"
#include "core/files/Files.h"
#include "support/files/RefusingFolder.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before a store opens it. An existing file is truncated.
void writeText(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives an empty string and no failure, so a comparison with non-empty text also
// proves that the file exists.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mask drops the file type bits and keeps the mode: a regular file with st_mode 0100600 gives
// 0600. A failed stat is recorded as a test failure, but the test goes on.
unsigned permissions(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Keeps the order of the list, so comparing the result checks sorting as well as content. It takes
// the entries of either store.
std::vector<std::string> titles(const auto& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(entry.title);
    return out;
}

// ---- Web search engines

TEST(WebSearchEngineStore, ResolvesBuiltInAndCustomIds) {
    testing::TemporaryFolder folder;
    WebSearchEngineStore store(folder.path());
    EXPECT_TRUE(store.customEngines().empty());
    EXPECT_EQ(store.engine("google"), WebSearchEngine::builtIns()[1]);
    // An unknown id gives an empty result, not a fallback engine.
    EXPECT_FALSE(store.engine("nope"));
    const auto added = store.addCustomEngine("Mine", "https://m.example.com/?q={query}");
    ASSERT_TRUE(added);
    EXPECT_EQ(store.engine(added->id), *added);
}

// Of the four entries two survive. The one marked built in is dropped, and so is custom:C, whose
// address has no {query}. "my-engine" lacks the custom: prefix and gets a new id, its title loses
// the outer spaces, and the unknown member "extra" does no harm.
TEST(WebSearchEngineStore, LoadDropsBuiltInAndInvalidEntriesAndRenamesForeignIds) {
    testing::TemporaryFolder folder;
    writeText(folder / "web-search-engines-v1.json", R"([
        {"id": "baidu", "title": "百度", "urlTemplate": "https://www.baidu.com/s?wd={query}", "isBuiltIn": true},
        {"id": "custom:B", "title": "Zed", "urlTemplate": "https://z.example.com/?q={query}", "isBuiltIn": false},
        {"id": "custom:C", "title": "No placeholder", "urlTemplate": "https://n.example.com/?q=x", "isBuiltIn": false},
        {"id": "my-engine", "title": " Alpha ", "urlTemplate": "https://a.example.com/?q={query}", "isBuiltIn": false, "extra": 1}
    ])");
    WebSearchEngineStore store(folder.path());
    ASSERT_EQ(titles(store.customEngines()), (std::vector<std::string>{"Zed", "Alpha"}));  // file order
    EXPECT_EQ(store.customEngines()[0].id, "custom:B");
    EXPECT_TRUE(store.customEngines()[1].id.starts_with("custom:"));
    // The prefix alone would not tell two renamed entries apart, so something must follow it.
    EXPECT_NE(store.customEngines()[1].id, "custom:");
    // Dropping single entries does not make the file unreadable, so there is nothing to report.
    EXPECT_FALSE(store.statusMessage().get());
}

TEST(WebSearchEngineStore, ChangesAreSortedSavedPrivatelyAndObserved) {
    testing::TemporaryFolder folder;
    // Neither level of this path exists yet, so the first save has to create both folders.
    const fs::path nested = folder / "a" / "Tavrin";
    WebSearchEngineStore store(nested);
    int changes = 0;
    auto subscription = store.customEnginesObservable().onDidChange([&] { ++changes; });
    for (const char* title : {"Zeta", "alpha", "Beta", "Engine 10", "Engine 9"}) {
        ASSERT_TRUE(store.addCustomEngine(title, "https://e.example.com/?q={query}"));
    }
    // The order ignores case, since by bytes "Beta" would come before "alpha". Digit runs compare
    // as numbers: 9 comes before 10, while plain text order would put "10" first.
    EXPECT_EQ(titles(store.customEngines()), (std::vector<std::string>{"alpha", "Beta", "Engine 9", "Engine 10", "Zeta"}));
    // Five adds give five notifications, one for each change.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(permissions(store.fileURL()), 0600u);

    const auto json = nlohmann::json::parse(readText(store.fileURL()));
    ASSERT_EQ(json.size(), 5u);
    EXPECT_EQ(json[0]["title"], "alpha");
    EXPECT_EQ(json[0]["isBuiltIn"], false);
    // Parsing turns an escaped slash and a plain one into the same string, so only the raw text
    // can show which was written.
    EXPECT_NE(readText(store.fileURL()).find("\"https://e.example.com/?q={query}\""), std::string::npos);  // slashes unescaped

    WebSearchEngineStore reloaded(nested);
    // Reading back gives equal entries in the same order, ids included.
    EXPECT_EQ(reloaded.customEngines(), store.customEngines());
}

// A change whose write the disk refuses stands in memory and its write
// stays pending: once the folder takes writes again the file gets it.
TEST(WebSearchEngineStore, ARefusedWriteKeepsTheChangeAndWritesItLater) {
    testing::TemporaryFolder folder;
    const fs::path home = folder / "data";
    WebSearchEngineStore store(home);
    // Saved while the folder still takes writes, so the disk holds an older list to compare with
    // later.
    ASSERT_TRUE(store.addCustomEngine("Kept", "https://k.example.com/?q={query}"));
    testing::RefusingFolder disk(home);
    disk.refuse();
    // The add reports success although its write is refused, because the change already stands in
    // memory.
    ASSERT_TRUE(store.addCustomEngine("New", "https://n.example.com/?q={query}"));
    EXPECT_EQ(titles(store.customEngines()), (std::vector<std::string>{"Kept", "New"}));
    disk.allow();
    // Allowing writes again does not write by itself: a new store on the folder still reads the
    // old file, with "Kept" alone.
    EXPECT_EQ(titles(WebSearchEngineStore(home).customEngines()), (std::vector<std::string>{"Kept"}));
    // The return value is the number of writes still pending after the attempt, so 0 means that
    // the new list has reached the disk.
    EXPECT_EQ(platform::retryPendingWrites(), 0u);
    EXPECT_EQ(titles(WebSearchEngineStore(home).customEngines()), (std::vector<std::string>{"Kept", "New"}));
}

TEST(WebSearchEngineStore, UpdateKeepsIdAndDeleteIgnoresUnknownIds) {
    testing::TemporaryFolder folder;
    WebSearchEngineStore store(folder.path());
    const auto first = store.addCustomEngine("B engine", "https://b.example.com/?q={query}");
    ASSERT_TRUE(store.addCustomEngine("C engine", "https://c.example.com/?q={query}"));
    ASSERT_TRUE(first);

    // The title is trimmed and the list sorted again, so the renamed engine moves behind "C
    // engine" while its id stays the same.
    const auto updated = store.updateCustomEngine(first->id, "  Z engine ", "https://z.example.com/?q={query}");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->id, first->id);
    EXPECT_EQ(titles(store.customEngines()), (std::vector<std::string>{"C engine", "Z engine"}));

    const auto invalid = store.updateCustomEngine(first->id, "Z", "http://z.example.com/?q={query}");
    ASSERT_FALSE(invalid);
    // The error is a variant of template errors and store errors. std::get throws if it holds the
    // other kind, which fails the test as well.
    EXPECT_EQ(std::get<WebSearchTemplateError>(invalid.error()), WebSearchTemplateError::requiresHTTPS);
    EXPECT_EQ(describe(invalid.error()), "自定义搜索只能使用 HTTPS 地址。");

    const std::string before = readText(store.fileURL());
    // With the file gone, any write would show as a new file. Deleting an id that no custom engine
    // has succeeds and must leave the folder without one.
    fs::remove(store.fileURL());
    ASSERT_TRUE(store.deleteCustomEngine("baidu"));
    EXPECT_FALSE(fs::exists(store.fileURL()));  // nothing written
    // Puts the same bytes back, so that the disk matches the list in memory again before the real
    // delete.
    writeText(store.fileURL(), before);

    ASSERT_TRUE(store.deleteCustomEngine(first->id));
    EXPECT_EQ(titles(store.customEngines()), (std::vector<std::string>{"C engine"}));
    // Title and address are valid here, so the error can only come from the deleted id.
    const auto gone = store.updateCustomEngine(first->id, "x", "https://x.example.com/?q={query}");
    ASSERT_FALSE(gone);
    EXPECT_EQ(std::get<WebSearchEngineStoreError>(gone.error()), WebSearchEngineStoreError::notFound);
}

// ---- Unreadable files are kept, for both stores

struct BrokenFileRow {
    const char* label;
    std::string content;
};

// One row for each depth at which reading can fail: the JSON syntax, the top-level type and the
// type of a member. A member of the wrong type condemns the whole file, unlike a well-typed entry
// with an unusable address, which is dropped alone.
const BrokenFileRow brokenFiles[] = {
    {"not JSON", "[{\"id\": "},
    {"an object", "{\"id\": \"custom:1\"}"},
    {"an entry of the wrong shape", "[{\"id\": 1, \"title\": \"x\"}]"},
};

// Store is named by the caller and Add is deduced from the lambda. The lambda must add one valid
// entry and return the result, which is tested as a bool.
template <class Store, class Add>
void expectPreserved(const char* fileName, Add add, const char* copiedMessage) {
    for (const BrokenFileRow& row : brokenFiles) {
        // A new folder for each row, so a copy left by the row before cannot satisfy the checks.
        testing::TemporaryFolder folder;
        const fs::path file = folder / fileName;
        writeText(file, row.content);
        Store store(folder.path());
        EXPECT_EQ(store.statusMessage().get(), std::optional<std::string>(copiedMessage)) << row.label;
        // The suffix goes after the whole name, as in "web-search-engines-v1.json.broken".
        const fs::path copy = file.string() + ".broken";
        EXPECT_EQ(readText(copy), row.content) << row.label;
        EXPECT_EQ(permissions(copy), 0600u) << row.label;
        // The bytes are safe in the copy: the store starts a new file.
        EXPECT_FALSE(store.isPreservingUnreadableFile()) << row.label;
        // Opening the store has already taken the bad file away from its old path, before anything
        // is added.
        EXPECT_FALSE(fs::exists(file)) << row.label;
        EXPECT_TRUE(add(store)) << row.label;
        EXPECT_TRUE(fs::exists(file)) << row.label;
        // Saving the new file must leave the copy as it was.
        EXPECT_EQ(readText(copy), row.content) << row.label;
    }
}

// The expected message says that the original was backed up as .broken. The folder test below
// expects another one, because there the original stays in place.
TEST(WebSearchEngineStore, UnreadableFileIsCopiedAsideAndANewOneStarts) {
    expectPreserved<WebSearchEngineStore>(
        "web-search-engines-v1.json",
        [](WebSearchEngineStore& store) { return store.addCustomEngine("X", "https://x.example.com/?q={query}"); },
        "自定义搜索引擎读取失败，已把原文件备份为 .broken，没有覆盖。");
}

// The shortcut store follows the same steps as the engine store. Only the file name, the message
// and the entry added differ.
TEST(WebsiteShortcutStore, UnreadableFileIsCopiedAsideAndANewOneStarts) {
    expectPreserved<WebsiteShortcutStore>(
        "website-shortcuts-v1.json",
        [](WebsiteShortcutStore& store) { return store.addShortcut("Site", "", "https://site.example.com/"); },
        "快捷网站读取失败，已把原文件备份为 .broken，没有覆盖。");
}

// A folder at the file's path cannot be read as text and is left where it is. The store therefore
// stays in its preserving state and refuses to add, so the list remains empty, whereas after a
// successful copy it accepts changes again.
TEST(WebSearchEngineStore, FileThatIsAFolderIsPreserved) {
    testing::TemporaryFolder folder;
    fs::create_directory(folder / "web-search-engines-v1.json");
    WebSearchEngineStore store(folder.path());
    EXPECT_TRUE(store.isPreservingUnreadableFile());
    EXPECT_EQ(store.statusMessage().get(), "自定义搜索引擎读取失败，已保留原文件，没有覆盖。");
    const auto refused = store.addCustomEngine("X", "https://x.example.com/?q={query}");
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<WebSearchEngineStoreError>(refused.error()), WebSearchEngineStoreError::unreadableFilePreserved);
    EXPECT_TRUE(store.customEngines().empty());
}

// ---- Website shortcuts

TEST(WebsiteShortcutStore, ParsesTheAliasField) {
    // Commas, semicolons, the ideographic comma and line breaks all separate, in ASCII and
    // full-width forms. Pieces are trimmed, and the empty ones from "、、" and from the trailing
    // comma vanish.
    EXPECT_EQ(WebsiteShortcutStore::parseAliases("a, b；c\nd、、e,"), (std::set<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(WebsiteShortcutStore::parseAliases(",，、;；\n").empty());
}

TEST(WebsiteShortcutStore, RefusesNamesThatAnotherShortcutHas) {
    testing::TemporaryFolder folder;
    WebsiteShortcutStore store(folder.path());
    struct Row {
        const char* title;
        const char* aliases;
        const char* clash;
    };
    // All three clash with names of built-in shortcuts, once by title and twice by alias, and
    // "ZHIHU" shows that case does not matter. The error carries the spelling that was typed, not
    // the one already stored.
    for (const Row& row : {Row{"知乎", "", "知乎"}, Row{"Site", "ZHIHU", "ZHIHU"}, Row{"Site", "b站", "b站"}}) {
        const auto added = store.addShortcut(row.title, row.aliases, "https://s.example.com/");
        ASSERT_FALSE(added) << row.title;
        EXPECT_EQ(std::get<WebsiteShortcutError>(added.error()), WebsiteShortcutError::duplicateAlias(row.clash));
    }
    ASSERT_TRUE(store.addShortcut("First", "docs", "https://first.example.com/"));
    // Titles and aliases share one set of names: the new title "Docs" collides with the alias
    // "docs" of "First".
    const auto second = store.addShortcut("Docs", "", "https://second.example.com/");
    ASSERT_FALSE(second);
    EXPECT_EQ(describe(second.error()), "“Docs”已经被另一个快捷网站使用。");
    EXPECT_EQ(store.customShortcuts().size(), 1u);
    // A refused name is an input error and must not be treated as a damaged file.
    EXPECT_FALSE(fs::exists(folder / "website-shortcuts-v1.json.broken"));
}

TEST(WebsiteShortcutStore, AddUpdateDeleteSaveAndNotify) {
    testing::TemporaryFolder folder;
    WebsiteShortcutStore store(folder.path());
    // Counts successful changes only: two adds, one update and one delete make 4. The refused
    // update and the delete of an unknown id leave it alone.
    int changes = 0;
    store.onChange = [&] { ++changes; };
    const auto zeta = store.addShortcut("Zeta", "z1", "https://zeta.example.com/");
    const auto alpha = store.addShortcut("alpha", "a1, a2", "https://alpha.example.com/find?q={query}");
    ASSERT_TRUE(zeta && alpha);
    EXPECT_EQ(titles(store.customShortcuts()), (std::vector<std::string>{"alpha", "Zeta"}));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(permissions(store.fileURL()), 0600u);

    // Same names again: no clash with itself.
    ASSERT_TRUE(store.updateShortcut(zeta->id, "Zeta", "z1", "https://zeta.example.com/new"));
    // Taking the other shortcut's name fails and changes nothing.
    const auto taken = store.updateShortcut(zeta->id, "Zeta", "a2", "https://zeta.example.com/");
    ASSERT_FALSE(taken);
    EXPECT_EQ(std::get<WebsiteShortcutError>(taken.error()), WebsiteShortcutError::duplicateAlias("a2"));
    EXPECT_EQ(changes, 3);

    const auto json = nlohmann::json::parse(readText(store.fileURL()));
    ASSERT_EQ(json.size(), 2u);
    // The file has the sorted order too, so index 0 is "alpha" and index 1 is "Zeta".
    EXPECT_EQ(json[0]["urlTemplate"], "https://alpha.example.com/find?q={query}");
    EXPECT_FALSE(json[1].contains("urlTemplate"));
    // The address is the one from the update that succeeded, which shows that the refused one did
    // not reach the file.
    EXPECT_EQ(json[1]["url"], "https://zeta.example.com/new");

    const std::string before = readText(store.fileURL());
    ASSERT_TRUE(store.deleteShortcut("custom:nobody"));
    EXPECT_EQ(changes, 3);
    ASSERT_TRUE(store.deleteShortcut(zeta->id));
    EXPECT_EQ(changes, 4);
    EXPECT_NE(readText(store.fileURL()), before);
    const auto gone = store.updateShortcut(zeta->id, "Zeta", "", "https://zeta.example.com/");
    ASSERT_FALSE(gone);
    EXPECT_EQ(std::get<WebsiteShortcutStoreError>(gone.error()), WebsiteShortcutStoreError::notFound);

    WebsiteShortcutStore reloaded(folder.path());
    EXPECT_EQ(reloaded.customShortcuts(), store.customShortcuts());
}

// "SHARED" clashes with the earlier "shared", and "github" belongs to a built-in shortcut, so
// custom:2 and custom:4 go. The entry marked built in and the plain http address go too. "s1"
// stays under a new custom: id.
TEST(WebsiteShortcutStore, LoadKeepsTheFirstOfClashingEntriesAndDropsInvalidOnes) {
    testing::TemporaryFolder folder;
    writeText(folder / "website-shortcuts-v1.json", R"([
        {"id": "custom:1", "title": "Beta", "aliases": ["shared"], "url": "https://one.example.com/", "isBuiltIn": false},
        {"id": "custom:2", "title": "Other", "aliases": ["SHARED"], "url": "https://two.example.com/", "isBuiltIn": false},
        {"id": "zhihu", "title": "知乎", "aliases": ["知乎"], "url": "https://www.zhihu.com/", "isBuiltIn": true},
        {"id": "custom:3", "title": "Plain", "aliases": [], "url": "http://plain.example.com/", "isBuiltIn": false},
        {"id": "custom:4", "title": "Hub", "aliases": ["github"], "url": "https://hub.example.com/", "isBuiltIn": false},
        {"id": "s1", "title": "Alpha", "aliases": [], "url": "https://alpha.example.com/s?q=",
         "urlTemplate": "https://alpha.example.com/s?q={query}", "isBuiltIn": false}
    ])");
    WebsiteShortcutStore store(folder.path());
    // Unlike the search engines, shortcuts are sorted on loading: the file has "Beta" before
    // "Alpha".
    ASSERT_EQ(titles(store.customShortcuts()), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_TRUE(store.customShortcuts()[0].id.starts_with("custom:"));
    EXPECT_NE(store.customShortcuts()[0].id, "s1");
    EXPECT_EQ(store.customShortcuts()[1].id, "custom:1");
    EXPECT_FALSE(store.isPreservingUnreadableFile());
}

// A save the disk refuses keeps the change (and tells the listeners of it):
// its write is pending, not undone.
TEST(WebsiteShortcutStore, ARefusedSaveKeepsTheChangeAndItsWritePending) {
    testing::TemporaryFolder folder;
    const fs::path home = folder / "Tavrin";
    testing::RefusingFolder disk(home);
    // Refused before the first save, so no earlier file exists and the whole list depends on the
    // pending write.
    disk.refuse();
    WebsiteShortcutStore store(home);
    int changes = 0;
    store.onChange = [&] { ++changes; };
    ASSERT_TRUE(store.addShortcut("Site", "", "https://site.example.com/"));
    EXPECT_EQ(titles(store.customShortcuts()), (std::vector<std::string>{"Site"}));
    EXPECT_EQ(changes, 1);
    // The folder still refuses, so the retry fails and the write is counted as pending, ready for
    // the next attempt.
    EXPECT_EQ(platform::retryPendingWrites(), 1u);
    disk.allow();
    EXPECT_EQ(platform::retryPendingWrites(), 0u);
    // A second store reads only the disk, so it proves that the retry wrote the entry.
    EXPECT_EQ(titles(WebsiteShortcutStore(home).customShortcuts()), (std::vector<std::string>{"Site"}));
}

}  // namespace
}  // namespace tavrin
