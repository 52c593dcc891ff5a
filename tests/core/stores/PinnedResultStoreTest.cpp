/*
 * Covers the set of pinned results: toggling pins, the JSON file behind them, and the way pins
 * raise and reorder search rows. Identifiers are hashed before they enter the set, and the file
 * holds the same keys as a JSON array. The file is read when a store is built, so tests write it
 * first and construct the store afterwards; a second store on the same path plays a restart. Rows
 * are changed only when passed through applyPins or, if they already stand in the standard order,
 * applyPinsToOrderedRows.
 */
#include "core/stores/PinnedResultStore.h"

#include "core/stores/StandardResultOrder.h"
#include "core/stores/StoreTestSupport.h"
#include "core/stores/UsageStore.h"
#include "core/files/DataFolders.h"
#include "support/files/TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace tavrin {
namespace {

using testing::readText;
using testing::writeText;

SearchResultItem row(std::string id, std::int64_t score, SearchResultKind kind = SearchResultKind::file,
                     std::string title = "t") {
    SearchResultItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.kind = kind;
    item.score = score;
    // A fixed text, so that a test can see exactly what pinning appends to it.
    item.reason = "名称匹配";
    return item;
}

class PinnedResultStoreTest : public testing::PersistenceKeyFixture {
protected:
    // Matches the path defaultFileURL builds when the data folder is folder / "data"; the test of
    // the default files compares the two.
    std::filesystem::path file() const { return folder / "data" / "com.kordel.tavrin" / "pinned-results-v1.json"; }
    std::set<std::string> storedPins() const {
        auto json = nlohmann::json::parse(readText(file()));
        // Throws, and so fails the test, if the file holds anything but an array of strings.
        return json.get<std::set<std::string>>();
    }

