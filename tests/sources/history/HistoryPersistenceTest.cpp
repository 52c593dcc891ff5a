// The encrypted history file and its persistence object, on real files in a
// private folder and a fake secret store.

#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"

#include "HistoryTestSupport.h"
#include "core/secrets/SecretStatus.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavrin {
namespace {

using history_test::kNow;
using history_test::openSealedFile;
using history_test::putKey;
using history_test::runToEnd;
using history_test::writeSealedFile;
using testing::FakeSecretStore;
using Op = FakeSecretStore::Operation;
using Snapshot = LocalSearchHistoryPersistence::ResultSnapshot;
using namespace std::chrono_literals;

// Account and service together name the key's item. The persistence, `putKey`, `openSealedFile`
// and `keyText` must agree on the account, or a planted key is not found and a load ends in
// `missingEncryptionKey`.
constexpr std::string_view kAccount = LocalSearchHistoryStore::keychainAccount;
constexpr std::string_view kService = EncryptedHistoryFile::keychainService;
// A keyring that answers with a failure, as opposed to one that has no such item. The tests
// compare it for equality, so the error has to come through the persistence unchanged.
const platform::SecretStoreError kKeyringDown(
    platform::KeychainStoreError::unexpectedStatus(platform::secret_status::kInternal));

// The result is dereferenced without a check, so call it only where the file must be there and
// readable.
Bytes fileBytes(const std::filesystem::path& path) { return *platform::readFile(path, 1u << 24); }

// The plain text of a history file, built by hand so that a test can also ask for a version the
// reader refuses. It is not encrypted: it goes to disk through `writeSealedFile`.
std::string envelopeOf(const std::vector<LocalSearchHistoryEntry>& entries, int version = 1) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& e : entries) array.push_back(toJson(e));
    return nlohmann::json{{"schemaVersion", version}, {"entries", array}}.dump();
}

// The id is new on each call, so a test that later deletes an entry has to take the id from a
// loaded or recorded result.
LocalSearchHistoryEntry entry(std::string query, HistoryTimePoint createdAt) {
    return {Uuid::random(), std::move(query), createdAt};
}

// Passes everything to the fake except the n-th read, which fails.
class FailingNthRead : public platform::SecretStoring {
public:
    FailingNthRead(std::shared_ptr<FakeSecretStore> base, int failing, platform::SecretStoreError error)
        : base_(std::move(base)), failing_(failing), error_(std::move(error)) {}
    std::expected<void, platform::SecretStoreError> save(std::string_view secret, std::string_view service,
                                                         std::string_view account) override {
        return base_->save(secret, service, account);
    }
    std::expected<std::optional<std::string>, platform::SecretStoreError> read(std::string_view service,
                                                                               std::string_view account) override {
        // The count goes up before the comparison, so reads are numbered from one, and exactly one
        // fails: with `failing_` 2, the first read passes, the second fails and the third passes
        // again. The failing read never reaches the fake.
        if (++reads_ == failing_) return std::unexpected(error_);
        return base_->read(service, account);
    }
    std::expected<bool, platform::SecretStoreError> contains(std::string_view service,
                                                             std::string_view account) override {
        return base_->contains(service, account);
    }
    std::expected<void, platform::SecretStoreError> remove(std::string_view service,
                                                           std::string_view account) override {
        return base_->remove(service, account);
    }

private:
    // Shared with the fixture, so a test can look at the same items directly while the persistence
    // goes through this wrapper.
    std::shared_ptr<FakeSecretStore> base_;
    int failing_;
    platform::SecretStoreError error_;
    int reads_ = 0;
};

// The folder, the fake keyring and the executor outlast the persistence objects made from them. A
// second `makePersistence()` therefore acts as the next run of the application: it has the same
// file and key but no list in memory. Work is driven by `runToEnd` on the manual executor, so each
// operation has finished before the next check.
class HistoryPersistenceTest : public ::testing::Test {
protected:
    std::shared_ptr<LocalSearchHistoryPersistence> makePersistence() {
        return std::make_shared<LocalSearchHistoryPersistence>(
            EncryptedHistoryFile(file, secrets, std::string(kAccount)), executor);
    }
    // Looks at the item behind the persistence's back; nullopt means that there is no item.
    std::optional<std::string> keyText() const { return secrets->item(kService, kAccount); }

