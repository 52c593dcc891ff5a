/*
 * Drives a search scope store against real temporary folders and in-memory preferences, checking
 * its lists, its saved JSON, its status messages and its change announcements. The fixture owns
 * the folders and preferences, and makeStore builds a store over them, so a second call within one
 * test behaves like a restart that reads what the first store saved. Adding a folder changes a
 * list without an announcement, while removing, discarding an unreadable list or answering the
 * folder chooser also announces through the callback that increments the fixture's counter. Tests
 * therefore read preferences, status and counter together after an edit. The last test checks
 * folder permissions on a separate thread with reduced capabilities.
 */
#include "sources/files/SearchScopeStore.h"

#include "core/crypto/Base64.h"
#include "platform/files/FolderBookmark.h"
#include "sources/files/StandardDirectoryProvider.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"
#include "support/workspace/FakeFolderChooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <map>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Store = SearchScopeStore;

// Knows the desktop, downloads and documents folders it is given.
class FixedDirectories : public StandardDirectoryProvider {
public:
    explicit FixedDirectories(std::map<StandardDirectory, Url> locations) : locations_(std::move(locations)) {}
    // A folder left out of the map gives nullopt, which is how a test describes a system without
    // that standard folder.
    std::optional<Url> location(StandardDirectory directory) const override {
        auto found = locations_.find(directory);
        if (found == locations_.end()) return std::nullopt;
        return found->second;
    }
    bool isAccessibleDirectory(const Url&) const override { return true; }
    std::vector<Url> defaultSearchLocations() const override { return {}; }

private:
    std::map<StandardDirectory, Url> locations_;
};

std::string pathOf(const fs::path& path) { return path.native(); }

// Keeps the order of the roots, so comparing the result also checks their order. The same holds
// for paths below.
std::vector<std::string> ids(const std::vector<LocalSearchScopeRoot>& roots) {
    std::vector<std::string> result;
    for (const auto& root : roots) result.push_back(root.id);
    return result;
}

std::vector<std::string> paths(const std::vector<Url>& urls) {
    std::vector<std::string> result;
    for (const auto& url : urls) result.push_back(url.path());
    return result;
}

// The JSON a list key holds, decoded from its Base64 data value.
nlohmann::ordered_json storedList(const testing::FakePreferences& defaults, std::string_view key) {
    // at throws when the key was never written, so a list that was not saved fails the test here.
    // Parsing into ordered_json keeps the keys in their stored order, which the format test relies
    // on.
    const auto bytes = base64Decode(defaults.values.at(std::string(key)).get<std::string>());
    return nlohmann::ordered_json::parse(bytes->begin(), bytes->end());
}

// Takes the bookmarked path and the fallback path separately, so a test can build a folder whose
// saved path differs from where its bookmark leads. The first path must name an existing folder,
// because value() needs a bookmark that was made.
ScopedFolder folderAt(const std::string& path, const std::string& fallbackPath) {
    return {Uuid::random(), platform::makeFolderBookmark(path).value(), fallbackPath};
}

class SearchScopeStoreTest : public ::testing::Test {
protected:
    // Runs after the members are initialised, so the standard directories already hold their URLs
    // before the folders behind them are created. Setting the language here keeps the tests
    // independent of the machine's own language.
    SearchScopeStoreTest() {
        fs::create_directories(root / "Desktop");
        fs::create_directories(root / "Downloads");
        for (const char* name : {"a", "b", "c", "d", "e"}) fs::create_directories(root / name);
        localization.setLanguage(AppLanguage::zhHans);
    }

    std::unique_ptr<Store> makeStore() {
        // The store takes ownership of the chooser, so the raw pointer has to be taken before the
        // move. It is valid only while that store lives, and a second makeStore call redirects it
        // to the new store's chooser.
        auto chooserOwned = std::make_unique<testing::FakeFolderChooser>();
        chooser = chooserOwned.get();
        auto store = std::make_unique<Store>(
            defaults, Store::Options{.builtinRoots = [this] { return LocalSearchScopeRoot::builtinRoots(directories); },
                                     .localization = &localization,
                                     .folderChooser = std::move(chooserOwned)});
        // Installed after construction, so loading the lists is not counted. The counter belongs
        // to the fixture and carries on across stores unless a test resets it.
        store->setOnChange([this] { ++changes; });
        return store;
    }

