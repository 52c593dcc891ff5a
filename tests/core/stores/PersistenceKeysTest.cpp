/*
 * Exercises the hashing of identifiers into persistence keys and the loading of the installation
 * key, which moves the hash from the "sha256:" form to the "hmac:" form. The loaded key sits in
 * one process-wide slot that the hashing functions consult, so the fixture empties it around each
 * test. A load reads the keyring: a usable key gives loaded, a missing or malformed one created,
 * and a failed read or save unavailable, which leaves hashing unkeyed. A load can also be deferred
 * until a key is first needed.
 */
#include "core/stores/PersistenceKeys.h"

#include "core/crypto/Base64.h"
#include "core/secrets/SecretStatus.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

using platform::BoundedSecretStoreError;
using platform::KeychainStoreError;
using platform::SecretStoreError;
using testing::FakeSecretStore;
using Op = FakeSecretStore::Operation;

// The well-known SHA-256 digest of the three bytes "abc", without the prefix.
constexpr const char* kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class PersistenceKeysTest : public ::testing::Test {
protected:
    // The slot outlives a test object: a key left in it would turn the "sha256:" results of the
    // next test into "hmac:" ones. Emptying it again in TearDown also protects tests outside this
    // fixture.
    void SetUp() override { resetPersistenceHMACKeyForTesting(); }
    void TearDown() override { resetPersistenceHMACKeyForTesting(); }

    std::optional<std::string> storedKey() const {
        return keyring.item(kPersistenceKeyService, kPersistenceKeyAccount);
    }
    void store(std::string_view text) { keyring.put(kPersistenceKeyService, kPersistenceKeyAccount, text); }

    // Resetting the slot does not touch the keyring, so a reset followed by another load plays the
    // next launch of the program.
    FakeSecretStore keyring;
};