    LocalSearchHistoryPersistence::Result load(LocalSearchHistoryPersistence& p) { return runToEnd(executor, p.load(kNow)); }
    // `at` is the date of the entry, while retention is judged at the fixed `kNow`, so results do
    // not depend on the day the test runs.
    LocalSearchHistoryPersistence::Result record(LocalSearchHistoryPersistence& p, std::string query,
                                                 HistoryTimePoint at = kNow) {
        return runToEnd(executor, p.record(entry(std::move(query), at), kNow));
    }

    testing::TemporaryFolder folder;
    // Built from `folder`, which must stay declared above it. The "Tavrin" folder does not exist
    // at first: tests that plant a file create it themselves, and the others leave that to the
    // first record.
    std::filesystem::path file = folder / "Tavrin" / std::string(LocalSearchHistoryStore::fileName);
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    ManualExecutor executor;
};

// A 32-byte key in Base64 takes 11 groups of four characters, 44 in all. The last group holds only
// two bytes (32 = 10 * 3 + 2), hence the single '=' at the end.
TEST_F(HistoryPersistenceTest, FirstRecordMakesAKeyAndAPrivateSealedFileWithAFreshNonceEachWrite) {
    auto persistence = makePersistence();
    ASSERT_EQ(load(*persistence), Snapshot{});
    EXPECT_EQ(secrets->calls(Op::read), 0) << "no file: the keyring is not asked";

    ASSERT_TRUE(record(*persistence, "报告 2024/Q1"));
    const auto key = keyText();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 44u);
    EXPECT_EQ(key->back(), '=');
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const Bytes first = fileBytes(file);

    ASSERT_TRUE(record(*persistence, "预算"));
    const Bytes second = fileBytes(file);
    EXPECT_EQ(keyText(), key) << "the key is kept";
    // The file begins with its 12-byte nonce. Both writes use the same key, so the nonce has to
    // change between them.
    EXPECT_NE(Bytes(first.begin(), first.begin() + 12), Bytes(second.begin(), second.begin() + 12));

    // A new object (the next run) reads the same list back.
    auto reloaded = load(*makePersistence());
    ASSERT_TRUE(reloaded);
    ASSERT_EQ(reloaded->entries.size(), 2u);
    EXPECT_EQ(reloaded->entries[0].query, "预算");
    EXPECT_EQ(reloaded->entries[1].query, "报告 2024/Q1");
    EXPECT_EQ(openSealedFile(file, *secrets, kAccount)["schemaVersion"], 1);
}