    std::string path(const char* name) const { return pathOf(root / name); }
    Url url(const char* name) const { return Url::fromFilePath(path(name)); }

    // Has to stay declared before directories, whose initialiser builds its paths from root. In
    // the same way defaults comes before localization, which is constructed from it.
    testing::TemporaryFolder root;
    // Downloads is given with a trailing "/." so that recognising the plain path as the same
    // folder depends on standardising it.
    FixedDirectories directories{{{StandardDirectory::desktop, Url::fromFilePath(pathOf(root / "Desktop"))},
                                  {StandardDirectory::downloads, Url::fromFilePath(pathOf(root / "Downloads/."))}}};
    testing::FakePreferences defaults;
    AppLocalization localization{defaults};
    testing::FakeFolderChooser* chooser = nullptr;
    int changes = 0;
};

TEST_F(SearchScopeStoreTest, StartsEmptyWithTheBuiltinRootsAndWritesNothing) {
    // Taken after the fixture is set up, since choosing the language may itself write a
    // preference. Only writes made by the store can then change the count.
    const int writesBefore = defaults.writeCount;
    auto store = makeStore();
    EXPECT_TRUE(store->includedFolders.get().empty());
    EXPECT_TRUE(store->excludedFolders.get().empty());
    EXPECT_FALSE(store->includeRecentlyUsedItems());
    EXPECT_FALSE(store->statusMessage.get());
    EXPECT_TRUE(store->includedURLs().empty());
    EXPECT_TRUE(store->excludedPaths().empty());
    EXPECT_EQ(store->scopeRoots(), LocalSearchScopeRoot::builtinRoots(directories));
    EXPECT_EQ(defaults.writeCount, writesBefore);
}

TEST(LocalSearchScopeRootTest, BuiltinRootsInOrderWithStandardisedURLsAndAliases) {
    // Documents is listed first here but desktop comes first in the result, and downloads, which
    // is absent, yields no root instead of an empty one.
    FixedDirectories directories{{{StandardDirectory::documents, Url::fromFilePath("/home/u/Docs/")},
                                  {StandardDirectory::desktop, Url::fromFilePath("/home/u/x/../Desktop")}}};
    const auto roots = LocalSearchScopeRoot::builtinRoots(directories);
    ASSERT_EQ(ids(roots), (std::vector<std::string>{"builtin:desktop", "builtin:documents"}));
    EXPECT_EQ(roots[0].url, Url::fromFilePath("/home/u/Desktop"));
    EXPECT_EQ(roots[0].displayName, "桌面");
    EXPECT_THAT(roots[0].aliases, ElementsAre("桌面", "Desktop"));
    EXPECT_EQ(roots[1].url, Url::fromFilePath("/home/u/Docs"));
    EXPECT_THAT(roots[1].aliases, ElementsAre("文稿", "文档", "Documents"));
}

