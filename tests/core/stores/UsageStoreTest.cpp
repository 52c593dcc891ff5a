/*
 * Exercises UsageStore, which counts how often and how recently a result was chosen, keeps that in
 * a JSON file under hashed keys, and turns it into a score bonus. Most tests place a file by hand
 * or record selections, drive the store's tasks to completion on one thread, then look at the file
 * or at the bonus. Expected bonuses are written as a count part plus a recency part, such as 12 +
 * 18. Tests about older keys must write their file and call loadKey() before creating the store.
 * The last test runs the store on its own worker thread instead.
 */
#include "core/stores/UsageStore.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/files/Files.h"
#include "core/stores/StoreTestSupport.h"
#include "support/files/TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::readText;
using testing::writeText;
using Clock = std::chrono::system_clock;

// 2024-01-01 00:00:00 UTC.
const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1704067200));

SearchResultItem row(std::string id, std::int64_t score, SearchResultKind kind = SearchResultKind::file,
                     std::string title = "t") {
    SearchResultItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.kind = kind;
    item.score = score;
    return item;
}

// Builds one record's value as JSON text, so a test can pair it with a plain, hashed or legacy key
// without going through the store's own encoder.
std::string recordJson(std::int64_t count, Clock::time_point date) {
    return nlohmann::json{{"selectionCount", count}, {"lastUsedAt", usageReferenceSeconds(date)}}.dump();
}

// Drives the store on a ManualExecutor that stands in for both the main
// thread and the store's queue, so every step is deterministic.
class UsageStoreTest : public testing::PersistenceKeyFixture {
protected:
    // Nothing in the fixture creates these parent folders, so a first write through the store has
    // to make them itself.
    std::filesystem::path file() const { return folder / "data" / "com.kordel.tavrin" / "usage-v1.json"; }

    template <class T>
    T run(Task<T> task) {
        // The spawned coroutine refers to this local and to the parameter, which works because the
        // executor is drained before run returns. The optional lets T lack a default constructor
        // and shows whether the task finished.
        std::optional<T> result;
        spawn(executor, [&]() -> Task<void> { result = co_await std::move(task); });
        executor.runUntilIdle();
        EXPECT_TRUE(result.has_value());
        return std::move(*result);
    }
    void run(Task<void> task) {
        // A void task leaves no value to inspect, so completion is read from the handle.
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
    }

    nlohmann::json storedJson() const { return nlohmann::json::parse(readText(file())); }
    // The row enters with score 0, so the score that comes out is the bonus alone. It has the
    // default file kind even when the id begins with "app:".
    std::int64_t bonusOf(UsageStore& store, const std::string& id) {
        return run(store.applyUsage({row(id, 0)}, kNow)).front().score;
    }

    // Stores are locals of the test bodies, so they are destroyed before this folder and the
    // executor.
    tavrin::testing::TemporaryFolder folder;
    ManualExecutor executor;
};