// A damaged history is kept aside, byte for byte, under the next free
// number (every damage keeps its own copy), and the history starts anew
// under the same key: the run's new entries are written, not dropped.
TEST_F(HistoryPersistenceTest, DamagedFilesAreKeptAsNumberedCopiesAndANewHistoryStarts) {
    // The key stays good in the keyring for all the cases; only the file is damaged. This is what
    // separates them from the tests below, where the key is missing or cannot be read.
    const auto key = putKey(*secrets, kAccount);
    std::filesystem::create_directories(file.parent_path());
    const std::string valid = envelopeOf({entry("a", kNow)});
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    // The cases cover each stage of opening a file: its length (27 bytes, one less than a 12-byte
    // nonce and a 16-byte tag), its authentication, its schema version and its entries. The last
    // two decrypt properly and fail only afterwards, yet count as damage too.
    const Case cases[] = {
        {"one byte flipped",
         [&] {
             writeSealedFile(file, key, valid);
             Bytes bytes = fileBytes(file);
             // Byte 20 lies behind the nonce. One changed bit is enough for authentication to
             // fail.
             bytes[20] ^= 0x01;
             ASSERT_TRUE(platform::writeFileAtomically(file, bytes, 0600));
         }},
        {"shorter than nonce and tag", [&] { ASSERT_TRUE(platform::writeFileAtomically(file, Bytes(27, 7), 0600)); }},
        {"sealed under another key", [&] { writeSealedFile(file, *SymmetricKey::random(), valid); }},
        {"schema version 2", [&] { writeSealedFile(file, key, envelopeOf({entry("a", kNow)}, 2)); }},
        {"entry without a date",
         [&] { writeSealedFile(file, key, R"({"schemaVersion":1,"entries":[{"id":")" + Uuid::random().toString() + R"(","query":"a"}]})"); }},
    };
    std::vector<std::pair<std::filesystem::path, Bytes>> copies;
    for (const Case& c : cases) {
        c.prepare();
        // Read before the load, because the load sets the damaged file aside.
        const Bytes before = fileBytes(file);
        auto persistence = makePersistence();
        auto loaded = load(*persistence);
        // Damage is not reported as a failure: the load succeeds with an empty list, so that
        // recording can go on.
        ASSERT_TRUE(loaded) << c.what << ": " << debugDescription(loaded.error());
        EXPECT_TRUE(loaded->entries.empty()) << c.what;
        std::filesystem::path copy = file;
        // The first copy has no number and the second is number 2: the names run ".broken",
        // ".broken.2", and so on to ".broken.5" for the fifth case. The copies of earlier cases
        // stay in the folder, which is what forces the next number.
        copy += copies.empty() ? std::string(".broken") : ".broken." + std::to_string(copies.size() + 1);
        EXPECT_EQ(fileBytes(copy), before) << c.what;
        copies.emplace_back(copy, before);

        auto recorded = record(*persistence, "new");
        ASSERT_TRUE(recorded) << c.what;
        EXPECT_EQ(recorded->entries.size(), 1u) << c.what;
        // Even a file sealed under another key does not cause the stored key to be replaced.
        EXPECT_EQ(keyText(), base64Encode(key.bytes())) << c.what;
        EXPECT_EQ(openSealedFile(file, *secrets, kAccount)["entries"].size(), 1u) << c.what;
    }
    // A later damage never replaced an earlier copy.
    for (const auto& [copy, bytes] : copies) EXPECT_EQ(fileBytes(copy), bytes) << copy;
}

// Intact files whose key the keyring does not give now are not damage: they
// stay where they are, with no copy made.
TEST_F(HistoryPersistenceTest, AFileWhoseKeyIsUnavailableIsLeftInPlaceWithNoCopy) {
    const auto key = putKey(*secrets, kAccount);
    std::filesystem::create_directories(file.parent_path());
    writeSealedFile(file, key, envelopeOf({entry("kept", kNow)}));
    const Bytes before = fileBytes(file);
    // The load's first read is the one that opens the file, so failing number 1 leaves it without
    // a key.
    auto down = std::make_shared<FailingNthRead>(secrets, 1, kKeyringDown);
    auto persistence = std::make_shared<LocalSearchHistoryPersistence>(
        EncryptedHistoryFile(file, down, std::string(kAccount)), executor);
    // Here the load must fail. An empty list would look like a history without entries, and a
    // later write could replace the intact file.
    EXPECT_FALSE(load(*persistence));
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".broken"));
}