    tavrin::testing::TemporaryFolder folder;
};

TEST_F(PinnedResultStoreTest, ToggleAddsAndRemovesAndWritesEachTime) {
    PinnedResultStore store(file());
    int changes = 0;
    auto subscription = store.pinnedIDs.onDidChange([&] { ++changes; });

    store.togglePin("file:/home/u/report.pdf");
    EXPECT_TRUE(store.isPinned("file:/home/u/report.pdf"));
    EXPECT_EQ(storedPins(), std::set<std::string>{hashedPersistenceKey("file:/home/u/report.pdf")});
    EXPECT_EQ(readText(file()).find("report"), std::string::npos) << "identifiers never reach the disk in clear";

    store.togglePin("file:/home/u/report.pdf");
    EXPECT_FALSE(store.isPinned("file:/home/u/report.pdf"));
    // Taking away the last pin writes an empty array and leaves the file in place; only clear
    // deletes it.
    EXPECT_EQ(readText(file()), "[]");
    EXPECT_EQ(changes, 2);

    store.togglePin("app:/Applications/Notes.app");
    EXPECT_TRUE(PinnedResultStore(file()).isPinned("app:/Applications/Notes.app"));
}

TEST_F(PinnedResultStoreTest, EmptyAndBookmarkIdentifiersAreIgnored) {
    PinnedResultStore store(file());
    store.togglePin("");
    store.togglePin("browser-bookmark:source:mark");
    EXPECT_TRUE(store.pinnedIDs.get().empty());
    // An ignored toggle does not write either: the file is never created.
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(PinnedResultStoreTest, LegacyPinsStillCountOnceAKeyExists) {
    const std::string id = "file:/home/u/a.txt";
    writeText(file(), nlohmann::json::array({legacyKey(id)}).dump());
    loadKey();
    PinnedResultStore store(file());
    // The set holds only the legacy key while the identifier now hashes to another form, so the
    // lookup has to try both candidates.
    ASSERT_TRUE(store.isPinned(id));
    EXPECT_TRUE(store.applyPins({row(id, 100)}).front().isPinned);

    store.togglePin(id);  // unpins: the legacy entry goes
    EXPECT_TRUE(store.pinnedIDs.get().empty());
    store.togglePin(id);  // pins again, in the current form
    EXPECT_EQ(store.pinnedIDs.get(), std::set<std::string>{hashedPersistenceKey(id)});
    EXPECT_TRUE(hashedPersistenceKey(id).starts_with("hmac:"));
}

TEST_F(PinnedResultStoreTest, ClearIdentifiersAreHashedAndRewrittenAtLoad) {
    // The empty identifier is dropped at load, which leaves two keys out of three entries.
    writeText(file(), R"(["app:/Applications/Mail.app", "", "file:/x"])");
    PinnedResultStore store(file());
    const std::set<std::string> expected = {hashedPersistenceKey("app:/Applications/Mail.app"),
                                            hashedPersistenceKey("file:/x")};
    EXPECT_EQ(store.pinnedIDs.get(), expected);
    EXPECT_EQ(storedPins(), expected);

    // A file of hashed keys only is left exactly as it is.
    const std::string hashedOnly = "[ \"" + hashedPersistenceKey("file:/x") + "\" ]";
    writeText(file(), hashedOnly);
    PinnedResultStore again(file());
    EXPECT_EQ(readText(file()), hashedOnly);
}

// Kept aside at once (and removed), so that the next start finds a fresh
// file and the user hears of the damage once.
TEST_F(PinnedResultStoreTest, UnreadableFileIsKeptAsideAndANewOneStarts) {
    // Three kinds of damage: JSON that is no array, an array of numbers, and text that is no JSON.
    for (const std::string bad : {"{\"a\": 1}", "[1, 2]", "not json"}) {
        SCOPED_TRACE(bad);
        // Each round starts from an empty folder, so the ".broken" copy checked below cannot be
        // one left by the round before.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        writeText(file(), bad);
        PinnedResultStore store(file());
        EXPECT_TRUE(store.pinnedIDs.get().empty());
        // With the content safe in the copy, the store may write to its path again, as the toggle
        // below does.
        EXPECT_FALSE(store.preservesUnreadableFile());
        // += on a path appends to the file name without a separator, giving
        // "pinned-results-v1.json.broken"; /= would name a file in a subfolder.
        EXPECT_EQ(readText(std::filesystem::path(file()) += ".broken"), bad);
        EXPECT_FALSE(std::filesystem::exists(file()));

        store.togglePin("file:/y");
        EXPECT_EQ(storedPins(), std::set<std::string>{hashedPersistenceKey("file:/y")});
    }
}

TEST_F(PinnedResultStoreTest, UnreadableFileThatCannotBeKeptAsideIsNeverOverwritten) {
    writeText(file(), "[oops");
    // Has to come before the store is built, because the constructor is what tries to set the file
    // aside. With that blocked, the damaged file is the only copy of its content, and the store
    // stops writing to its path.
    testing::blockBrokenCopy(file());
    PinnedResultStore store(file());
    EXPECT_TRUE(store.preservesUnreadableFile());
    store.togglePin("file:/y");
    EXPECT_TRUE(store.isPinned("file:/y")) << "the change lives in memory";
    EXPECT_EQ(readText(file()), "[oops");
}

TEST_F(PinnedResultStoreTest, ClearDeletesTheFileAndReportsRealFailures) {
    PinnedResultStore store(file());
    EXPECT_TRUE(store.clear().has_value()) << "no file yet is fine";
    store.togglePin("file:/z");
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_TRUE(store.clear().has_value());
    EXPECT_TRUE(store.pinnedIDs.get().empty());
    EXPECT_FALSE(std::filesystem::exists(file()));

    // A folder where the file should be cannot be deleted as a file.
    std::filesystem::create_directories(file());
    PinnedResultStore blocked(file());
    // The pin cannot be written to a path that is a folder, but it does enter the set, which gives
    // clear something to remove.
    blocked.togglePin("file:/z");
    auto cleared = blocked.clear();
    ASSERT_FALSE(cleared.has_value());
    EXPECT_NE(cleared.error(), platform::FileError::notFound);
    // Memory is emptied even when the deletion fails; the error tells only of the file.
    EXPECT_TRUE(blocked.pinnedIDs.get().empty());
}

TEST_F(PinnedResultStoreTest, ApplyPinsRaisesPersonalizableRowsAndSorts) {
    PinnedResultStore store(file());
    // Only the file row can be pinned. The toggles for the settings pane and the web search must
    // leave no mark on their rows below.
    for (const char* id : {"file:/p", "system-setting:wifi", "web-search:engine:google"}) store.togglePin(id);

    SearchResultItem pinnedRow = row("file:/p", 100, SearchResultKind::file, "p");
    // Gives the row a failed action, to show that pinning resets it: the optional fields come back
    // empty and isActionExecutable is true again.
    pinnedRow.action.emplace(std::in_place_type<OpenSettingsAction>);
    pinnedRow.actionSystemImage = "gear";
    pinnedRow.isActionExecutable = false;
    pinnedRow.actionFailureReason = "no";
    const auto result = store.applyPins({
        row("file:/q", 119, SearchResultKind::file, "q"),
        pinnedRow,
        row("system-setting:wifi", 110, SearchResultKind::systemSetting, "Wi-Fi"),
        row("web-search:engine:google", 105, SearchResultKind::webAction, "Google"),
        row("folder:/r", 120, SearchResultKind::folder, "r"),
    });

    ASSERT_EQ(result.size(), 5u);
    // 120 ties with the pinned 100 + 20: the folder outranks the file.
    EXPECT_EQ(result[0].id, "folder:/r");
    const auto& pinned = result[1];
    EXPECT_EQ(pinned.id, "file:/p");
    // 100 plus the 20 points a pin is worth, enough to pass "file:/q" at 119, which stood ahead of
    // it before.
    EXPECT_EQ(pinned.score, 120);
    EXPECT_EQ(pinned.reason, "名称匹配 · 已固定");
    EXPECT_TRUE(pinned.isPinned);
    EXPECT_FALSE(pinned.action || pinned.actionSystemImage || pinned.actionFailureReason);
    EXPECT_TRUE(pinned.isActionExecutable);
    EXPECT_EQ(result[2].id, "file:/q");
    for (std::size_t i = 2; i < result.size(); ++i) EXPECT_FALSE(result[i].isPinned) << result[i].id;
    EXPECT_EQ(result[3].score, 110) << "settings panes are never pinned";

    PinnedResultStore empty(folder / "other.json");
    EXPECT_EQ(empty.applyPins({row("a", 1), row("b", 2)}).front().id, "b") << "sorted even with no pins";
}

// Rows that already stand in the standard order only need their pinned rows
// moved: the result must be exactly that of pinning and sorting them all.
TEST_F(PinnedResultStoreTest, PinningOrderedRowsEqualsPinningAndSortingThem) {
    PinnedResultStore store(file());
    PinnedResultStore noPins(folder / "none.json");
    const std::string ids[] = {"file:/a", "file:/b", "app:/c", "folder:/d", "system-setting:e", "file:/f"};
    for (const char* pinned : {"file:/a", "app:/c", "system-setting:e"}) store.togglePin(pinned);
    const SearchResultKind kinds[] = {SearchResultKind::file, SearchResultKind::folder, SearchResultKind::application};
    const std::string titles[] = {"t", "t2", "t10", "报告"};

    // A fixed seed, so repeated runs of one build see the same rows and a failure can be
    // reproduced.
    std::mt19937 random(7);
    // Sizes 0, 1 and 2 cover the smallest lists. Three scores, three kinds and four titles allow
    // only 36 different sort keys, so among 200 rows ties are certain.
    for (std::size_t size : {0u, 1u, 2u, 6u, 30u, 200u}) {
        for (int round = 0; round < 10; ++round) {
            std::vector<SearchResultItem> rows;
            for (std::size_t i = 0; i < size; ++i) {
                // Scores 20 apart from each other tie a pinned row with others.
                rows.push_back(row(ids[random() % std::size(ids)], 100 + 20 * static_cast<std::int64_t>(random() % 3),
                                   kinds[random() % std::size(kinds)], titles[random() % std::size(titles)]));
                rows.back().subtitle = std::to_string(i);  // tells equal rows apart
            }
            // applyPinsToOrderedRows relies on this order and does not establish it; without the
            // sort the two results could differ.
            rows = sortByScoreKindAndTitle(std::move(rows));
            EXPECT_EQ(store.applyPinsToOrderedRows(rows), store.applyPins(rows)) << size << " rows";
            // With no pins the ordered variant must hand the rows back as they came, equal rows in
            // the same order included.
            EXPECT_EQ(noPins.applyPinsToOrderedRows(rows), rows) << "nothing pinned: unchanged";
        }
    }
}

TEST_F(PinnedResultStoreTest, DefaultFilesLiveInTheDataFolderOrThePrivateTemporaryFolder) {
    const platform::DataFolders withData(folder / "data", folder / "config", {}, folder / "tmp");
    EXPECT_EQ(PinnedResultStore::defaultFileURL(withData), file());
    EXPECT_EQ(UsageStore::defaultFileURL(withData), folder / "data" / "com.kordel.tavrin" / "usage-v1.json");

    // Without a data folder the third argument takes its place; the fourth, folder / "tmp", is not
    // used.
    const platform::DataFolders withoutData({}, folder / "config", folder / "run", folder / "tmp");
    EXPECT_EQ(PinnedResultStore::defaultFileURL(withoutData),
              folder / "run" / "com.kordel.tavrin" / "pinned-results-v1.json");
    // Asking for the path also created the folder, open to its owner alone (0700). The mask keeps
    // the nine permission bits and leaves out set-id and sticky bits.
    EXPECT_EQ(std::filesystem::status(folder / "run" / "com.kordel.tavrin").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A temporary folder open to others is not used: the store keeps pins in memory.
    std::filesystem::create_directories(folder / "shared" / "com.kordel.tavrin");
    std::filesystem::permissions(folder / "shared" / "com.kordel.tavrin", std::filesystem::perms::all);
    const platform::DataFolders unsafe({}, folder / "config", folder / "shared", folder / "tmp");
    // The empty path is the answer here: there is no fallback to folder / "tmp" and no attempt to
    // narrow the permissions. A store built on an empty path still works, but for this run only.
    EXPECT_TRUE(PinnedResultStore::defaultFileURL(unsafe).empty());
    PinnedResultStore memoryOnly({});
    memoryOnly.togglePin("file:/m");
    EXPECT_TRUE(memoryOnly.isPinned("file:/m"));
}

}  // namespace
}  // namespace tavrin
