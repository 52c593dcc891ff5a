// Runs against the gnome-keyring daemon of scripts/with-peers.sh: a private
// session bus whose default collection is unlocked and where no unlock prompt
// can be answered (the prompter fails at once).

#include "platform/linux/libsecret/SecretServiceEngine.h"

#include "core/base/Uuid.h"
#include "core/secrets/BoundedSecretStore.h"
#include "core/secrets/KeychainStore.h"
#include "core/stores/PersistenceKeys.h"
#include "core/secrets/SecretStatus.h"
#include "support/secrets/OwnServiceSecretStore.h"
#include "support/secrets/TestKeyring.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace tavrin {
namespace {

using ReadResult = std::expected<std::optional<std::string>, platform::SecretStoreError>;

using platform::KeychainStoreError;
using platform::SecretStoreError;
namespace status = platform::secret_status;

std::shared_ptr<platform::SecretEngine> connect() {
    auto engine = platform::makeSecretServiceEngine();
    if (!engine) {
        ADD_FAILURE() << "no Secret Service on the session bus (run under scripts/with-peers.sh): "
                      << describe(engine.error());
        return nullptr;
    }
    return std::shared_ptr<platform::SecretEngine>(std::move(*engine));
}

// Each test uses its own service so that parallel runs never meet.
std::string uniqueService() { return "com.kordel.tavrin.test." + Uuid::random().toLowerString(); }

using testing::SilentPrompter;
using Keyring = testing::TestKeyring;

constexpr const char* kOurSchema = "com.kordel.tavrin.Secret";
constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";

// How a keyring came to be locked. Locked while the daemon runs, its items
// keep their attributes in the clear; a locked keyring the daemon reads from
// disk (at its start, or when the file changes under it) shows its items
// with hashed attribute values and a generic schema name until unlocked.
enum class LockedKeyring { lockedInMemory, readBackFromDisk };

TEST(SecretServiceEngine, SavesReadsReplacesAndRemoves) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    KeychainStore store(engine);
    const std::string service = uniqueService();

    ASSERT_TRUE(store.save("first 密钥", service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("first 密钥"));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), true);
    ASSERT_TRUE(store.save("second", service, "profile-api-key:1"));  // replaces, never duplicates
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("second"));
    EXPECT_EQ(store.contains(service, "profile-api-key:2"), false);  // the account is part of the key

    ASSERT_TRUE(store.remove(service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult(std::nullopt));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
}

TEST(SecretServiceEngine, MissingItemIsNothingNotAFailure) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    KeychainStore store(engine);
    const std::string service = uniqueService();
    EXPECT_EQ(store.read(service, "none"), ReadResult(std::nullopt));
    EXPECT_EQ(store.contains(service, "none"), false);
    EXPECT_TRUE(store.remove(service, "none"));
}

TEST(SecretServiceEngine, BytesThatAreNotTextReadAsUndecodable) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    const std::string service = uniqueService();
    ASSERT_TRUE(engine->store(service, "raw", Bytes{0xff, 0x00, 0xfe}));
    auto raw = engine->lookup(service, "raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, std::optional<Bytes>(Bytes{0xff, 0x00, 0xfe}));
    KeychainStore store(engine);
    EXPECT_EQ(store.read(service, "raw").error(), SecretStoreError(KeychainStoreError::unexpectedStatus(status::kDecode)));
    EXPECT_TRUE(store.remove(service, "raw"));
}

// ... and the keyring's state, asked without a prompt, says it is locked.
TEST(SecretServiceEngine, LockedCollectionIsPresentButNeitherReadNorRemovedWithoutUnlocking) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    Keyring keyring;
    EXPECT_EQ(platform::probeSecretService(), platform::SecretServiceState::unlocked);
    for (LockedKeyring how : {LockedKeyring::lockedInMemory, LockedKeyring::readBackFromDisk}) {
        SCOPED_TRACE(how == LockedKeyring::lockedInMemory ? "locked in memory" : "read back from disk");
        const std::string service = uniqueService();
        const std::string collection = keyring.createCollection();
        ASSERT_FALSE(collection.empty());
        const std::string item = keyring.createItem(collection, service, "result-hmac-v1", kOurSchema);
        ASSERT_FALSE(item.empty());
        keyring.lock(collection);
        if (how == LockedKeyring::readBackFromDisk) {
            keyring.readBackFromDisk(collection);
            ASSERT_NE(keyring.schemaOf(item), kOurSchema) << "the daemon did not read the locked keyring back";
        }
        KeychainStore store(engine);
        EXPECT_EQ(platform::probeSecretService(), platform::SecretServiceState::locked);

        // Presence needs no unlock and so no prompt.
        EXPECT_EQ(store.contains(service, "result-hmac-v1"), true);
        // Reading asks to unlock; the prompt is dismissed here. That is a
        // failure, not a missing item.
        const SecretStoreError refused(KeychainStoreError::unexpectedStatus(status::kUserCanceled));
        const auto read = store.read(service, "result-hmac-v1");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), refused);
        // Nor may a removal that could not reach the item report success.
        const auto removed = store.remove(service, "result-hmac-v1");
        ASSERT_FALSE(removed.has_value());
        EXPECT_EQ(removed.error(), refused);
        EXPECT_TRUE(keyring.exists(item));
        EXPECT_EQ(store.contains(service, "result-hmac-v1"), true);

        // A bounded presence check answers as well.
        BoundedSecretStore bounded(std::make_shared<KeychainStore>(engine), std::chrono::seconds(10));
        EXPECT_EQ(bounded.contains(service, "result-hmac-v1"), true);
        keyring.remove(collection);
    }
    EXPECT_EQ(platform::probeSecretService(), platform::SecretServiceState::unlocked);
}