// A new key could not open the old file, and saving one would overwrite whatever item is there.
// Load and record therefore both refuse until the user clears the history.
TEST_F(HistoryPersistenceTest, AFileWhoseKeyIsGoneIsNeverGivenANewKeyUntilCleared) {
    const auto key = putKey(*secrets, kAccount);
    std::filesystem::create_directories(file.parent_path());
    writeSealedFile(file, key, envelopeOf({entry("old", kNow)}));
    // Three ways to have no usable key: the item is deleted, its text does not decode, or it
    // decodes to the wrong length ("AAAA" gives 3 bytes, not 32).
    for (const char* bad : {"", "not base64!", "AAAA"}) {
        if (*bad) secrets->put(kService, kAccount, bad);
        else ASSERT_TRUE(secrets->remove(kService, kAccount));
        auto persistence = makePersistence();
        EXPECT_EQ(load(*persistence).error(), HistoryFailure(EncryptedHistoryError::missingEncryptionKey)) << bad;
        EXPECT_EQ(record(*persistence, "new").error(), HistoryFailure(EncryptedHistoryError::missingEncryptionKey));
        EXPECT_EQ(keyText(), *bad ? std::optional<std::string>(bad) : std::nullopt) << "the item is not replaced";
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    // A clear removes file and key without loading; the next record starts over.
    auto persistence = makePersistence();
    // This object has never loaded, so the clear cannot depend on being able to decrypt the file.
    ASSERT_EQ(runToEnd(executor, persistence->clear()), Snapshot{});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(keyText());
    auto recorded = record(*persistence, "new");
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->entries.size(), 1u);
    EXPECT_EQ(keyText()->size(), 44u);
}

TEST_F(HistoryPersistenceTest, LoadTrimsByTheRetentionRuleAndWritesTheShorterListBack) {
    const auto key = putKey(*secrets, kAccount);
    std::filesystem::create_directories(file.parent_path());
    std::vector<LocalSearchHistoryEntry> many;
    // The entries are a minute apart, so the oldest is 204 minutes old and far inside the
    // retention window. Only the limit of 200 entries can drop any.
    for (int i = 0; i < 205; ++i) many.push_back(entry(std::to_string(i), kNow - 1min * i));
    writeSealedFile(file, key, envelopeOf(many));
    auto loaded = load(*makePersistence());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->entries.size(), 200u);
    EXPECT_FALSE(loaded->didFailMaintenance);
    EXPECT_EQ(openSealedFile(file, *secrets, kAccount)["entries"].size(), 200u) << "rewritten at once";

    // All expired: the rewrite of an empty list removes file and key.
    writeSealedFile(file, *SymmetricKey::fromBytes(*base64Decode(*keyText())),
                    envelopeOf({entry("ancient", kNow - 24h * 31), entry("future", kNow + 1min)}));
    // One entry is 31 days old and the other lies a minute in the future, so both fall outside the
    // window and nothing is left to keep.
    loaded = load(*makePersistence());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->entries.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(keyText());
}

// Trimming is upkeep: when its write fails, the user still gets the trimmed list, with
// `didFailMaintenance` set. A read that timed out is different and fails the whole load, although
// the file had already been opened.
TEST_F(HistoryPersistenceTest, AFailedTrimWriteStillLoadsButSaysSoUnlessTheKeyringIsStuck) {
    const auto key = putKey(*secrets, kAccount);
    std::filesystem::create_directories(file.parent_path());
    const std::string expired = envelopeOf({entry("kept", kNow), entry("expired", kNow - 24h * 40)});
    // The load reads the key once to open the file; the trim write reads it
    // again, and that second read fails.
    auto loadWithFailingWrite = [&](platform::SecretStoreError error) {
        // Written anew for each call, so both errors meet the same untrimmed file.
        writeSealedFile(file, key, expired);
        auto reads = std::make_shared<FailingNthRead>(secrets, 2, error);
        LocalSearchHistoryPersistence persistence(EncryptedHistoryFile(file, reads, std::string(kAccount)), executor);
        return runToEnd(executor, persistence.load(kNow));
    };

    auto loaded = loadWithFailingWrite(kKeyringDown);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->didFailMaintenance);
    ASSERT_EQ(loaded->entries.size(), 1u);
    // The list in memory has one entry and the file still has two.
    EXPECT_EQ(openSealedFile(file, *secrets, kAccount)["entries"].size(), 2u) << "the file keeps the longer list";

    const platform::SecretStoreError stuck(platform::BoundedSecretStoreError::readTimedOut(2));
    EXPECT_EQ(loadWithFailingWrite(stuck).error(), HistoryFailure(stuck));
}