TEST_F(SearchScopeStoreTest, SavedListsKeepTheirFormatAndLoadAgain) {
    auto store = makeStore();
    // "/./x/../" standardises away: the dot is dropped and "x" cancels against "..", even though
    // no folder "x" exists. The saved fallback path must therefore equal the plain path of "a".
    store->add(Url::fromFilePath(path("a") + "/./x/../"), false);
    store->add(url("b"), false);
    store->add(url("c"), true);
    store->save();
    store->setIncludeRecentlyUsedItems(true);

    const auto included = storedList(defaults, Store::includedKey);
    ASSERT_EQ(included.size(), 2u);
    const auto& first = included[0];
    // Collects the keys in stored order, so this pins the sequence as well as the names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.items()) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("id", "bookmarkData", "fallbackPath"));
    EXPECT_EQ(first["id"], store->includedFolders.get()[0].id.toString());
    EXPECT_EQ(first["fallbackPath"], path("a"));
    EXPECT_EQ(storedList(defaults, Store::excludedKey)[0]["fallbackPath"], path("c"));
    EXPECT_EQ(defaults.values.at(std::string(Store::includeRecentlyUsedItemsKey)), true);
    // The broken key is written only when an unreadable value is given up, so a normal save must
    // leave it absent.
    EXPECT_FALSE(defaults.values.contains(std::string(Store::includedBrokenKey)));

    // Shares the same preferences, so whatever this store knows has come through the saved form.
    auto reloaded = makeStore();
    EXPECT_EQ(reloaded->includedFolders.get(), store->includedFolders.get());
    EXPECT_EQ(reloaded->excludedFolders.get(), store->excludedFolders.get());
    EXPECT_TRUE(reloaded->includeRecentlyUsedItems());
    EXPECT_EQ(paths(reloaded->includedURLs()), (std::vector<std::string>{path("a"), path("b")}));
    EXPECT_EQ(reloaded->excludedPaths(), (std::vector<std::string>{path("c")}));
}

TEST_F(SearchScopeStoreTest, UnreadableStoredListIsReportedAndNeverOverwrittenUntilTheUserDiscardsIt) {
    const auto valid = encodeScopedFolders({folderAt(path("a"), path("a"))});
    // Each value fails at a different stage: not a string, not Base64, JSON cut short, an object
    // instead of an array, an id that is no UUID, bookmark data that is not Base64, and bookmark
    // data left out. One bad entry makes the whole list unreadable, rather than being skipped.
    const nlohmann::json cases[] = {
        42,
        "not base64!",
        base64Encode(bytesOf("[{\"id\":")),
        base64Encode(bytesOf("{\"id\":\"x\"}")),
        base64Encode(bytesOf("[{\"id\":\"not-a-uuid\",\"bookmarkData\":\"\",\"fallbackPath\":\"/a\"}]")),
        base64Encode(bytesOf("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"bookmarkData\":\"%%\","
                             "\"fallbackPath\":\"/a\"}]")),
        base64Encode(bytesOf("[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"fallbackPath\":\"/a\"}]")),
    };
    for (const auto& bad : cases) {
        // Each bad value is tried in both lists while the other list holds one good folder, giving
        // 7 × 2 = 14 rounds.
        for (const bool excludedList : {false, true}) {
            SCOPED_TRACE(bad.dump() + (excludedList ? " excluded" : " included"));
            const auto badKey = std::string(excludedList ? Store::excludedKey : Store::includedKey);
            const auto goodKey = excludedList ? Store::includedKey : Store::excludedKey;
            const auto brokenKey = std::string(excludedList ? Store::excludedBrokenKey : Store::includedBrokenKey);
            // The rounds share one fixture, so the preferences and the counter start afresh.
            // Otherwise a broken key kept aside by the previous round would still be present.
            defaults.values.clear();
            defaults.values[badKey] = bad;
            defaults.setData(goodKey, bytesOf(valid));
            changes = 0;

            auto store = makeStore();
            // The unreadable list appears empty, so its flag is what tells it apart from a list
            // that really has no folders. The good list still loads its one folder.
            EXPECT_TRUE(store->hasUnreadableList(excludedList));
            EXPECT_TRUE((excludedList ? store->excludedFolders : store->includedFolders).get().empty());
            EXPECT_EQ((excludedList ? store->includedFolders : store->excludedFolders).get().size(), 1u);
            EXPECT_EQ(store->statusMessage.get(), Store::kStoredListUnreadable);

            // Edits save the readable list only, and say that the other was kept.
            store->remove((excludedList ? store->includedFolders : store->excludedFolders).get()[0].id, !excludedList);
            // The stored value must be exactly what it was, even though the edit to the other list
            // triggered a save.
            EXPECT_EQ(defaults.values.at(badKey), bad);
            // Removing the last folder writes an empty array and does not delete the key.
            EXPECT_EQ(storedList(defaults, goodKey), nlohmann::ordered_json::array());
            EXPECT_EQ(store->statusMessage.get(), Store::kSaveRefusedUnreadable);
            // The unreadable list still accepts folders in memory, but save returns false and
            // leaves its stored value alone. The folder added here is what gets written after the
            // discard below.
            store->add(url("b"), excludedList);
            EXPECT_FALSE(store->save());
            EXPECT_EQ(defaults.values.at(badKey), bad);
            EXPECT_FALSE(defaults.values.contains(brokenKey));

            // Once the user gives the stored value up, it is kept aside and the list saved.
            store->discardUnreadableList(excludedList);
            EXPECT_FALSE(store->hasUnreadableList(excludedList));
            EXPECT_EQ(defaults.values.at(brokenKey), bad);
            // The single entry is "b", added while the list was still unreadable, so discarding
            // the old value does not lose edits made since.
            EXPECT_EQ(storedList(defaults, badKey).size(), 1u);
            EXPECT_EQ(store->statusMessage.get(), Store::kScopeUpdated);
            // One announcement came from the remove and one from the discard. The add and the
            // refused save made none.
            EXPECT_EQ(changes, 2);
        }
    }
}

