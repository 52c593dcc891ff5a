// A change made while the disk refuses writes (mounted read-only, full) is
// written once the disk takes writes again, for every store, with nothing
// else changing meanwhile: the retry loop's next round brings it to disk.
// One table over the stores; the folder refuses and then allows writes (or,
// for a store that reads its files before it writes, the disk is full and
// then has room), and the virtual clock moves the loop on.

#include "core/async/CancellationSource.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/async/VirtualClock.h"
#include "core/stores/AliasStore.h"
#include "core/stores/PendingWriteRetry.h"
#include "core/stores/PinnedResultStore.h"
#include "core/stores/UsageStore.h"
#include "core/files/Files.h"
#include "platform/preferences/JsonFilePreferences.h"
#include "sources/apps/UserApplicationPurposeStore.h"
#include "sources/bookmarks/BrowserBookmarkVault.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "sources/bookmarks/BookmarkSnapshots.h"
#include "sources/commands/SnippetStore.h"
#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"
#include "sources/web/WebSearchEngineStore.h"
#include "sources/web/WebsiteShortcutStore.h"
#include "support/files/FullDisk.h"
#include "support/files/RefusingFolder.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// History entries are recorded and loaded at this one fixed moment, so their age is zero and the
// outcome does not depend on when the test runs.
const HistoryTimePoint kStoreTestNow = std::chrono::system_clock::from_time_t(1710504000);

template <class T>
Task<void> keepStoreTaskResult(Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}
// Runs a task to its end on the given executor and hands back its value. The task may wait only
// for work on that executor: if it were still suspended at idle, there would be no value to move
// out.
template <class T>
T finishStoreTask(ManualExecutor& executor, Task<T> task) {
    std::optional<T> out;
    spawn(executor, keepStoreTaskResult(std::move(task), &out));
    executor.runUntilIdle();
    return std::move(*out);
}
// The overload for tasks without a value, which need no place to keep a result.
void finishStoreTask(ManualExecutor& executor, Task<void> task) {
    spawn(executor, std::move(task));
    executor.runUntilIdle();
}