// The list in memory runs ahead of the file after a failed write. It goes from [first] to [second,
// first], then to [second] after the deletion, and the last record writes [third, second] in one
// go.
TEST_F(HistoryPersistenceTest, FailedWritesKeepTheChangeForTheNextSuccessfulWrite) {
    auto persistence = makePersistence();
    ASSERT_TRUE(record(*persistence, "first"));
    const Bytes before = fileBytes(file);

    secrets->failNext(Op::read, kKeyringDown);
    auto failed = record(*persistence, "second");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), HistoryFailure(kKeyringDown));
    EXPECT_EQ(fileBytes(file), before);

    // Set before the load on purpose: this object already holds its list, so the load does not
    // read the key and the failure is left for the deletion. Index 1 is "first", since "second"
    // stayed in the list although its write failed.
    secrets->failNext(Op::read, kKeyringDown);
    auto first = load(*persistence)->entries[1];
    EXPECT_FALSE(runToEnd(executor, persistence->deleteEntry(first.id, kNow)));

    ASSERT_TRUE(record(*persistence, "third"));
    auto queries = openSealedFile(file, *secrets, kAccount)["entries"];
    // Both failed changes have now reached the file: "second" is there and "first" is gone.
    ASSERT_EQ(queries.size(), 2u) << queries.dump();
    EXPECT_EQ(queries[0]["query"], "third");
    EXPECT_EQ(queries[1]["query"], "second");
}

TEST_F(HistoryPersistenceTest, DeletingTheLastEntryRemovesFileAndKeyAndARecordMakesThemAgain) {
    auto persistence = makePersistence();
    auto recorded = record(*persistence, "only");
    ASSERT_TRUE(recorded);
    // Taken before the deletion, to show below that the next key is a new one and not the old one
    // saved again.
    const auto oldKey = keyText();
    auto deleted = runToEnd(executor, persistence->deleteEntry(recorded->entries[0].id, kNow));
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(deleted->entries.empty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(keyText());

    ASSERT_TRUE(record(*persistence, "again"));
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(keyText());
    EXPECT_NE(keyText(), oldKey);
}

// The clear removes the file first and the key second. When the second step fails, the error is
// reported, but the entries are already gone from disk and must go from memory as well.
TEST_F(HistoryPersistenceTest, AClearWhoseKeyDeletionFailsStillForgetsTheErasedHistory) {
    auto persistence = makePersistence();
    ASSERT_TRUE(record(*persistence, "secret one"));
    ASSERT_TRUE(record(*persistence, "secret two"));

    secrets->failNext(Op::remove, kKeyringDown);
    auto cleared = runToEnd(executor, persistence->clear());
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error(), HistoryFailure(kKeyringDown));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(keyText()) << "the key survived the failed deletion";

    // The next record must not bring the erased entries back.
    auto recorded = record(*persistence, "after");
    ASSERT_TRUE(recorded);
    // With the old list still in memory this would be three entries, and the write would put the
    // erased ones back on disk.
    ASSERT_EQ(recorded->entries.size(), 1u);
    const auto stored = openSealedFile(file, *secrets, kAccount)["entries"];
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["query"], "after");
}

// The key may only go once the file is gone; otherwise a file would be left that nothing can open.
TEST_F(HistoryPersistenceTest, AClearThatCannotRemoveTheFileKeepsKeyAndList) {
    auto persistence = makePersistence();
    ASSERT_TRUE(record(*persistence, "kept"));
    // A folder where the file was cannot be removed as a file (even by root).
    std::filesystem::remove(file);
    // The folder needs something inside it, because `std::filesystem::remove` and its like do
    // delete an empty folder.
    std::filesystem::create_directories(file / "inside");
    auto cleared = runToEnd(executor, persistence->clear());
    ASSERT_FALSE(cleared);
    // The error is the file's and not the keyring's: the clear stopped at its first step.
    EXPECT_TRUE(std::holds_alternative<platform::FileError>(cleared.error()));
    EXPECT_TRUE(keyText());
    // The path is now a folder, so this entry can only come from the list in memory.
    EXPECT_EQ(load(*persistence)->entries.size(), 1u);
}

}  // namespace
}  // namespace tavrin