TEST_F(SearchScopeStoreTest, AddRefusesListedFoldersAndFoldersItCannotBookmark) {
    auto store = makeStore();
    // One folder goes in each list, so the refusals below can show that an add looks in both
    // lists, not only the one it targets.
    store->add(url("a"), false);
    store->add(url("b"), true);
    ASSERT_FALSE(store->statusMessage.get());

    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before it is offered as a folder.
    std::ofstream(root / "file.txt") << "x";
    const struct {
        Url folder;
        bool excluded;
        std::string message;
    } refusals[] = {
        {Url::fromFilePath(path("a") + "/"), true, Store::kAlreadyListed},
        {Url::fromFilePath(path("c") + "/../b"), false, Store::kAlreadyListed},
        {url("missing"), false, std::string(Store::kBookmarkFailedPrefix) + "找不到这个文件夹。"},
        {url("file.txt"), false, std::string(Store::kBookmarkFailedPrefix) + "这不是本机文件夹。"},
        {*Url::parse("https://example.com/a"), false, std::string(Store::kBookmarkFailedPrefix) + "这不是本机文件夹。"},
    };
    // The status is cleared before each add, so the message compared must come from that add. The
    // list sizes stay at one, which shows that a refusal leaves both lists untouched.
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.folder.text());
        store->statusMessage.set(std::nullopt);
        store->add(refusal.folder, refusal.excluded);
        EXPECT_EQ(store->statusMessage.get(), refusal.message);
        EXPECT_EQ(store->includedFolders.get().size(), 1u);
        EXPECT_EQ(store->excludedFolders.get().size(), 1u);
    }
    // Covers the two successful adds as well as the refusals: add never announces here, whatever
    // its outcome.
    EXPECT_EQ(changes, 0);
}

TEST_F(SearchScopeStoreTest, FoldersThatNoLongerResolve) {
    auto store = makeStore();
    store->add(url("a"), false);
    store->add(url("b"), false);
    store->add(url("c"), true);
    ASSERT_EQ(paths(store->includedURLs()), (std::vector<std::string>{path("a"), path("b")}));
    // Two built-in roots plus the custom roots for "a" and "b".
    ASSERT_EQ(store->scopeRoots().size(), 4u);

    fs::remove(root / "a");
    fs::remove(root / "c");
    // The derived lists stay as computed until a folder list is written.
    EXPECT_EQ(store->includedURLs().size(), 2u);
    // Writing the excluded list back unchanged is enough to refresh the derived lists, including
    // those computed from the included folders. A set that ignored equal values would leave the
    // stale results in place.
    store->excludedFolders.set(store->excludedFolders.get());

    EXPECT_EQ(paths(store->includedURLs()), (std::vector<std::string>{path("b")}));
    // Index 1 is still "b", because the entry for "a" stays in the stored list and only drops out
    // of the derived ones. That leaves 2 built-in + 1 custom = 3 roots.
    EXPECT_EQ(ids(store->scopeRoots()).back(), "custom:" + store->includedFolders.get()[1].id.toLowerString());
    EXPECT_EQ(store->scopeRoots().size(), 3u);
    // Unlike an included folder, an excluded one keeps its path when it no longer resolves, so the
    // exclusion still applies if the folder comes back.
    EXPECT_EQ(store->excludedPaths(), (std::vector<std::string>{path("c")}));
    EXPECT_EQ(store->includedFolders.get().size(), 2u);
    EXPECT_FALSE(Store::resolvedURL(store->includedFolders.get()[0]));
    EXPECT_EQ(Store::resolvedURL(store->includedFolders.get()[1]), url("b"));
}

