/*
 * Keeps each bookmark source as one sealed file plus a key in the keyring: a save validates,
 * encodes, seals and writes, and a load reads, opens, decodes and validates. The awaitable methods
 * only hop to the executor and then run the synchronous body whose name ends in Now. Loading and
 * saving both consult the in-memory blocked set and the markers on disk before they read the
 * sealed file, so a source whose import or removal is unfinished is refused until a removal
 * completes. Saving over a stored source first loads it to prove that it still opens, and a failed
 * first import is undone through the removal path.
 */
#include "sources/bookmarks/BrowserBookmarkVault.h"

#include "core/async/Hop.h"
#include "core/crypto/AesGcm.h"
#include "core/crypto/Base64.h"
#include "core/secrets/SecretStatus.h"
#include "sources/bookmarks/SnapshotValidation.h"

namespace tavrin {

namespace {

using Error = BrowserBookmarkVaultError;
using Kind = BrowserBookmarkVaultFileKind;

// 28 ASCII bytes, then the lower-case id: 64 bytes in all.
constexpr std::string_view associatedDataLabel = "tavrin.browser-bookmarks.v1:";
// The label is authenticated with every sealed file, so changing even one character would make the
// files already stored fail to open.
static_assert(associatedDataLabel.size() == 28);

Bytes associatedData(const Uuid& id) { return bytesOf(std::string(associatedDataLabel) + id.toLowerString()); }

// Tells a refusal by the bounding wrapper from an answer of the keyring itself; sourceKey reports
// the former as pending whether or not prompting is allowed.
bool isBoundedStoreError(const platform::SecretStoreError& error) {
    return std::holds_alternative<platform::BoundedSecretStoreError>(error);
}

// A locked keyring that may not prompt: the key is there, only not now.
bool needsPrompt(const platform::SecretStoreError& error) {
    // get_if gives null when the variant holds another kind of error, so a bounded-store refusal
    // is simply not a prompt case here.
    const auto* keychain = std::get_if<platform::KeychainStoreError>(&error);
    return keychain != nullptr &&
           *keychain == platform::KeychainStoreError::unexpectedStatus(platform::secret_status::kInteractionNotAllowed);
}

}  // namespace

BrowserBookmarkVault::Result<std::vector<Uuid>> BrowserBookmarkVault::storedSourceIDsNow() {
    auto ids = storage_->storedSourceIDs();
    if (!ids) return std::unexpected(Error::unreadable);
    return ids;
}

// Presence alone counts: the test is on the optional, not on its bytes, because the markers are
// written empty.
BrowserBookmarkVault::Result<bool> BrowserBookmarkVault::hasPendingMarker(const Uuid& id) {
    for (Kind marker : {Kind::removalMarker, Kind::importMarker}) {
        auto found = storage_->read(id, marker);
        if (!found) return std::unexpected(found.error());
        if (*found) return true;
    }
    return false;
}

BrowserBookmarkVault::Result<SymmetricKey> BrowserBookmarkVault::sourceKey(const Uuid& id, bool prompt) {
    auto text = prompt ? secrets_->read(keyService, keyAccount(id)) : secrets_->readWithoutPrompt(keyService, keyAccount(id));
    if (!text) {
        // The locked status is pending only when prompting was ruled out; after a read that was
        // free to prompt, the same status means the key is unavailable.
        const bool pending = isBoundedStoreError(text.error()) || (!prompt && needsPrompt(text.error()));
        return std::unexpected(pending ? Error::keyAccessPending : Error::keyUnavailable);
    }
    // The outer result says the keyring answered, the inner optional whether it holds an entry for
    // this account.
    if (!*text) return std::unexpected(Error::keyUnavailable);
    auto bytes = base64Decode(**text);
    if (!bytes || bytes->size() != SymmetricKey::kSize) return std::unexpected(Error::keyUnavailable);
    auto key = SymmetricKey::fromBytes(*bytes);
    if (!key) return std::unexpected(Error::keyUnavailable);
    return std::move(*key);
}

// An empty optional means that nothing is stored under this id; unfinished, damaged or locked
// sources come back as errors instead, so callers must test both levels.
BrowserBookmarkVault::Result<std::optional<BrowserBookmarkSnapshot>> BrowserBookmarkVault::loadSnapshotNow(
    const Uuid& id, bool prompt) {
    // Checked before the disk, because a removal may have failed before its marker could be
    // written; the set still blocks the source in this process.
    if (blockedSources_.contains(id)) return std::unexpected(Error::pendingRemoval);
    auto pending = hasPendingMarker(id);
    if (!pending) return std::unexpected(Error::unreadable);
    if (*pending) return std::unexpected(Error::pendingRemoval);
    auto sealed = storage_->read(id, Kind::sealedSnapshot);
    if (!sealed) return std::unexpected(sealed.error() == Error::limitExceeded ? Error::limitExceeded : Error::unreadable);
    if (!*sealed) return std::optional<BrowserBookmarkSnapshot>();
    if ((*sealed)->size() > maximumSealedSnapshotBytes) return std::unexpected(Error::limitExceeded);
    // The key is fetched only once a sealed file of acceptable size is at hand, so an id with
    // nothing stored never reaches the keyring.
    auto key = sourceKey(id, prompt);
    if (!key) return std::unexpected(key.error());
    // With its key at hand, a sealed file that does not open or decode is
    // damaged: its bytes are kept aside (once per distinct damage), the file
    // stays until the source is revoked. A missing or held-back key is no
    // damage and keeps nothing.
    const auto damaged = [&](Error error) {
        (void)storage_->keepDamagedCopy(id, **sealed);
        // The original error is returned whether or not the copy could be made.
        return std::unexpected(error);
    };
    auto plaintext = openAesGcm(*key, **sealed, associatedData(id));
    if (!plaintext) return damaged(Error::unreadable);
    auto snapshot = decodeSnapshotJSON(stringOf(*plaintext));
    if (!snapshot) return damaged(Error::unreadable);
    if (auto valid = validateSnapshot(*snapshot, id); !valid) return damaged(valid.error());
    return std::optional<BrowserBookmarkSnapshot>(std::move(*snapshot));
}

BrowserBookmarkVault::Result<void> BrowserBookmarkVault::sealAndWrite(const Uuid& id, const SymmetricKey& key,
                                                                      const std::string& plaintext, bool stored) {
    auto sealed = sealAesGcm(key, bytesOf(plaintext), associatedData(id));
    if (!sealed) return std::unexpected(Error::saveFailed);
    // A stored source's update that the disk refuses is kept and written
    // once it can be; a first import is undone instead (see saveSnapshotNow).
    auto written = stored ? storage_->writeOrLater(*sealed, id) : storage_->write(*sealed, id, Kind::sealedSnapshot);
    if (!written) return std::unexpected(Error::saveFailed);
    return {};
}

// Takes one of two paths once the checks pass: with a sealed file present it seals the new
// snapshot under the existing key, otherwise it runs the first import with its marker and a new
// key.
BrowserBookmarkVault::Result<void> BrowserBookmarkVault::saveSnapshotNow(const BrowserBookmarkSnapshot& snapshot) {
    const Uuid id = snapshot.source.id;
    if (auto valid = validateSnapshot(snapshot, id); !valid) return std::unexpected(valid.error());
    const std::string plaintext = encodeSnapshotJSON(snapshot);
    // GCM does not pad, so the sealed size is the plaintext plus nonce and tag; an oversized
    // snapshot is refused here before any marker, key or file is touched.
    if (plaintext.size() + kAesGcmNonceSize + kAesGcmTagSize > maximumSealedSnapshotBytes) {
        return std::unexpected(Error::limitExceeded);
    }
    if (blockedSources_.contains(id)) return std::unexpected(Error::pendingRemoval);
    auto pending = hasPendingMarker(id);
    if (!pending) return std::unexpected(Error::saveFailed);
    if (*pending) return std::unexpected(Error::pendingRemoval);
    auto existing = storage_->read(id, Kind::sealedSnapshot);
    if (!existing) return std::unexpected(Error::saveFailed);

    if (*existing) {
        // A save never replaces a sealed file that no longer opens.
        auto stored = loadSnapshotNow(id);
        if (!stored) return std::unexpected(stored.error());
        auto key = sourceKey(id);
        if (!key) return std::unexpected(key.error());
        return sealAndWrite(id, *key, plaintext, true);
    }

    auto listed = storage_->storedSourceIDs();
    if (!listed) return std::unexpected(Error::saveFailed);
    // Only a new source reaches this count, so updates still work at the limit: with 32 ids
    // listed, a 33rd source is refused.
    if (listed->size() >= maximumSources) return std::unexpected(Error::limitExceeded);
    auto foundKey = secrets_->read(keyService, keyAccount(id));
    if (!foundKey) return std::unexpected(Error::saveFailed);
    if (*foundKey) return std::unexpected(Error::keyUnavailable);  // a new source must not find a key
    if (!storage_->write({}, id, Kind::importMarker)) return std::unexpected(Error::saveFailed);

    // From here on a failure undoes the import.
    auto result = [&]() -> Result<void> {
        auto key = SymmetricKey::random();
        if (!key) return std::unexpected(Error::saveFailed);
        if (!secrets_->save(base64Encode(key->bytes()), keyService, keyAccount(id))) {
            return std::unexpected(Error::saveFailed);
        }
        // Passing false makes a refused write come back as a failure instead of being kept for
        // later, which is what lets the import be undone.
        if (auto written = sealAndWrite(id, *key, plaintext, false); !written) return written;
        // A marker left behind would make every later load report pendingRemoval, so failing to
        // remove it fails the whole import.
        if (!storage_->remove(id, Kind::importMarker)) return std::unexpected(Error::saveFailed);
        return {};
    }();
    // The removal runs only after a failure. If it succeeds, the import's own error is returned;
    // if not, the id stays blocked and cleanupIncomplete takes precedence.
    if (!result && !removeSourceNow(id)) return std::unexpected(Error::cleanupIncomplete);
    return result;
}

BrowserBookmarkVault::Result<void> BrowserBookmarkVault::setReadingEnabledNow(bool enabled, const Uuid& id) {
    auto loaded = loadSnapshotNow(id);
    if (!loaded) return std::unexpected(loaded.error());
    // There is no stored source to switch, and saving one from here would be a first import, so
    // this is an error.
    if (!*loaded) return std::unexpected(Error::unreadable);
    BrowserBookmarkSnapshot snapshot = std::move(**loaded);
    snapshot.source.readingEnabled = enabled;
    return saveSnapshotNow(snapshot);
}

BrowserBookmarkVault::Result<void> BrowserBookmarkVault::removeSourceNow(const Uuid& id) {
    // Blocked before the first step, so any failure below leaves the id refused. The set has no
    // lock and relies on operations running one at a time.
    blockedSources_.insert(id);
    // The chain stops at the first failure. The removal marker goes first and is taken away last,
    // so while key, snapshot or import marker may remain, the source still shows as unfinished and
    // another call starts again from the top.
    const bool done = storage_->write({}, id, Kind::removalMarker) &&
                      secrets_->remove(keyService, keyAccount(id)) && storage_->remove(id, Kind::sealedSnapshot) &&
                      storage_->remove(id, Kind::importMarker) && storage_->remove(id, Kind::removalMarker);
    if (!done) return std::unexpected(Error::cleanupIncomplete);
    blockedSources_.erase(id);
    return {};
}

BrowserBookmarkVault::Result<void> BrowserBookmarkVault::removeAllSourcesNow() {
    auto ids = storedSourceIDsNow();
    if (!ids) return std::unexpected(ids.error());
    bool complete = true;
    // The removal stands left of the && so that it runs even after an earlier failure: if the
    // second of three sources fails, the third is still removed and the result is
    // cleanupIncomplete.
    for (const Uuid& id : *ids) complete = removeSourceNow(id).has_value() && complete;
    if (!complete) return std::unexpected(Error::cleanupIncomplete);
    return {};
}

// The public operations take ids and snapshots by value, since a coroutine outlives the call that
// starts it and a reference could dangle after the hop.
Task<BrowserBookmarkVault::Result<std::vector<Uuid>>> BrowserBookmarkVault::storedSourceIDs() {
    co_await hop(executor_);
    co_return storedSourceIDsNow();
}

Task<BrowserBookmarkVault::Result<std::optional<BrowserBookmarkSnapshot>>> BrowserBookmarkVault::loadSnapshot(Uuid id, bool prompt) {
    co_await hop(executor_);
    co_return loadSnapshotNow(id, prompt);
}

Task<BrowserBookmarkVault::Result<void>> BrowserBookmarkVault::saveSnapshot(BrowserBookmarkSnapshot snapshot) {
    co_await hop(executor_);
    co_return saveSnapshotNow(snapshot);
}

Task<BrowserBookmarkVault::Result<void>> BrowserBookmarkVault::setReadingEnabled(bool enabled, Uuid id) {
    co_await hop(executor_);
    co_return setReadingEnabledNow(enabled, id);
}

Task<BrowserBookmarkVault::Result<void>> BrowserBookmarkVault::removeSource(Uuid id) {
    co_await hop(executor_);
    co_return removeSourceNow(id);
}

// The body does not suspend between sources, so on a serial executor no other vault operation can
// slip in halfway.
Task<BrowserBookmarkVault::Result<void>> BrowserBookmarkVault::removeAllSources() {
    co_await hop(executor_);
    co_return removeAllSourcesNow();
}

}  // namespace tavrin