TEST_F(PersistenceKeysTest, WithoutAKeyIdentifiersHashToPlainSha256) {
    EXPECT_EQ(hashedPersistenceKey("abc"), std::string("sha256:") + kAbcDigest);
    EXPECT_EQ(hashedPersistenceKeyOnce("abc"), std::string("sha256:") + kAbcDigest);
    // One candidate as long as no key is loaded. With a key there are two, the keyed form first
    // and this one after it.
    EXPECT_EQ(persistenceKeyCandidates("abc"), (std::vector<std::string>{std::string("sha256:") + kAbcDigest}));
    EXPECT_EQ(hashedPersistenceKey(""), "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(PersistenceKeysTest, RecognisesOnlyExactLowercaseKeys) {
    const std::string hex64(64, 'a');
    struct Case {
        std::string text;
        bool hashed;
    };
    // A text counts as hashed with a lowercase prefix and exactly 64 lowercase hex digits. The
    // refused cases each break one part: uppercase digits, 63 or 65 digits, a "g" among them, an
    // uppercase prefix, or no prefix at all.
    const Case cases[] = {
        {"sha256:" + hex64, true},
        {"hmac:" + hex64, true},
        {"sha256:" + std::string(64, 'A'), false},
        {"hmac:" + std::string(63, 'a'), false},
        {"hmac:" + std::string(65, 'a'), false},
        {"sha256:" + std::string(63, 'a') + "g", false},
        {"HMAC:" + hex64, false},
        {"file:///Users/a/b.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isHashedPersistenceKey(c.text), c.hashed) << c.text;
        // A key stays as it is; anything else is hashed again.
        EXPECT_EQ(hashedPersistenceKey(c.text) == c.text, c.hashed) << c.text;
    }
}

TEST_F(PersistenceKeysTest, FirstLaunchCreatesAKeyAndLaterLaunchesLoadIt) {
    EXPECT_EQ(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::created);
    ASSERT_TRUE(storedKey());
    // The keyring holds text, so the 32 key bytes are stored as base64.
    EXPECT_EQ(base64Decode(*storedKey())->size(), 32u);

    const std::string key = hashedPersistenceKey("app:/usr/share/applications/firefox.desktop");
    EXPECT_TRUE(key.starts_with("hmac:"));
    // 5 characters of "hmac:" and 64 hex digits make 69.
    EXPECT_EQ(key.size(), 69u);
    // Hashing is idempotent, so a caller may pass a clear identifier or a key read back from
    // storage without knowing which it has.
    EXPECT_EQ(hashedPersistenceKey(key), key);
    // Computed without the memo, the key is the same, with or without a key loaded.
    EXPECT_EQ(hashedPersistenceKeyOnce("app:/usr/share/applications/firefox.desktop"), key);
    EXPECT_EQ(hashedPersistenceKeyOnce(key), key);
    const auto candidates = persistenceKeyCandidates("abc");
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_TRUE(candidates[0].starts_with("hmac:"));
    EXPECT_EQ(candidates[1], std::string("sha256:") + kAbcDigest);

    // A scan's tagger spells the first 16 digits of the same keys, with or
    // without a key loaded (it copies the key of the moment it is made).
    const auto tagOf = [](std::string_view key) { return std::stoull(std::string(key.substr(key.find(':') + 1, 16)), nullptr, 16); };
    for (const char* identifier : {"custom:2049:131075", "custom:/home/u/报告.pdf", "", "abc"}) {
        EXPECT_EQ(PersistenceKeyTagger().tag(identifier), tagOf(hashedPersistenceKeyOnce(identifier))) << identifier;
    }
    // A text that is already a key is not hashed again here either; its own digits become the tag.
    EXPECT_EQ(PersistenceKeyTagger().tag(key), tagOf(key));
    // Has to be made before the reset. A tagger made after it gives the unkeyed tag, as the next
    // check shows, while this one goes on giving keyed tags.
    const PersistenceKeyTagger keyed;
    resetPersistenceHMACKeyForTesting();
    EXPECT_EQ(PersistenceKeyTagger().tag("abc"), tagOf(std::string("sha256:") + kAbcDigest));
    EXPECT_EQ(keyed.tag("app:/usr/share/applications/firefox.desktop"), tagOf(key));

    // The next launch finds the same key and so the same persistence keys.
    resetPersistenceHMACKeyForTesting();
    const std::string saved = *storedKey();
    EXPECT_EQ(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::loaded);
    EXPECT_EQ(storedKey(), saved);
    EXPECT_EQ(hashedPersistenceKey("app:/usr/share/applications/firefox.desktop"), key);
}

TEST_F(PersistenceKeysTest, KeysComputedEarlierFollowTheCurrentInstallationKey) {
    // Asked for before any key is loaded, then under two different keys:
    // each answer must come from the key in the slot at that moment.
    const std::string id = "file:/home/u/a.txt";
    const auto withoutKey = persistenceKeyCandidates(id);
    ASSERT_EQ(withoutKey.size(), 1u);
    EXPECT_TRUE(withoutKey[0].starts_with("sha256:"));

    // 32 bytes of value 1 here and of value 2 further down: both are valid keys, so the keyed
    // candidates must differ while the "sha256:" candidate stays the same.
    store(base64Encode(Bytes(32, 1)));
    ASSERT_EQ(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::loaded);
    const auto first = persistenceKeyCandidates(id);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].starts_with("hmac:"));
    EXPECT_EQ(first[1], withoutKey[0]);
    // Asking again under the same key must give the same answer, and hashedPersistenceKey must
    // agree with the first candidate, since new entries are written under the one and looked up by
    // the other.
    EXPECT_EQ(persistenceKeyCandidates(id), first);
    EXPECT_EQ(hashedPersistenceKey(id), first[0]);

    resetPersistenceHMACKeyForTesting();
    // With the slot empty again, an answer remembered from the first key would be wrong: two
    // candidates instead of one.
    EXPECT_EQ(persistenceKeyCandidates(id), withoutKey);
    store(base64Encode(Bytes(32, 2)));
    ASSERT_EQ(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::loaded);
    const auto second = persistenceKeyCandidates(id);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0], first[0]);
    EXPECT_EQ(second[1], withoutKey[0]);
}

TEST_F(PersistenceKeysTest, StoredValueThatIsNoKeyIsReplaced) {
    // All of these are read without an error but do not decode to 32 bytes: 16 are too few and 33
    // too many. That is what separates them from a failed read, after which nothing may be
    // replaced.
    const std::string invalid[] = {base64Encode(Bytes(16, 1)), base64Encode(Bytes(33, 1)), "not base64!", ""};
    for (const auto& text : invalid) {
        resetPersistenceHMACKeyForTesting();
        store(text);
        EXPECT_EQ(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::created) << text;
        ASSERT_TRUE(storedKey());
        // The malformed text is overwritten in the keyring too, so the following launch loads the
        // new key instead of making yet another.
        EXPECT_NE(*storedKey(), text);
        EXPECT_EQ(base64Decode(*storedKey())->size(), 32u);
    }
}

