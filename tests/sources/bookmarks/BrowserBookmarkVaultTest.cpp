// The vault and its files on a real private folder, with the keyring faked.

#include "sources/bookmarks/BrowserBookmarkVault.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/files/Files.h"
#include "sources/bookmarks/BookmarkSnapshots.h"
#include "support/files/FullDisk.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace tavrin {
namespace {

using testing::makeSnapshot;
using testing::TemporaryFolder;
using E = BrowserBookmarkVaultError;
using Kind = BrowserBookmarkVaultFileKind;
using Step = BrowserBookmarkVaultFiles::WriteStep;
namespace fs = std::filesystem;

// Stops everything after a chosen point, as a crash would: the storage and
// the keyring refuse every later call, so no clean-up runs.
struct Crash {
    // The default budget of about a billion is never used up by these tests, so a Crash given only
    // a writeStep stops at that step and nowhere else.
    int mutationsLeft = 1 << 30;
    std::optional<Step> writeStep;  // inside the sealed file's write
    bool happened = false;

    // Spends one unit of the budget for each save, write or remove. With mutationsLeft 2 the first
    // two calls pass (2, then 1) and the third finds 0, sets `happened` and is refused itself.
    // From then on the first check refuses everything.
    bool allow() {
        if (happened) return false;
        if (mutationsLeft-- <= 0) happened = true;
        return !happened;
    }
};

// Passes calls through to the real files until the crash. Reads cost no budget and only check
// `happened`, so a test's mutation count depends on writes and removals alone.
class CrashingStorage final : public BrowserBookmarkVaultStorage {
public:
    // The callback goes on `files_`, since `files` has already been moved from. It captures
    // `this`, and `crash_` is a reference, so the caller's Crash has to outlive the vault built on
    // this storage.
    CrashingStorage(std::shared_ptr<BrowserBookmarkVaultFiles> files, Crash& crash) : files_(std::move(files)), crash_(crash) {
        files_->setCrashPoint([this](Step step) {
            // An empty writeStep equals no step, so a crash set by budget alone passes through
            // here unchanged. Once a step matches, `happened` stays set, and clean-up attempted
            // after the broken write is refused too.
            if (crash_.writeStep == step) crash_.happened = true;
            return crash_.happened;
        });
    }
    std::expected<std::vector<Uuid>, E> storedSourceIDs() override {
        if (crash_.happened) return std::unexpected(E::unreadable);
        return files_->storedSourceIDs();
    }
    std::expected<std::optional<Bytes>, E> read(const Uuid& id, Kind kind) override {
        if (crash_.happened) return std::unexpected(E::unreadable);
        return files_->read(id, kind);
    }
    std::expected<void, E> write(std::span<const std::uint8_t> bytes, const Uuid& id, Kind kind) override {
        if (!crash_.allow()) return std::unexpected(E::saveFailed);
        return files_->write(bytes, id, kind);
    }
    std::expected<void, E> remove(const Uuid& id, Kind kind) override {
        if (!crash_.allow()) return std::unexpected(E::cleanupIncomplete);
        return files_->remove(id, kind);
    }

private:
    std::shared_ptr<BrowserBookmarkVaultFiles> files_;
    Crash& crash_;
};

// The keyring half of the same crash. What was saved before the stop stays in `base_`, which the
// fixture also holds, so a vault made later finds exactly the keys that were there at that moment.
class CrashingSecrets final : public platform::SecretStoring {
public:
    CrashingSecrets(std::shared_ptr<testing::FakeSecretStore> base, Crash& crash) : base_(std::move(base)), crash_(crash) {}
    std::expected<void, platform::SecretStoreError> save(std::string_view s, std::string_view v, std::string_view a) override {
        if (!crash_.allow()) return std::unexpected(platform::KeychainStoreError{});
        return base_->save(s, v, a);
    }
    std::expected<std::optional<std::string>, platform::SecretStoreError> read(std::string_view v, std::string_view a) override {
        if (crash_.happened) return std::unexpected(platform::KeychainStoreError{});
        return base_->read(v, a);
    }
    std::expected<bool, platform::SecretStoreError> contains(std::string_view v, std::string_view a) override {
        return base_->contains(v, a);
    }
    std::expected<void, platform::SecretStoreError> remove(std::string_view v, std::string_view a) override {
        if (!crash_.allow()) return std::unexpected(platform::KeychainStoreError{});
        return base_->remove(v, a);
    }

private:
    std::shared_ptr<testing::FakeSecretStore> base_;
    Crash& crash_;
};

class BrowserBookmarkVaultTest : public ::testing::Test {
protected:
    // A vault as after a (re)start of the program over the same folder and keyring.
    std::unique_ptr<BrowserBookmarkVault> restart() {
        // Each call builds a new files object, so nothing held by an earlier vault or its storage
        // is carried over. The keyring is passed as it is now, so a test that replaces it must do
        // so before calling this.
        return std::make_unique<BrowserBookmarkVault>(std::make_shared<BrowserBookmarkVaultFiles>(folder), keyring,
                                                      executor);
    }
    // Storage and keyring share one Crash, so the budget counts their changes together, in the
    // order the vault makes them. That is what lets one number stand for a point between a file
    // write and a key save.
    std::unique_ptr<BrowserBookmarkVault> crashing(Crash& crash) {
        return std::make_unique<BrowserBookmarkVault>(
            std::make_shared<CrashingStorage>(std::make_shared<BrowserBookmarkVaultFiles>(folder), crash),
            std::make_shared<CrashingSecrets>(keyring, crash), executor);
    }
    // Lists every name in the folder, including markers, temporary files and kept copies, so an
    // empty result means nothing at all was left. A folder not yet made counts as empty, as
    // iterating it would throw. Sorting is needed because directory order is unspecified.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared before `folder`, whose initialiser uses it; members are initialised in
    // order of declaration.
    TemporaryFolder home;
    fs::path folder = home / "Tavrin/browser-bookmarks-v1";
    std::shared_ptr<testing::FakeSecretStore> keyring = std::make_shared<testing::FakeSecretStore>();
    ManualExecutor executor;
    // The id contains letters, so its upper-case and lower-case file names differ; the test of
    // foreign names relies on that.
    Uuid id = *Uuid::fromString("0A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");
    BrowserBookmarkSnapshot first = makeSnapshot(id, {{"GitHub", "https://github.com/"}});
    BrowserBookmarkSnapshot second = makeSnapshot(id, {{"GitLab", "https://gitlab.com/", {"开发"}}});
};

TEST_F(BrowserBookmarkVaultTest, StoresEncryptedAndReadsBack) {
    auto vault = restart();
    // A folder that does not exist yet reads as no sources, not as an error, and an unknown source
    // loads as an empty optional inside a successful result.
    EXPECT_EQ(vault->storedSourceIDsNow().value(), std::vector<Uuid>{});
    EXPECT_EQ(vault->loadSnapshotNow(id).value(), std::nullopt);
    ASSERT_TRUE(vault->saveSnapshotNow(first));
    // The exact list also shows that the import marker and the temporary file are gone once a
    // first save succeeds.
    EXPECT_EQ(files(), std::vector<std::string>{id.toLowerString() + ".enc"});
    struct stat info{};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type from st_mode but keeps the set-id and sticky bits, so those
    // must be clear as well.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((folder / (id.toLowerString() + ".enc")).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // No plaintext on disk; the key is its own keyring item.
    std::ifstream in(folder / (id.toLowerString() + ".enc"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The lower-case word comes from the URL; the title is spelled "GitHub" and would not match
    // even in plain text.
    EXPECT_EQ(sealed.find("github"), std::string::npos);
    EXPECT_EQ(keyring->item(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(id))->size(), 44u);

    // Reading through a new vault proves that the data came from the folder and the keyring, not
    // from the memory of the vault that saved it.
    EXPECT_EQ(restart()->loadSnapshotNow(id).value(), first);
    ASSERT_TRUE(vault->saveSnapshotNow(second));
    EXPECT_EQ(restart()->loadSnapshotNow(id).value(), second);
    ASSERT_TRUE(vault->setReadingEnabledNow(false, id));
    EXPECT_FALSE(restart()->loadSnapshotNow(id).value()->source.readingEnabled);
    EXPECT_EQ(vault->storedSourceIDsNow().value(), std::vector<Uuid>{id});
}

TEST_F(BrowserBookmarkVaultTest, RefusesWhatItMustNotTrust) {
    auto vault = restart();
    ASSERT_TRUE(vault->saveSnapshotNow(first));
    const Uuid other = *Uuid::fromString("1A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");
    // A sealed file copied under another source's name does not open.
    keyring->put(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(other),
                 *keyring->item(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(id)));
    // The key was copied along with the file, so the lookup succeeds and the error is
    // `unreadable`, not `keyUnavailable`: the sealed content is tied to its source's id.
    fs::copy_file(folder / (id.toLowerString() + ".enc"), folder / (other.toLowerString() + ".enc"));
    EXPECT_EQ(vault->loadSnapshotNow(other).error(), E::unreadable);
    // A new source must not find a key already there.
    const Uuid third = *Uuid::fromString("2A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");
    keyring->put(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(third), "planted");
    EXPECT_EQ(vault->saveSnapshotNow(makeSnapshot(third, {})).error(), E::keyUnavailable);
    // The failed import must not clean up a key it did not create, so the value found there is
    // left as it was.
    EXPECT_EQ(keyring->item(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(third)), "planted");
    // Missing key; a file open to others; a widened folder.
    keyring->remove(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(other));
    EXPECT_EQ(vault->loadSnapshotNow(other).error(), E::keyUnavailable);
    ::chmod((folder / (id.toLowerString() + ".enc")).c_str(), 0644);
    EXPECT_EQ(vault->loadSnapshotNow(id).error(), E::unreadable);
    ::chmod((folder / (id.toLowerString() + ".enc")).c_str(), 0600);
    ::chmod(folder.c_str(), 0755);
    // The file is back at 0600 by now, so the folder's mode alone causes these two refusals.
    EXPECT_EQ(vault->storedSourceIDsNow().error(), E::unreadable);
    EXPECT_EQ(vault->loadSnapshotNow(id).error(), E::unreadable);
    BrowserBookmarkVaultFiles files(folder);
    // Goes to the files directly, past the vault. The marker has to be removed again before the
    // load below, or the source would count as pending removal.
    ASSERT_TRUE(files.write({}, id, Kind::removalMarker));  // a write sets the folder back to 0700
    ASSERT_TRUE(files.remove(id, Kind::removalMarker));
    EXPECT_EQ(vault->loadSnapshotNow(id).value(), first);
    // A folder replaced by a link is refused.
    fs::rename(folder, home / "elsewhere");
    // The link leads to the same folder with its valid contents, so only the link itself can be
    // the reason for the refusal.
    fs::create_directory_symlink(home / "elsewhere", folder);
    EXPECT_EQ(vault->storedSourceIDsNow().error(), E::unreadable);
}

TEST_F(BrowserBookmarkVaultTest, LimitsAndForeignFiles) {
    auto vault = restart();
    // Empty snapshots still count as sources. The limit is 32, so the 33rd new id is refused.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(vault->saveSnapshotNow(makeSnapshot(Uuid::random(), {})));
    EXPECT_EQ(vault->saveSnapshotNow(first).error(), E::limitExceeded);
    // Upper-case and foreign names are ignored by the listing.
    std::ofstream(folder / (id.toString() + ".enc")).put('x');
    std::ofstream(folder / "notes.txt").put('x');
    // Still 32 and not 34: neither of the two added files counts.
    EXPECT_EQ(vault->storedSourceIDsNow()->size(), 32u);
    EXPECT_TRUE(vault->removeAllSourcesNow());
    EXPECT_TRUE(vault->storedSourceIDsNow()->empty());
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(vault->removeSourceNow(Uuid::random()));  // nothing stored: fine
    // Removing an unknown source succeeds, but changing its flag fails, because there is no stored
    // snapshot to change.
    EXPECT_EQ(vault->setReadingEnabledNow(false, id).error(), E::unreadable);
}

// A first import stopped at every step, then the program started again:
// the source is either stored completely or shows as unfinished, and
// revoking it leaves nothing behind.
TEST_F(BrowserBookmarkVaultTest, FirstImportSurvivesACrashAtEveryStep) {
    // `mutations` is the number of changes allowed before the stop, `step` an optional stop inside
    // the sealed file's write, and `stored` whether the import should have succeeded.
    struct Point {
        const char* name;
        int mutations;
        std::optional<Step> step;
        bool stored;
    };
    // A first import makes four changes: import marker written, key saved, sealed file written,
    // marker removed. With 3 and a step, the third change begins and breaks off at that step; with
    // 3 and no step it completes and the marker's removal is refused. With 4 nothing is refused.
    const Point points[] = {
        {"before the import marker", 0, std::nullopt, false},
        {"before the key", 1, std::nullopt, false},
        {"temporary file created", 3, Step::temporaryCreated, false},
        {"written", 3, Step::written, false},
        {"synced", 3, Step::synced, false},
        {"renamed", 3, Step::renamed, false},
        {"folder synced", 3, Step::folderSynced, false},
        {"before the marker removal", 3, std::nullopt, false},
        {"complete", 4, std::nullopt, true},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        fs::remove_all(folder);
        keyring = std::make_shared<testing::FakeSecretStore>();
        Crash crash{.mutationsLeft = point.mutations, .writeStep = point.step};
        // The crashing vault is a temporary and is gone after this statement, so only the folder
        // and the keyring carry over to the restart.
        auto result = crashing(crash)->saveSnapshotNow(first);
        EXPECT_EQ(result.has_value(), point.stored);

        auto vault = restart();
        auto loaded = vault->loadSnapshotNow(id);
        if (point.stored) {
            EXPECT_EQ(loaded.value(), first);
        } else {
            // Stopped before the marker, the source is simply absent; stopped later, the marker
            // makes it pending. This holds even after the rename, when a complete sealed file is
            // already in place, so a loaded snapshot here would be a failure.
            EXPECT_TRUE(!loaded ? loaded.error() == E::pendingRemoval : !loaded->has_value());
        }
        ASSERT_TRUE(vault->removeSourceNow(id));
        EXPECT_TRUE(files().empty());
        EXPECT_FALSE(keyring->item(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(id)));
    }
}

TEST_F(BrowserBookmarkVaultTest, UpdateLeavesOldOrNewAfterACrash) {
    // No budget is set, so only the step stops the write. The source already exists, and an
    // interrupted update must leave it loadable, not pending as an interrupted first import would
    // be.
    for (Step step : {Step::temporaryCreated, Step::written, Step::synced, Step::renamed, Step::folderSynced}) {
        SCOPED_TRACE(static_cast<int>(step));
        fs::remove_all(folder);
        keyring = std::make_shared<testing::FakeSecretStore>();
        ASSERT_TRUE(restart()->saveSnapshotNow(first));
        Crash crash{.writeStep = step};
        EXPECT_FALSE(crashing(crash)->saveSnapshotNow(second));
        auto loaded = restart()->loadSnapshotNow(id);
        ASSERT_TRUE(loaded.has_value());
        // The rename is the point of change: the first three steps leave the old snapshot, the
        // last two the new one, although the save reported failure. The comparison relies on
        // Step's enumerators being declared in the order the write passes through them.
        EXPECT_EQ(**loaded, step >= Step::renamed ? second : first);
        // The next removal also sweeps the temporary file left behind.
        ASSERT_TRUE(restart()->removeSourceNow(id));
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(BrowserBookmarkVaultTest, InterruptedRemovalStaysVisibleUntilRepeated) {
    ASSERT_TRUE(restart()->saveSnapshotNow(first));
    Crash crash{.mutationsLeft = 2};  // marker written, key deleted, then stopped
    EXPECT_EQ(crashing(crash)->removeSourceNow(id).error(), E::cleanupIncomplete);
    auto vault = restart();
    // The key is already deleted, yet the error is not `keyUnavailable`: the marker takes
    // precedence. It also blocks saving, so a half-removed source cannot be brought back by a new
    // import.
    EXPECT_EQ(vault->loadSnapshotNow(id).error(), E::pendingRemoval);
    EXPECT_EQ(vault->saveSnapshotNow(second).error(), E::pendingRemoval);
    // The repeat has to accept that the key is already gone and still finish the rest.
    ASSERT_TRUE(vault->removeSourceNow(id));
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(vault->loadSnapshotNow(id).value(), std::nullopt);
}

// A file that cannot be opened gives an empty string, so a missing file fails a comparison with
// real content instead of throwing.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening for both reading and writing keeps the existing content; output mode alone would
// truncate the file. Offsets inside the file leave its length unchanged.
void overwriteByte(const fs::path& file, std::streamoff at, char value) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(at);
    out.put(value);
}

// A sealed file that no longer opens with its key is kept aside once per
// distinct damage, told with the copy, and stays in place; a source whose
// key is missing is not damaged and keeps nothing; the other sources load.
TEST_F(BrowserBookmarkVaultTest, DamagedSealedFileIsKeptAsideAndLeftInPlace) {
    std::vector<std::pair<fs::path, fs::path>> told;
    // The observer is set for the whole process and refers to the local `told`, so the last line
    // of this test clears it while `told` still exists.
    platform::setDamagedFileObserver([&told](const fs::path& damaged, const fs::path& kept) { told.emplace_back(damaged, kept); });
    auto vault = restart();
    const Uuid intact = *Uuid::fromString("1A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");
    ASSERT_TRUE(vault->saveSnapshotNow(first));
    ASSERT_TRUE(vault->saveSnapshotNow(makeSnapshot(intact, {{"Docs", "https://docs.example.com/"}})));
    const fs::path sealed = folder / (id.toLowerString() + ".enc");
    overwriteByte(sealed, 20, '\x5a');
    // Taken before the load, so the checks below can show that loading changed neither the damaged
    // file nor its bytes in the copy.
    const std::string damaged = fileBytes(sealed);

    EXPECT_EQ(vault->loadSnapshotNow(id).error(), E::unreadable);
    const fs::path copy = folder / (id.toLowerString() + ".enc.broken");
    EXPECT_EQ(fileBytes(copy), damaged);
    EXPECT_EQ(fileBytes(sealed), damaged) << "the damaged file itself must stay";
    struct stat info{};
    ASSERT_EQ(::stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(told, (std::vector<std::pair<fs::path, fs::path>>{{sealed, copy}}));
    EXPECT_TRUE(restart()->loadSnapshotNow(intact).value().has_value());
    // The copy is no source of its own.
    EXPECT_EQ(vault->storedSourceIDsNow().value(), (std::vector<Uuid>{id, intact}));

    // Found again at the next start: the same copy serves.
    EXPECT_EQ(restart()->loadSnapshotNow(id).error(), E::unreadable);
    EXPECT_FALSE(fs::exists(folder / (id.toLowerString() + ".enc.broken.2")));
    // Other damage: a second copy, the first untouched; something that is
    // no file of ours at a copy's name is passed over, never replaced.
    fs::create_directory(folder / (id.toLowerString() + ".enc.broken.2"));
    // Adds to the earlier damage at byte 20, so the content differs from the first copy. The
    // directory occupies suffix 2, so the new copy takes 3.
    overwriteByte(sealed, 30, '\x5b');
    EXPECT_EQ(restart()->loadSnapshotNow(id).error(), E::unreadable);
    EXPECT_EQ(fileBytes(copy), damaged);
    EXPECT_EQ(fileBytes(folder / (id.toLowerString() + ".enc.broken.3")), fileBytes(sealed));
    EXPECT_TRUE(fs::is_directory(folder / (id.toLowerString() + ".enc.broken.2")));

    // A missing key is no damage: nothing kept, nothing told.
    told.clear();
    keyring->remove(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(intact));
    EXPECT_EQ(restart()->loadSnapshotNow(intact).error(), E::keyUnavailable);
    EXPECT_FALSE(fs::exists(folder / (intact.toLowerString() + ".enc.broken")));
    EXPECT_TRUE(told.empty());

    // Revoking the damaged source removes its file; the copies stay.
    ASSERT_TRUE(vault->removeSourceNow(id));
    EXPECT_FALSE(fs::exists(sealed));
    // Removal sweeps temporary files but spares the kept copies, so the folder is not empty after
    // this one.
    EXPECT_EQ(fileBytes(copy), damaged);
    platform::setDamagedFileObserver({});
}

// An update the disk refuses stands: this process reads it, and the retry
// writes it once the disk takes writes; a first import it refuses is undone.
TEST_F(BrowserBookmarkVaultTest, RefusedUpdateIsKeptUntilTheDiskTakesIt) {
    auto vault = restart();
    ASSERT_TRUE(vault->saveSnapshotNow(first));
    const fs::path sealed = folder / (id.toLowerString() + ".enc");
    const std::string before = fileBytes(sealed);
    {
        testing::FullDisk disk;
        disk.fill();
        // Succeeds although nothing reached the file; until a retry gets through, the new snapshot
        // is held in memory only.
        ASSERT_TRUE(vault->saveSnapshotNow(second));
        EXPECT_EQ(vault->loadSnapshotNow(id).value(), second);
        const Uuid fresh = Uuid::random();
        EXPECT_FALSE(vault->saveSnapshotNow(makeSnapshot(fresh, {})));
        // The result is the number of writes still waiting. It is 1, not 2, because the refused
        // first import was undone and not queued.
        EXPECT_EQ(platform::retryPendingWrites(), 1u);
        disk.drain();
        // Free space alone writes nothing; the file changes only with the next retry.
        EXPECT_EQ(fileBytes(sealed), before);
        EXPECT_EQ(platform::retryPendingWrites(), 0u);
        EXPECT_FALSE(keyring->item(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(fresh)));
    }
    EXPECT_NE(fileBytes(sealed), before);
    EXPECT_EQ(restart()->loadSnapshotNow(id).value(), second);
    EXPECT_EQ(files(), std::vector<std::string>{id.toLowerString() + ".enc"});

    // Revoked while pending: the pending write goes with it.
    {
        testing::FullDisk disk;
        disk.fill();
        ASSERT_TRUE(vault->saveSnapshotNow(first));
    }
    ASSERT_TRUE(vault->removeSourceNow(id));
    // Retrying before listing the files matters: a pending write that outlived the removal would
    // bring the sealed file back, and the next check would see it.
    EXPECT_EQ(platform::retryPendingWrites(), 0u);
    EXPECT_TRUE(files().empty());
}

TEST_F(BrowserBookmarkVaultTest, OperationsRunOnTheVaultExecutor) {
    auto vault = restart();
    // The optional separates a save that never finished from one that failed, so the assertion
    // below tests both levels.
    std::optional<BrowserBookmarkVault::Result<void>> saved;
    spawn(executor, [&]() -> Task<> { saved = co_await vault->saveSnapshot(first); });
    // The coroutine refers to locals of this test, so it has to finish here, before they go out of
    // scope.
    executor.runUntilIdle();
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ(vault->loadSnapshotNow(id).value(), first);
}

}  // namespace
}  // namespace tavrin