TEST_F(SearchScopeStoreTest, CustomRootsSkipKnownPathsAndTakeTheirNameFromTheFallbackPath) {
    auto store = makeStore();
    fs::create_directories(root / "renamed");
    const auto second = folderAt(path("a"), path("a-again"));
    const auto renamed = folderAt(path("renamed"), path("old-name"));
    // Set directly because add would refuse a path that is already listed. Of the five entries,
    // Desktop and Downloads repeat built-in roots and the second "a" repeats the first, so 2
    // built-in + 2 custom roots remain.
    store->includedFolders.set({folderAt(path("Desktop"), path("Desktop")), folderAt(path("a"), path("a")), second,
                                renamed, folderAt(path("Downloads"), path("Downloads"))});

    const auto roots = store->scopeRoots();
    const auto& included = store->includedFolders.get();
    EXPECT_EQ(ids(roots), (std::vector<std::string>{"builtin:desktop", "builtin:downloads",
                                                    "custom:" + included[1].id.toLowerString(),
                                                    "custom:" + renamed.id.toLowerString()}));
    EXPECT_EQ(roots[2].displayName, "a");
    EXPECT_EQ(roots[2].url, url("a"));
    EXPECT_THAT(roots[2].aliases, ElementsAre("a"));
    // The name is the last component of the fallback path while the URL comes from the bookmark,
    // so the two differ when the saved path is out of date.
    EXPECT_EQ(roots[3].displayName, "old-name");
    EXPECT_EQ(roots[3].url, url("renamed"));
    // Shows that the two spellings of an id differ, so the lower-case ids expected above really
    // depend on toLowerString.
    EXPECT_NE(included[1].id.toString(), included[1].id.toLowerString());
}

TEST_F(SearchScopeStoreTest, PathsThatAreNotUtf8SurviveTheStoredJson) {
    // Neither byte is valid UTF-8 where it stands: 0xE9 would need continuation bytes after it,
    // and 0xFF never occurs in UTF-8. Linux file names allow both.
    const std::string name = "caf\xE9-\xFF";
    fs::create_directories(root / name);
    auto store = makeStore();
    store->add(Url::fromFilePath(pathOf(root / name)), true);
    // Refused only if the comparison recognises the same raw bytes in the excluded list.
    store->add(Url::fromFilePath(pathOf(root / name)), false);
    EXPECT_EQ(store->statusMessage.get(), Store::kAlreadyListed);
    store->save();

    const auto stored = storedList(defaults, Store::excludedKey);
    // JSON text must be UTF-8, so each bad byte is stored as the three-byte replacement character
    // EF BF BD. This field alone can no longer give back the real name.
    EXPECT_EQ(stored[0]["fallbackPath"], path("caf\xEF\xBF\xBD-\xEF\xBF\xBD"));

    // With the folder gone, the name cannot be recovered from disk either. The reloaded entry must
    // still hold the original bytes, so they have to survive elsewhere in the stored value.
    fs::remove(root / name);
    auto reloaded = makeStore();
    ASSERT_EQ(reloaded->excludedFolders.get().size(), 1u);
    EXPECT_EQ(reloaded->excludedFolders.get()[0].fallbackPath, pathOf(root / name));
    EXPECT_EQ(reloaded->excludedPaths(), (std::vector<std::string>{pathOf(root / name)}));
}