// The cases fit 4 points per selection up to 40, plus 18 for a last use under 24 hours ago, 12
// under 7 days, 6 under 30 days and nothing after that. Three selections two hours ago give 12 +
// 18 = 30.
TEST(UsageRecordTest, BonusGrowsWithCountAndRecency) {
    struct Case {
        std::int64_t count;
        Clock::duration age;
        std::int64_t bonus;
    };
    // Several ages sit exactly on a limit or one second before it: 24h gives 40 + 12 = 52, while
    // 24h - 1s gives 40 + 18 = 58. The negative age is a last use in the future and counts as
    // recent: 4 + 18 = 22.
    const Case cases[] = {
        {3, 2h, 30},          {1, 72h, 16},          {20, 40 * 24h, 40},  {1, -5h, 22},
        {10, 24h, 52},        {11, 24h - 1s, 58},    {0, 7 * 24h, 6},     {2, 30 * 24h - 1s, 14},
        {2, 30 * 24h, 8},     {10000, 365 * 24h, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((UsageRecord{c.count, kNow - c.age}.bonus(kNow)), c.bonus)
            << c.count << " selections, " << std::chrono::duration<double>(c.age).count() << " s ago";
    }
}

TEST(UsageFileFormatTest, EncodingReadsBackExactly) {
    // The plain id holds quotes and a newline, so the encoder has to escape keys as well as write
    // them.
    const std::string hashed = hashedPersistenceKey("file:/a"), plain = "plain \"quoted\" id\n";
    // Near this date a double of seconds has steps of about 119 nanoseconds, so the 123456789 ns
    // cannot survive exactly. The other record lies before the reference date, which makes its
    // stored number negative.
    const UsageRecords records = {
        {hashed, UsageRecord{7, kNow + std::chrono::nanoseconds(123456789)}},
        {plain, UsageRecord{10000, Clock::time_point(std::chrono::seconds(0))}},
    };
    const Bytes encoded = encodeUsageFile(records);
    const auto json = nlohmann::json::parse(stringOf(encoded));
    for (const auto& [key, record] : records) {
        EXPECT_EQ(json.at(key).at("selectionCount"), record.selectionCount);
        // The text holds the exact double; nanoseconds beyond its precision are not kept.
        EXPECT_EQ(json.at(key).at("lastUsedAt").get<double>(), usageReferenceSeconds(record.lastUsedAt));
    }
    auto decoded = decodeUsageFile(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), 2u);
}

TEST_F(UsageStoreTest, RecordingCountsSelectionsAndWritesHashedKeys) {
    UsageStore store(file(), executor);
    // A bookmark selection is not recorded at all: no record appears and no file is created.
    run(store.recordSelection("browser-bookmark:s:b", kNow));
    EXPECT_EQ(run(store.recordCount()), 0);
    EXPECT_FALSE(std::filesystem::exists(file()));

    const std::string id = "file:/home/u/plan.md";
    // The selections fall 3, 2 and 1 hours before kNow, so the last one sets the stored date.
    for (int i = 0; i < 3; ++i) run(store.recordSelection(id, kNow - 1h * (3 - i)));
    const auto stored = storedJson();
    ASSERT_EQ(stored.size(), 1u);
    const auto& record = stored.at(hashedPersistenceKey(id));
    EXPECT_EQ(record.at("selectionCount"), 3);
    // Dates are stored as seconds from a reference 978307200 seconds after the Unix epoch, here
    // 725756400. Spelling the numbers out keeps this check independent of usageReferenceSeconds,
    // which the other tests use to build their input.
    EXPECT_DOUBLE_EQ(record.at("lastUsedAt").get<double>(), 1704067200.0 - 978307200.0 - 3600.0);
    // The readable id must not show up anywhere in the file, only its hash.
    EXPECT_EQ(readText(file()).find("plan"), std::string::npos);

    // A fresh store reads what was written.
    UsageStore reloaded(file(), executor);
    EXPECT_EQ(bonusOf(reloaded, id), 12 + 18);
}

TEST_F(UsageStoreTest, CountStopsAtTenThousand) {
    const std::string id = "app:/Applications/Mail.app";
    // The record starts at the cap, so one more selection must leave the count at 10000 instead of
    // 10001.
    writeText(file(), "{\"" + hashedPersistenceKey(id) + "\":" + recordJson(10000, kNow - 100 * 24h) + "}");
    UsageStore store(file(), executor);
    run(store.recordSelection(id, kNow));
    EXPECT_EQ(storedJson().at(hashedPersistenceKey(id)).at("selectionCount"), 10000);
}