TEST_F(PersistenceKeysTest, UnreadableKeyIsNeverReplaced) {
    // Overwriting a key we merely failed to read would orphan every pin,
    // usage record and alias stored under it.
    const std::string original = base64Encode(Bytes(32, 9));
    store(original);
    const SecretStoreError failures[] = {
        KeychainStoreError::unexpectedStatus(platform::secret_status::kUserCanceled),
        KeychainStoreError::unexpectedStatus(platform::secret_status::kInteractionNotAllowed),
        KeychainStoreError::unexpectedStatus(platform::secret_status::kDecode),
        BoundedSecretStoreError::readTimedOut(2),
    };
    for (const auto& failure : failures) {
        resetPersistenceHMACKeyForTesting();
        // One scripted failure serves one read, so it is set anew in each round; the load after
        // the loop succeeds without any clearing.
        keyring.failNext(Op::read, failure);
        EXPECT_EQ(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::unavailable);
        EXPECT_EQ(storedKey(), original);
        EXPECT_TRUE(hashedPersistenceKey("x").starts_with("sha256:"));
    }
    // Counted over all four failed loads. Planting the key through put does not count as a save,
    // so zero means that no load tried to write.
    EXPECT_EQ(keyring.calls(Op::save), 0);

    // The next launch, with the keyring readable again, uses the original key.
    resetPersistenceHMACKeyForTesting();
    EXPECT_EQ(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::loaded);
    EXPECT_EQ(storedKey(), original);
}

// A launch leaves the key's load until a key is needed: nothing computed
// meanwhile may fall back to the unkeyed form, and racing callers share one
// keyring read.
TEST_F(PersistenceKeysTest, ADeferredLoadRunsOnceWhenAKeyIsFirstNeeded) {
    store(base64Encode(Bytes(32, 9)));
    // The aliasing constructor with an empty owner gives a pointer to the fixture's member that
    // owns nothing, so dropping the last copy deletes nothing. The keyring must therefore outlive
    // the deferred load.
    const auto keyringRef = std::shared_ptr<platform::SecretStoring>(std::shared_ptr<void>(), &keyring);
    std::atomic<int> told = 0;
    std::atomic<PersistenceKeyLoad> result = PersistenceKeyLoad::unavailable;
    deferPersistenceHMACKeyLoad(keyringRef, [&](PersistenceKeyLoad load, bool) {
        result = load;
        ++told;
    });
    const std::string alreadyHashed = std::string("sha256:") + kAbcDigest;
    // Text that is already a key is returned as it is and needs no installation key, so it does
    // not set off the deferred load.
    EXPECT_EQ(hashedPersistenceKey(alreadyHashed), alreadyHashed);
    EXPECT_EQ(keyring.calls(Op::read), 0);

    // Keeps the read open until release, so that callers can arrive while the load is still under
    // way.
    keyring.hold(Op::read);
    std::vector<std::string> keys(4);
    std::vector<std::thread> callers;
    // Even callers take the memoized function, odd ones the other. Each thread writes its own
    // element of a vector that is never resized meanwhile, so the results need no lock.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        callers.emplace_back([&keys, i] {
            keys[i] = i % 2 ? hashedPersistenceKeyOnce("app-" + std::to_string(i))
                            : hashedPersistenceKey("app-" + std::to_string(i));
        });
    }
    keyring.waitUntilHeld(Op::read);
    keyring.release(Op::read);
    // The results are read only after every caller has been joined; before that the strings could
    // still be changing.
    for (auto& caller : callers) caller.join();

    for (const auto& key : keys) EXPECT_TRUE(key.starts_with("hmac:")) << key;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(result, PersistenceKeyLoad::loaded);
    // By now nothing is deferred any more: neither this call nor a new tagger may read the keyring
    // or tell the outcome again.
    loadDeferredPersistenceHMACKey();
    PersistenceKeyTagger tagger;
    EXPECT_EQ(keyring.calls(Op::read), 1);
    EXPECT_EQ(told, 1);
}