TEST_F(SearchScopeStoreTest, EditsReportAndAnnounceTheirChange) {
    auto store = makeStore();
    store->add(url("a"), false);
    ASSERT_EQ(changes, 0);

    int writes = defaults.writeCount;
    // A random id matches no folder, yet the remove still saves, reports and announces. The two
    // writes are one for each folder list.
    store->remove(Uuid::random(), false);
    EXPECT_EQ(store->includedFolders.get().size(), 1u);
    EXPECT_EQ(defaults.writeCount, writes + 2);
    EXPECT_EQ(store->statusMessage.get(), Store::kScopeUpdated);
    EXPECT_EQ(changes, 1);

    store->remove(store->includedFolders.get()[0].id, false);
    EXPECT_TRUE(store->includedFolders.get().empty());
    EXPECT_EQ(storedList(defaults, Store::includedKey), nlohmann::ordered_json::array());
    EXPECT_EQ(changes, 2);

    store->statusMessage.set(std::nullopt);
    writes = defaults.writeCount;
    // The setting is already off, so this must do nothing. The status was cleared first so that a
    // stray message would show.
    store->setIncludeRecentlyUsedItems(false);
    EXPECT_EQ(defaults.writeCount, writes);
    EXPECT_FALSE(store->statusMessage.get());
    EXPECT_EQ(changes, 2);

    store->setIncludeRecentlyUsedItems(true);
    EXPECT_EQ(store->statusMessage.get(), Store::kRecentlyUsedOn);
    EXPECT_EQ(changes, 3);
    store->setIncludeRecentlyUsedItems(false);
    EXPECT_EQ(store->statusMessage.get(), Store::kRecentlyUsedOff);
    EXPECT_EQ(defaults.values.at(std::string(Store::includeRecentlyUsedItemsKey)), false);
    EXPECT_EQ(changes, 4);
}

TEST_F(SearchScopeStoreTest, ChoosingFoldersAddsAllSavesOnceAndAnnouncesOnce) {
    // The chooser texts are expected in English, while the status messages keep their source
    // wording and are translated separately, as localizedComposite does further down.
    localization.setLanguage(AppLanguage::en);
    auto store = makeStore();
    store->add(url("a"), false);

    store->chooseFolder(false, root.path());
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0], (platform::FolderChooserRequest{
                                        "Add to Search",
                                        "Lomantis only lists the names and basic attributes of these files. It "
                                        "doesn't read their contents.",
                                        root.path()}));
    // Taken while the chooser is still open, so opening it is not counted. Two chosen folders then
    // cost two writes, the same as a single edit, because saving happens once after both are
    // added.
    const int writes = defaults.writeCount;
    chooser->answer(std::vector<fs::path>{root / "b", root / "c"});
    EXPECT_EQ(paths(store->includedURLs()), (std::vector<std::string>{path("a"), path("b"), path("c")}));
    EXPECT_EQ(defaults.writeCount, writes + 2);
    EXPECT_EQ(store->statusMessage.get(), Store::kSearchLocationsUpdated);
    EXPECT_EQ(changes, 1);

    store->chooseFolder(true);
    EXPECT_EQ(chooser->requests[1].buttonTitle, "Exclude");
    EXPECT_TRUE(chooser->requests[1].startFolder.empty());
    chooser->answer(std::vector<fs::path>{root / "d"});
    EXPECT_EQ(store->excludedFolders.get().size(), 1u);
    EXPECT_EQ(store->statusMessage.get(), Store::kExcludedLocationsUpdated);
    EXPECT_EQ(changes, 2);

    store->statusMessage.set(std::nullopt);
    store->chooseFolder(true);
    // nullopt stands for a cancelled chooser: no message and no announcement, in contrast to an
    // answer that lists folders.
    chooser->answer(std::nullopt);
    EXPECT_FALSE(store->statusMessage.get());
    EXPECT_EQ(changes, 2);

    // A choice that adds only some folders says which were not added and why,
    // never that everything was updated.
    store->chooseFolder(false);
    chooser->answer(std::vector<fs::path>{root / "a", root / "e", root / "missing"});
    EXPECT_EQ(paths(store->includedURLs()), (std::vector<std::string>{path("a"), path("b"), path("c"), path("e")}));
    // Refused folders are reported one to a line in the order chosen, each with its own reason,
    // and "e" is added even though it sits between two refusals.
    EXPECT_EQ(store->statusMessage.get(), std::string("未加入「a」：") + Store::kAlreadyListed + "\n未加入「missing」：" +
                                              Store::kBookmarkFailedPrefix + "找不到这个文件夹。");
    // A composed message has no fixed translation, so the frame and the reason are translated
    // while the folder name stays as it is.
    EXPECT_EQ(localization.localizedComposite("未加入「a」：" + std::string(Store::kAlreadyListed)),
              "Not added: “a”: This location is already in your search scope settings.");
    // The partly refused choice still counts as one change, because "e" was added.
    EXPECT_EQ(changes, 3);

    // An answer that comes after the store is gone is dropped.
    store->chooseFolder(false);
    // The store owns the chooser, so the callback must be moved out before reset destroys both.
    // Calling it afterwards must not reach the dead store, and the counter staying at 3 shows the
    // answer had no effect.
    auto* lateChooser = chooser;
    auto pending = std::move(lateChooser->pending);
    store.reset();
    pending(std::vector<fs::path>{root / "c"});
    EXPECT_EQ(changes, 3);
}