TEST_F(UsageStoreTest, ApplyUsageBoostsOnlyPersonalizableRowsAndSorts) {
    UsageStore store(file(), executor);
    const std::vector<std::string> ids = {"file:/a", "app:/Apps/B.app", "system-setting:wifi", "web-search:engine:bing",
                                          "action:snippet:1", "direct-path:/tmp"};
    // Every id gets a selection, including those that must not be boosted; otherwise their
    // unchanged scores would prove nothing.
    for (const auto& id : ids) run(store.recordSelection(id, kNow - 1h));

    // This row carries an action and a cleared executable flag so the test can see both reset on
    // the boosted row that comes back.
    SearchResultItem withAction = row("file:/a", 500, SearchResultKind::file, "a");
    withAction.action.emplace(std::in_place_type<OpenSettingsAction>);
    withAction.isActionExecutable = false;
    const auto result = run(store.applyUsage(
        {
            withAction,
            row("app:/Apps/B.app", 500, SearchResultKind::application, "B"),
            row("system-setting:wifi", 500, SearchResultKind::systemSetting, "Wi-Fi"),
            row("web-search:engine:bing", 500, SearchResultKind::webAction, "Bing"),
            row("action:snippet:1", 500, SearchResultKind::action, "Snippet"),
            row("direct-path:/tmp", 500, SearchResultKind::folder, "tmp"),
            row("file:/never", 523, SearchResultKind::file, "never"),
        },
        kNow));

    // One selection an hour ago is worth 4 + 18 = 22, which lifts the file and the application to
    // 522. The unused row at 523 therefore stays first by one point.
    EXPECT_EQ(result[0].id, "file:/never");
    EXPECT_EQ(result[1].id, "app:/Apps/B.app") << "equal scores: application before file";
    EXPECT_EQ(result[2].id, "file:/a");
    EXPECT_FALSE(result[2].action.has_value());
    EXPECT_TRUE(result[2].isActionExecutable);
    EXPECT_EQ(result[3].id, "system-setting:wifi");
    EXPECT_EQ(result[4].id, "direct-path:/tmp");
    for (std::size_t i = 3; i < result.size(); ++i) EXPECT_EQ(result[i].score, 500) << result[i].id;
}

TEST_F(UsageStoreTest, LoadMergesEntriesThatMeetOnOneKeyAndRewritesTheFile) {
    struct Case {
        std::int64_t plainCount, hashedCount, mergedCount;
    };
    const std::string id = "file:/home/u/notes.txt";
    // Both records belong to the same id, one under its plain form and one under its hash. Counts
    // add up, 5 + 7 = 12, and the sum is capped: 9000 + 9000 is stored as 10000.
    for (const Case c : {Case{5, 7, 12}, Case{9000, 9000, 10000}}) {
        writeText(file(), "{\"" + id + "\":" + recordJson(c.plainCount, kNow - 40 * 24h) + ",\"" +
                              hashedPersistenceKey(id) + "\":" + recordJson(c.hashedCount, kNow - 2 * 24h) +
                              ",\"file:/other\":" + recordJson(1, kNow) + "}");
        UsageStore store(file(), executor);
        // Three entries become two records. Asking for the count is enough to have the file loaded
        // and rewritten; no selection is needed.
        EXPECT_EQ(run(store.recordCount()), 2);
        const auto stored = storedJson();
        EXPECT_EQ(stored.size(), 2u);
        for (const auto& [key, value] : stored.items()) EXPECT_TRUE(isHashedPersistenceKey(key)) << key;
        EXPECT_EQ(stored.at(hashedPersistenceKey(id)).at("selectionCount"), c.mergedCount);
        // The count part is at its limit of 40 and the date from 2 days ago adds 12; keeping the
        // one from 40 days ago would add nothing.
        EXPECT_EQ(bonusOf(store, id), 40 + 12) << "the later date is kept";
    }
}