// Reads at most 1 MiB. A missing or unreadable file gives an empty string, so the `written` checks
// answer false instead of failing.
std::string storeFileText(const fs::path& file) {
    auto bytes = platform::readFile(file, 1u << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// One store in the folder: `change` makes a change through it (the store
// lives as long as the closure); `written` says whether the file on disk
// holds it.
struct StoreUnderTest {
    // Called while the disk refuses writes. The closure owns the store, so the pending change
    // stays alive until the retry.
    std::function<void()> change;
    std::function<bool()> written;
    // An extra step for the retry loop, needed by a store whose pending write the loop does not
    // find by itself. Left empty, the loop gets nothing more to do.
    std::function<void()> alsoRetry = {};
};

struct StoreRow {
    const char* name;
    // Opens the store in a folder that still takes writes. The closures may keep a reference to
    // the executor, so it has to outlive what is returned.
    std::function<StoreUnderTest(const fs::path& data, ManualExecutor& executor)> open;
    // A folder moved away refuses reads too; a full disk only writes.
    bool readsBeforeWriting = false;
};

template <class Entry>
bool historyHolds(const fs::path& file, const std::shared_ptr<testing::FakeSecretStore>& secrets,
                  std::string_view account, ManualExecutor& executor) {
    // Without a file there is nothing to decrypt, so the answer is given before a reader is built.
    if (!fs::exists(file)) return false;
    // A new reader sees what the disk holds, not what the writer keeps in memory. It shares the
    // secret store and the account with the writer, since the file is encrypted and could not be
    // read with another key.
    HistoryPersistence<Entry> reader(EncryptedHistoryFile(file, secrets, std::string(account)), executor);
    auto loaded = finishStoreTask(executor, reader.load(kStoreTestNow));
    // Exactly one entry is expected: zero means the change was lost, two that the retry recorded
    // it twice.
    return loaded && loaded->entries.size() == 1;
}

const StoreRow kStoreRows[] = {
    {"pins",
     [](const fs::path& data, ManualExecutor&) {
         auto store = std::make_shared<PinnedResultStore>(data / PinnedResultStore::fileName);
         // The pinned path is not looked for in the file. The marker of a hashed entry is, and
         // either of the two forms counts.
         return StoreUnderTest{[store] { store->togglePin("app:/usr/share/applications/firefox.desktop"); },
                               [store] { return storeFileText(store->fileURL()).find("hmac:") != std::string::npos ||
                                                storeFileText(store->fileURL()).find("sha256:") != std::string::npos; }};
     }},
    {"usage",
     [](const fs::path& data, ManualExecutor& executor) {
         const fs::path file = data / UsageStore::fileName;
         auto store = std::make_shared<UsageStore>(file, executor);
         // An empty JSON object or array takes two bytes, so more than two means that an entry was
         // written.
         return StoreUnderTest{
             [store, &executor] {
                 finishStoreTask(executor, store->recordSelection("app:/usr/share/applications/firefox.desktop",
                                                         std::chrono::system_clock::now()));
             },
             [file] { return storeFileText(file).size() > 2; }};
     }},
    {"search engines",
     [](const fs::path& data, ManualExecutor&) {
         auto store = std::make_shared<WebSearchEngineStore>(data);
         // The engine must be accepted although its write is refused at that moment: the store
         // takes the change in memory and the disk follows later. A failed ASSERT leaves just this
         // closure, not the test.
         return StoreUnderTest{[store] { ASSERT_TRUE(store->addCustomEngine("Mine", "https://m.example.com/?q={query}")); },
                               [data] { return storeFileText(data / WebSearchEngineStore::fileName).find("m.example.com") !=
                                               std::string::npos; }};
     }},
    {"website shortcuts",
     [](const fs::path& data, ManualExecutor&) {
         auto store = std::make_shared<WebsiteShortcutStore>(data);
         // As with the engines, adding has to succeed while the disk refuses, and the host name in
         // the file shows that the entry arrived.
         return StoreUnderTest{[store] { ASSERT_TRUE(store->addShortcut("Site", "", "https://site.example.com/")); },
                               [data] { return storeFileText(data / WebsiteShortcutStore::fileName).find("site.example.com") !=
                                               std::string::npos; }};
     }},
    {"snippets",
     [](const fs::path& data, ManualExecutor&) {
         auto store = std::make_shared<SnippetStore>(data);
         return StoreUnderTest{
             [store] {
                 // The snippet is built through the store's own validation, so the row does not
                 // depend on a value that the store would turn down.
                 auto snippet = store->validatedSnippet(Uuid::random(), std::chrono::system_clock::now(), "签名",
                                                        "sig", "此致敬礼");
                 ASSERT_TRUE(snippet);
                 // This changes the list in memory. The write is attempted by save() afterwards,
                 // so leaving that call out would leave nothing to retry.
                 store->snippets.mutate([&](std::vector<LocalSnippet>& all) { all.push_back(*snippet); });
                 store->save();
             },
             [data] { return storeFileText(data / SnippetStore::fileName).find("此致敬礼") != std::string::npos; }};
     }},
    {"application purposes",
     [](const fs::path& data, ManualExecutor&) {
         const fs::path file = data / UserApplicationPurposeStore::fileName;
         auto store = std::make_shared<UserApplicationPurposeStore>(file);
         return StoreUnderTest{
             [store] { (void)store->save({"app:org.example.Editor", "写作", {"写小说"}}); },
             [file] { return storeFileText(file).find("写小说") != std::string::npos; }};
     }},
    {"aliases (settings file)",
     [](const fs::path& data, ManualExecutor&) {
         // AliasStore is handed a plain reference to these preferences, so the closures hold the
         // shared pointer too and keep them alive.
         std::shared_ptr<platform::JsonFilePreferences> defaults =
             platform::JsonFilePreferences::open(data / platform::JsonFilePreferences::kFileName);
         auto store = std::make_shared<AliasStore>(*defaults);
         // This row has its own retry closure: the settings file writes its pending change when
         // retryPendingWrite() is called on it, and the loop does that through `alsoRetry`.
         return StoreUnderTest{[store, defaults] { store->setAliases({"浏览器"}, "app:/usr/share/applications/firefox.desktop"); },
                               [defaults] {
                                   // A fresh read of the file, as the next start would do.
                                   auto reread = platform::JsonFilePreferences::open(defaults->file());
                                   return AliasStore(*reread).aliases("app:/usr/share/applications/firefox.desktop") ==
                                          std::vector<std::string>{"浏览器"};
                               },
                               [defaults] { (void)defaults->retryPendingWrite(); }};
     }},
    {"search history",
     [](const fs::path& data, ManualExecutor& executor) {
         // Writer and reader share one secret store. With a second one the reader would not find
         // the key and an entry on disk would look lost.
         auto secrets = std::make_shared<testing::FakeSecretStore>();
         const fs::path file = data / LocalSearchHistoryStore::fileName;
         constexpr std::string_view account = LocalSearchHistoryStore::keychainAccount;
         auto persistence = std::make_shared<LocalSearchHistoryPersistence>(
             EncryptedHistoryFile(file, secrets, std::string(account)), executor);
         // The result of record() is dropped, because the write is refused at that time and the
         // file is judged later by `written`.
         return StoreUnderTest{
             [persistence, &executor] {
                 (void)finishStoreTask(executor, persistence->record({Uuid::random(), "预算", kStoreTestNow}, kStoreTestNow));
             },
             [file, secrets, &executor] {
                 // Runs the load on the same executor as the store. That moves no time, so the
                 // check cannot set off a retry round.
                 return historyHolds<LocalSearchHistoryEntry>(file, secrets, account, executor);
             }};
     }},
    {"calculation history",
     [](const fs::path& data, ManualExecutor& executor) {
         // The same arrangement as for the search history, with its own file, account and entry
         // type.
         auto secrets = std::make_shared<testing::FakeSecretStore>();
         const fs::path file = data / CalculationHistoryStore::fileName;
         constexpr std::string_view account = CalculationHistoryStore::keychainAccount;
         auto persistence = std::make_shared<CalculationHistoryPersistence>(
             EncryptedHistoryFile(file, secrets, std::string(account)), executor);
         return StoreUnderTest{
             [persistence, &executor] {
                 // Recorded and later loaded at the same fixed moment, so no limit on age can
                 // remove it before the check.
                 CalculationHistoryEntry entry{Uuid::random(), "1+2", "1+2", "3", CalculationKind::arithmetic,
                                               kStoreTestNow};
                 (void)finishStoreTask(executor, persistence->record(std::move(entry), kStoreTestNow));
             },
             [file, secrets, &executor] {
                 return historyHolds<CalculationHistoryEntry>(file, secrets, account, executor);
             }};
     }},
    {"bookmark vault",
     [](const fs::path& data, ManualExecutor&) {
         const fs::path folder = data / "Tavrin" / BrowserBookmarkVaultFiles::folderName;
         auto secrets = std::make_shared<testing::FakeSecretStore>();
         const Uuid id = Uuid::random();
         // The snapshot holds a single bookmark. What the row follows is the reading switch stored
         // with it, not the bookmark.
         const BrowserBookmarkSnapshot snapshot = testing::makeSnapshot(id, {{"Docs", "https://docs.example.com/"}});
         // The vault's own executor is not needed: its bodies run here.
         static ManualExecutor unused;
         // The executor is static because the vault receives it by reference and lives on in the
         // closures after this function has returned.
         auto vault = std::make_shared<BrowserBookmarkVault>(std::make_shared<BrowserBookmarkVaultFiles>(folder),
                                                             secrets, unused);
         // Saved while the disk still takes writes, so the later change finds a file to read.
         // EXPECT is used because an ASSERT returns without a value, which a function returning a
         // StoreUnderTest does not allow.
         EXPECT_TRUE(vault->saveSnapshotNow(snapshot));
         // The change reads the stored snapshot, turns its switch off and writes it back. That is
         // why the row needs a full disk, which still allows reading, and not a folder moved away.
         return StoreUnderTest{[vault, id] { ASSERT_TRUE(vault->setReadingEnabledNow(false, id)); },
                               [data, folder, secrets, id] {
                                   // The file as the next start reads it: copied to a folder of
                                   // its own, where no pending write stands in for it.
                                   const fs::path copy = data / "vault-as-on-disk";
                                   // The check runs twice in the test, before and after the retry,
                                   // so the copy of the first call has to go.
                                   fs::remove_all(copy);
                                   fs::create_directory(copy);
                                   // Gives the owner full rights and takes away those of everyone
                                   // else, whatever the process's default mask left.
                                   fs::permissions(copy, fs::perms::owner_all);
                                   const std::string name = id.toLowerString() + ".enc";
                                   fs::copy_file(folder / name, copy / name);
                                   static ManualExecutor unused;
                                   BrowserBookmarkVault reread(std::make_shared<BrowserBookmarkVaultFiles>(copy),
                                                               secrets, unused);
                                   auto loaded = reread.loadSnapshotNow(id);
                                   // Before the retry the file still holds the first snapshot,
                                   // with reading enabled, so a file that merely loads is not
                                   // enough: the switch must be off.
                                   return loaded && *loaded && !(*loaded)->source.readingEnabled;
                               }};
     },
     true},
};

TEST(PendingStoreWrites, AChangeTheDiskRefusedIsWrittenOnceItTakesWritesAgain) {
    for (const StoreRow& row : kStoreRows) {
        SCOPED_TRACE(row.name);
        // Every row gets a new folder, executor and clock, so no file or timer passes from one
        // store to the next.
        testing::TemporaryFolder home;
        const fs::path data = home / "data";
        fs::create_directories(data);
        ManualExecutor executor;
        VirtualClock clock(executor);
        StoreUnderTest store = row.open(data, executor);
        CancellationSource stop;
        // The loop starts at virtual time zero and then waits, so each advance by one interval
        // below brings exactly one round.
        spawn(executor, retryPendingWritesEvery(clock, kPendingWriteRetryInterval, stop.token(), store.alsoRetry));
        executor.runUntilIdle();

        testing::RefusingFolder refusing(data);
        testing::FullDisk full;
        // Both kinds of refusal are prepared and the row picks one, so each refusal has its
        // matching release in `allow`.
        const auto refuse = [&] { row.readsBeforeWriting ? full.fill() : refusing.refuse(); };
        const auto allow = [&] { row.readsBeforeWriting ? full.drain() : refusing.allow(); };
        refuse();
        // The write is tried here and refused. The run to idle that follows finishes whatever the
        // store put on the executor.
        store.change();
        executor.runUntilIdle();
        // Still refused at the next round: nothing written, nothing lost.
        clock.advance(kPendingWriteRetryInterval);
        executor.runUntilIdle();
        // The disk is released before the check, since `written` needs the folder in its place,
        // and the vault's check needs room for its copy. No time passes in between, so the loop
        // has no chance to write first.
        allow();
        EXPECT_FALSE(store.written()) << "written while the disk refused it";

        // The first round after the release. The store is not called again, so the loop alone can
        // bring the change to disk.
        clock.advance(kPendingWriteRetryInterval);
        executor.runUntilIdle();
        EXPECT_TRUE(store.written()) << "the change never reached the disk";
        // The loop would otherwise wait for ever. It uses the clock and the store's closure, so it
        // has to end before they are destroyed.
        stop.cancel();
        executor.runUntilIdle();
        // Pending writes are kept for the whole process rather than for one store, so a leftover
        // would reach into the next row.
        EXPECT_EQ(platform::retryPendingWrites(), 0u);
    }
}

}  // namespace
}  // namespace tavrin