// Runs `check` on a thread of its own without the capabilities that let
// root read or list any folder (capabilities are per thread), so folder
// permissions apply to it as to any user. False when they cannot be dropped.
bool runWithoutFileAccessOverride(const std::function<void()>& check) {
    bool dropped = false;
    // Joined at once, so the references captured by the lambda stay valid and dropped can be read
    // afterwards without a lock. The calling thread keeps its own capabilities.
    std::thread([&] {
        // A pid of 0 means the calling thread. Version 3 spreads the capability bits over two
        // 32-bit words, hence the array and the index macro below.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            // Clears the bits in the effective set only, which is the one the kernel consults for
            // file access. CAP_DAC_OVERRIDE is 1, for example, so it lies in word 0 under mask 1
            // << 1 = 2.
            data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        }
        if (::syscall(SYS_capset, &header, data) != 0) return;
        // Set before the check runs, so the return value says only whether the capabilities were
        // dropped. What the check finds is reported by its own expectations.
        dropped = true;
        check();
    }).join();
    return dropped;
}

TEST_F(SearchScopeStoreTest, ProtectedUserFoldersAreReadableUnlessOneCannotBeListed) {
    // A home folder that does not exist counts as readable, since nothing in it refuses to be
    // listed. The plain file named Pictures below is likewise no obstacle.
    EXPECT_TRUE(Store::canReadProtectedUserFolders(root / "nobody"));
    fs::create_directories(root / "home/Documents");
    std::ofstream(root / "home/Pictures") << "a file, not a folder";
    EXPECT_TRUE(Store::canReadProtectedUserFolders(root / "home"));

    // Mode 0 denies listing even to the owner, but a process running as root would bypass it,
    // which is why the check needs the reduced thread.
    fs::create_directories(root / "home/Music");
    ::chmod(pathOf(root / "home/Music").c_str(), 0);
    // If the capabilities could not be dropped, the lambda never ran, so the false result must
    // fail the test instead of letting it pass unchecked.
    ASSERT_TRUE(runWithoutFileAccessOverride(
        [&] { EXPECT_FALSE(Store::canReadProtectedUserFolders(root / "home")); }));
    ::chmod(pathOf(root / "home/Music").c_str(), 0700);
}

}  // namespace
}  // namespace tavrin