TEST_F(UsageStoreTest, SelectionMovesLegacyRecordsAndMergesWhenBothExist) {
    const std::string moved = "file:/moved", both = "file:/both";
    // These entries use the last candidate key. Once loadKey() has run, hashedPersistenceKey gives
    // a different key for the same id, and that is where a selection must move them.
    writeText(file(), "{\"" + legacyKey(moved) + "\":" + recordJson(4, kNow - 10 * 24h) + ",\"" + legacyKey(both) +
                          "\":" + recordJson(5, kNow - 10 * 24h) + "}");
    loadKey();
    UsageStore store(file(), executor);
    // Written by an earlier selection in this run, under the current key.
    run(store.recordSelection(both, kNow - 1h));
    auto stored = storedJson();
    EXPECT_EQ(stored.at(hashedPersistenceKey(both)).at("selectionCount"), 6);
    EXPECT_FALSE(stored.contains(legacyKey(both)));

    // Both keys present (a file written by two releases): nothing is dropped.
    writeText(file(), "{\"" + legacyKey(both) + "\":" + recordJson(5, kNow - 10 * 24h) + ",\"" +
                          hashedPersistenceKey(both) + "\":" + recordJson(3, kNow - 2 * 24h) + ",\"" +
                          legacyKey(moved) + "\":" + recordJson(4, kNow - 10 * 24h) + "}");
    // A new store is needed because the first one has already loaded its records and would not
    // show how this file is read.
    UsageStore mixed(file(), executor);
    run(mixed.recordSelection(both, kNow));
    run(mixed.recordSelection(moved, kNow));
    stored = storedJson();
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(hashedPersistenceKey(both)).at("selectionCount"), 5 + 3 + 1);
    EXPECT_EQ(stored.at(hashedPersistenceKey(moved)).at("selectionCount"), 5);
}

TEST_F(UsageStoreTest, LegacyRecordsAreFoundBeforeTheyMove) {
    const std::string id = "app:/Apps/Old.app";
    writeText(file(), "{\"" + legacyKey(id) + "\":" + recordJson(2, kNow - 1h) + "}");
    loadKey();
    UsageStore store(file(), executor);
    // No selection has been recorded, so the lookup itself must try the older key: 2 selections
    // give 8, one hour of age gives 18.
    EXPECT_EQ(bonusOf(store, id), 8 + 18);
}

TEST_F(UsageStoreTest, MissingOrUndecodableFilesAreEmptyAndKeptAside) {
    const std::string key = hashedPersistenceKey("file:/k");
    // Each text fails at a different point: no JSON, no object at the top, a missing date, a count
    // given as text, a fractional count, and an entry that is not an object.
    const std::string bad[] = {
        "not json",
        "[]",
        "{\"" + key + "\": {\"selectionCount\": 2}}",
        "{\"" + key + "\": {\"selectionCount\": \"2\", \"lastUsedAt\": 0}}",
        "{\"" + key + "\": {\"selectionCount\": 2.5, \"lastUsedAt\": 0}}",
        "{\"" + key + "\": 3}",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        // Clears the ".broken" copy of the previous round, so the one found below comes from this
        // text.
        std::filesystem::remove_all(folder.path());
        std::filesystem::create_directories(folder.path());
        writeText(file(), text);
        UsageStore store(file(), executor);
        EXPECT_EQ(run(store.recordCount()), 0);
        // The += joins the suffix to the file name itself; /= would look for a ".broken" inside a
        // folder of that name.
        EXPECT_EQ(readText(std::filesystem::path(file()) += ".broken"), text);
        EXPECT_FALSE(std::filesystem::exists(file())) << "a new file starts";
        run(store.recordSelection("file:/k", kNow));
        EXPECT_EQ(storedJson().at(key).at("selectionCount"), 1);
    }

    std::filesystem::remove(file());
    UsageStore missing(file(), executor);
    EXPECT_EQ(run(missing.recordCount()), 0);
    EXPECT_FALSE(run(missing.preservesUnreadableFile()));
}

// A usage file far over the size a usage file can reach (a 2 GB sparse
// file): too large to read or copy, it is moved aside whole, told once, and
// the run's usage goes to a fresh file.
TEST_F(UsageStoreTest, AnOversizedFileIsToldKeptAsideWholeAndReplaced) {
    std::filesystem::create_directories(file().parent_path());
    constexpr std::uintmax_t kSparseSize = 2ull << 30;
    {
        // The temporary stream closes at the end of this statement, so the byte is written before
        // the file is resized.
        std::ofstream(file(), std::ios::binary) << "{";
    }
    std::filesystem::resize_file(file(), kSparseSize);
    // The observer outlives the call that sets it and refers to this local, so it is replaced by
    // an empty one below before the vector goes away.
    std::vector<std::filesystem::path> told;
    platform::setDamagedFileObserver([&told](const std::filesystem::path&, const std::filesystem::path& kept) {
        told.push_back(kept);
    });
    UsageStore store(file(), executor);
    run(store.recordSelection("file:/k", kNow));
    platform::setDamagedFileObserver({});

    const auto kept = std::filesystem::path(file()) += ".broken";
    EXPECT_EQ(told, std::vector<std::filesystem::path>{kept});
    EXPECT_EQ(std::filesystem::file_size(kept), kSparseSize);
    EXPECT_FALSE(run(store.preservesUnreadableFile()));
    EXPECT_EQ(storedJson().at(hashedPersistenceKey("file:/k")).at("selectionCount"), 1);
}