TEST_F(PersistenceKeysTest, ADeferredLoadRunByTheLaunchTellsItsOutcome) {
    const auto keyringRef = std::shared_ptr<platform::SecretStoring>(std::shared_ptr<void>(), &keyring);
    struct Case {
        const char* name;
        bool readable;
        PersistenceKeyLoad expected;
        const char* prefix;
    };
    const Case cases[] = {
        {"first launch: a key is made", true, PersistenceKeyLoad::created, "hmac:"},
        {"locked keyring", false, PersistenceKeyLoad::unavailable, "sha256:"},
    };
    // The order matters: the first round saves a key into the keyring, so the second has one to
    // find but cannot read it. The outcome must be unavailable, not a newly created key.
    for (const auto& c : cases) {
        resetPersistenceHMACKeyForTesting();
        keyring.clearFailures();
        if (!c.readable) {
            keyring.failAlways(Op::read,
                               KeychainStoreError::unexpectedStatus(platform::secret_status::kInteractionNotAllowed));
        }
        std::optional<PersistenceKeyLoad> told;
        // The callback has run by the time loadDeferredPersistenceHMACKey returns, so a plain
        // local captured by reference can be checked straight away.
        deferPersistenceHMACKeyLoad(keyringRef, [&told](PersistenceKeyLoad load, bool) { told = load; });
        loadDeferredPersistenceHMACKey();
        EXPECT_EQ(told, c.expected) << c.name;
        EXPECT_TRUE(hashedPersistenceKey("abc").starts_with(c.prefix)) << c.name;
    }
}

// A locked keyring: the key is there, but only an unlock prompt would give
// it. Keys are computed at once in the unkeyed form while the prompt waits
// for its answer, and the key replaces that form once it comes (a memo of
// the earlier form included).
TEST_F(PersistenceKeysTest, KeysNeverWaitForAnUnlockPromptAndTheKeyJoinsWhenItComes) {
    store(base64Encode(Bytes(32, 9)));
    keyring.setLocked(true);
    const auto keyringRef = std::shared_ptr<platform::SecretStoring>(std::shared_ptr<void>(), &keyring);
    std::atomic<int> told = 0;
    std::atomic<bool> late = false;
    deferPersistenceHMACKeyLoad(keyringRef, [&](PersistenceKeyLoad load, bool cameLate) {
        EXPECT_EQ(load, PersistenceKeyLoad::loaded);
        late = cameLate;
        ++told;
    });
    keyring.hold(Op::read);  // the prompt nobody has answered yet
    // The load blocks in the held read. On the test's own thread it would wait for ever, as the
    // release comes from further down the same thread.
    std::thread loader([] { loadDeferredPersistenceHMACKey(); });
    keyring.waitUntilHeld(Op::read);

    // Has to return while the loader still waits. It also gives the memo an unkeyed answer, which
    // the same call after the release must not repeat.
    EXPECT_EQ(hashedPersistenceKey("abc"), std::string("sha256:") + kAbcDigest);
    EXPECT_EQ(persistenceKeyCandidates("abc").size(), 1u);
    EXPECT_EQ(told, 0);

    keyring.release(Op::read);  // unlocked
    loader.join();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(late);
    EXPECT_TRUE(hashedPersistenceKey("abc").starts_with("hmac:"));
    // The unkeyed form stays a candidate, so whatever was stored under it during the wait can
    // still be found.
    EXPECT_EQ(persistenceKeyCandidates("abc"),
              (std::vector<std::string>{hashedPersistenceKey("abc"), std::string("sha256:") + kAbcDigest}));
}

TEST_F(PersistenceKeysTest, FailedSaveRunsWithoutAKey) {
    // The keyring is empty and readable, so the load makes a key and then fails to save it. That
    // key must not be used: the next launch could not get it back, and entries hashed with it
    // would be lost.
    keyring.failNext(Op::save, KeychainStoreError::unexpectedStatus(platform::secret_status::kWritePermission));
    EXPECT_EQ(loadPersistenceHMACKey(keyring), PersistenceKeyLoad::unavailable);
    EXPECT_FALSE(storedKey());
    EXPECT_EQ(hashedPersistenceKey("abc"), std::string("sha256:") + kAbcDigest);
    EXPECT_EQ(hashedPersistenceKeyOnce("abc"), std::string("sha256:") + kAbcDigest);
}

}  // namespace
}  // namespace tavrin