TEST(SecretServiceEngine, AnotherProgramsItemWithTheSameAttributesIsLeftAlone) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    Keyring keyring;
    const std::string service = uniqueService();
    const std::string theirs = keyring.createItem(kDefaultCollection, service, "profile-api-key:1", "org.example.Other");
    ASSERT_FALSE(theirs.empty());
    KeychainStore store(engine);

    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult(std::nullopt));
    ASSERT_TRUE(store.save("ours", service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("ours"));
    EXPECT_TRUE(store.remove(service, "profile-api-key:1"));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
    EXPECT_TRUE(keyring.exists(theirs));
}

// The persistence key under the test's own service name, never the
// application's.
TEST(SecretServiceEngine, InstallationKeyIsCreatedOnceAndFoundAgain) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    testing::OwnServiceSecretStore store(std::make_shared<KeychainStore>(engine));
    ASSERT_TRUE(store.remove(kPersistenceKeyService, kPersistenceKeyAccount));

    resetPersistenceHMACKeyForTesting();
    EXPECT_EQ(loadPersistenceHMACKey(store), PersistenceKeyLoad::created);
    const std::string first = hashedPersistenceKey("file:///home/u/report.pdf");
    EXPECT_TRUE(first.starts_with("hmac:"));

    resetPersistenceHMACKeyForTesting();
    EXPECT_EQ(loadPersistenceHMACKey(store), PersistenceKeyLoad::loaded);
    EXPECT_EQ(hashedPersistenceKey("file:///home/u/report.pdf"), first);
    resetPersistenceHMACKeyForTesting();
    EXPECT_TRUE(store.remove(kPersistenceKeyService, kPersistenceKeyAccount));
}

// A locked keyring whose unlock prompt nobody answers: a read asking to
// unlock gives up at its limit instead of waiting on the prompt, a read
// without prompting says at once that the item is locked, and the
// persistence key's deferred load never holds up a key computation (local
// search's rows are keyed at once; the key would join when it came).
TEST(SecretServiceEngine, AnUnansweredUnlockPromptNeverHoldsACallerBeyondItsLimit) {
    auto connected = platform::makeSecretServiceEngine({.prompt = std::chrono::milliseconds(1500)});
    ASSERT_TRUE(connected);
    // The persistence key under the test's own service name.
    auto engine = std::make_shared<testing::OwnServiceSecretStore>(
        std::make_shared<KeychainStore>(std::shared_ptr<platform::SecretEngine>(std::move(*connected))));
    ASSERT_TRUE(engine->remove(kPersistenceKeyService, kPersistenceKeyAccount));
    Keyring keyring;
    const std::string service = uniqueService();
    const std::string collection = keyring.createCollection();
    ASSERT_FALSE(collection.empty());
    ASSERT_FALSE(keyring.createItem(collection, engine->ownName(service), "api-key", kOurSchema).empty());
    ASSERT_FALSE(keyring.createItem(collection, engine->ownName(kPersistenceKeyService),
                                    std::string(kPersistenceKeyAccount), kOurSchema)
                     .empty());
    keyring.lock(collection);
    {
        SilentPrompter prompter;
        const SecretStoreError locked(KeychainStoreError::unexpectedStatus(status::kInteractionNotAllowed));
        EXPECT_EQ(engine->readWithoutPrompt(service, "api-key").error(), locked);
        EXPECT_EQ(engine->read(service, "api-key").error(), locked);

        resetPersistenceHMACKeyForTesting();
        std::atomic<int> told = 0;
        deferPersistenceHMACKeyLoad(engine, [&told](PersistenceKeyLoad load, bool late) {
            EXPECT_EQ(load, PersistenceKeyLoad::unavailable);
            EXPECT_TRUE(late);
            ++told;
        });
        EXPECT_TRUE(hashedPersistenceKey("file:///home/u/report.pdf").starts_with("sha256:"));
        std::thread loader([] { loadDeferredPersistenceHMACKey(); });
        EXPECT_TRUE(hashedPersistenceKey("file:///home/u/notes.txt").starts_with("sha256:"));
        loader.join();
        EXPECT_EQ(told, 1);
        resetPersistenceHMACKeyForTesting();
    }
    keyring.remove(collection);
    const auto present = engine->contains(kPersistenceKeyService, kPersistenceKeyAccount);
    ASSERT_TRUE(present) << describe(present.error());
    EXPECT_FALSE(*present);
}

}  // namespace
}  // namespace tavrin