TEST_F(UsageStoreTest, ExtraMembersAndFarDatesStillDecode) {
    const std::string key = hashedPersistenceKey("file:/k");
    // A whole number written as 3.0 is accepted, unlike 2.5 in the test above. The date is far
    // beyond what a time_point can hold, so decoding has to cope with it without rejecting the
    // record.
    writeText(file(), "{\"" + key + "\": {\"selectionCount\": 3.0, \"lastUsedAt\": 1e300, \"pinned\": true}}");
    UsageStore store(file(), executor);
    EXPECT_EQ(bonusOf(store, "file:/k"), 12 + 18) << "a last use in the future counts as recent";
}

TEST_F(UsageStoreTest, UndecodableFileThatCannotBeKeptAsideIsNeverOverwritten) {
    writeText(file(), "{broken");
    // Must come before the store reads the file; otherwise the broken text would be moved aside
    // and a fresh file started.
    testing::blockBrokenCopy(file());
    UsageStore store(file(), executor);
    EXPECT_TRUE(run(store.preservesUnreadableFile()));
    run(store.recordSelection("file:/k", kNow));
    EXPECT_EQ(run(store.recordCount()), 1) << "kept in memory";
    EXPECT_EQ(readText(file()), "{broken");
}

TEST_F(UsageStoreTest, ClearForgetsEverythingAndReportsRealFailures) {
    UsageStore store(file(), executor);
    EXPECT_TRUE(run(store.clear()).has_value()) << "no file is fine";
    run(store.recordSelection("file:/k", kNow));
    EXPECT_TRUE(run(store.clear()).has_value());
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(run(store.recordCount()), 0);

    std::filesystem::create_directories(file());  // a folder cannot be deleted as a file
    UsageStore blocked(file(), executor);
    run(blocked.recordSelection("file:/k", kNow));
    // Deleting fails, and the error must differ from notFound, since a missing file counts as
    // success. The records in memory are forgotten all the same.
    auto cleared = run(blocked.clear());
    ASSERT_FALSE(cleared.has_value());
    EXPECT_NE(cleared.error(), platform::FileError::notFound);
    EXPECT_EQ(run(blocked.recordCount()), 0);
}

TEST_F(UsageStoreTest, OwnSerialWorkerDoesTheWorkAndCallersResumeAtHome) {
    // Without an executor argument the store works on its own thread, so this test depends on real
    // scheduling.
    UsageStore store(file());
    const auto mainThread = std::this_thread::get_id();
    // Plain variables are enough here because the coroutine is meant to resume on the thread that
    // runs the executor, the same one that polls done.
    bool done = false;
    bool resumedOnMain = true;
    std::int64_t count = -1;
    spawn(executor, [&]() -> Task<void> {
        for (int i = 0; i < 25; ++i) {
            co_await store.recordSelection("file:/n" + std::to_string(i % 5), kNow);
            resumedOnMain = resumedOnMain && std::this_thread::get_id() == mainThread;
        }
        count = co_await store.recordCount();
        done = true;
    });
    // When the executor had nothing to run, the worker has not handed its result back yet, so this
    // thread yields and tries again.
    while (!done) {
        if (executor.runUntilIdle() == 0) std::this_thread::yield();
    }
    EXPECT_TRUE(resumedOnMain);
    // i % 5 spreads 25 selections over five ids, which leaves five records with a count of 5 each.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(storedJson().at(hashedPersistenceKey("file:/n0")).at("selectionCount"), 5);
}

}  // namespace
}  // namespace tavrin
