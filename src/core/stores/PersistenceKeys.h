#pragma once
// Persistence keys: the form under which remembered results (pins, usage,
// aliases, application purposes) store a result identifier, so that file
// paths never reach the disk in clear.
//
//   "hmac:"   + 64 lowercase hex digits  HMAC-SHA256 of the identifier's UTF-8
//                                          bytes under the installation key
//   "sha256:" + 64 lowercase hex digits  plain SHA-256, used while no key is
//                                          loaded (and by older releases)
//
// The installation key is 32 random bytes kept in the keyring (service
// "com.kordel.tavrin.persistence", account "result-hmac-v1", standard Base64)
// and in one process-wide slot, filled at most once at launch by
// `loadPersistenceHMACKey`, or by the load `deferPersistenceHMACKeyLoad`
// leaves for when a key is first needed. The slot is guarded by a mutex that is held only
// to copy the key; hashing runs on the caller's thread. Computed keys are
// remembered per identifier (bounded, and forgotten whenever the slot
// changes). Every function here
// may be called from any thread and never fails.

#include "core/secrets/SecretStoring.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class RepeatedDigest256;

inline constexpr std::string_view kPersistenceKeyService = "com.kordel.tavrin.persistence";
inline constexpr std::string_view kPersistenceKeyAccount = "result-hmac-v1";

// What the launch-time load did; for diagnostics and tests.
enum class PersistenceKeyLoad {
    loaded,       // a valid key was read from the keyring
    created,      // none was stored (or it was not a 32-byte key): a new one was made and saved
    unavailable,  // the keyring could not be read, or the new key could not be saved:
                  // this launch uses "sha256:" keys and the next one tries again
};

// Reads the installation key from `secrets`, or creates and saves one when
// the item is definitely absent or holds no valid 32-byte key. A read error
// never replaces the stored key (that would orphan every remembered result):
// the process then runs without a key. Blocks on the keyring; call once,
// early in the launch, before any store computes keys.
PersistenceKeyLoad loadPersistenceHMACKey(platform::SecretStoring& secrets);

// Leaves the launch's load of the key for later, so that the palette's first
// frame does not wait on the keyring. A quick read that never prompts runs
// once, when a function below first has to compute a key (on that caller's
// thread; callers on other threads wait for it) or when
// `loadDeferredPersistenceHMACKey` is called, whichever comes first; with
// the key readable that way, nothing is computed in the unkeyed form only
// because the key came late. Where it is not (the keyring is locked, no key
// has been made yet, no keyring answers), keys are computed in the unkeyed
// form at once, so that search never waits on an unlock prompt, and the
// full load (which may prompt, and makes a new key when there is none) runs
// on `loadDeferredPersistenceHMACKey`'s thread; a key it loads replaces the
// unkeyed form from then on. `outcome` is told the result (loaded by the
// quick read, or whatever the full load gave) on the thread that ran it,
// and whether it came from the full load, after keys may have been computed
// without it (`late`).
void deferPersistenceHMACKeyLoad(std::shared_ptr<platform::SecretStoring> secrets,
                                 std::function<void(PersistenceKeyLoad, bool late)> outcome);
// Runs the deferred load now unless it has run (the quick read, then the
// full load where that read did not give the key); waits while another
// thread runs the quick read. Blocks on the keyring, for as long as an
// unlock prompt may wait for its answer. Does nothing when no load is
// deferred.
void loadDeferredPersistenceHMACKey();

// True for "sha256:" + 64 or "hmac:" + 64 lowercase hexadecimal digits.
bool isHashedPersistenceKey(std::string_view text);

// The current persistence key of an identifier; a value that already is a
// persistence key is returned unchanged.
std::string hashedPersistenceKey(std::string_view identifier);
// The same key, computed without the memo of recent identifiers: for bulk
// work over identifiers seen once (a directory scan of a million names),
// which would only wait on the memo's lock and crowd out what it holds.
std::string hashedPersistenceKeyOnce(std::string_view identifier);

// The first 64 bits of the digest in an identifier's current persistence
// key (the number its first 16 hexadecimal digits spell), for bulk work that
// keeps only such a tag: the installation key is copied once when the tagger
// is made, and a tag costs one digest with no allocation, no lock and no
// hexadecimal text. A tagger made before the key changes keeps the old key.
// Any thread; one tagger may serve several threads at once.
class PersistenceKeyTagger {
public:
    PersistenceKeyTagger();
    ~PersistenceKeyTagger();
    PersistenceKeyTagger(const PersistenceKeyTagger&) = delete;
    PersistenceKeyTagger& operator=(const PersistenceKeyTagger&) = delete;

    std::uint64_t tag(std::string_view identifier) const;

private:
    std::unique_ptr<RepeatedDigest256> digest_;
};

// The keys under which an identifier may be stored, current form first,
// then the legacy "sha256:" form when it differs.
std::vector<std::string> persistenceKeyCandidates(std::string_view identifier);

// The keys of one identifier, as persistenceKeyCandidates lists them, held
// inline: making and copying them allocates nothing.
class PersistenceKeyCandidates {
public:
    // "sha256:" and 64 hexadecimal digits, the longer of the two forms.
    static constexpr std::size_t kMaxKeyLength = 71;

    // `legacy` empty: no second key. Keys longer than kMaxKeyLength are a
    // programming error.
    explicit PersistenceKeyCandidates(std::string_view current, std::string_view legacy = {});

    std::size_t size() const { return count_; }
    std::string_view operator[](std::size_t index) const { return {keys_[index].data(), lengths_[index]}; }

private:
    std::array<std::array<char, kMaxKeyLength>, 2> keys_{};
    std::array<std::uint8_t, 2> lengths_{};
    std::uint8_t count_ = 0;
};

// The same keys without a single allocation once an identifier's keys are
// remembered: for loops that look up many rows at once (the usage bonus and
// the pins of every presentation).
PersistenceKeyCandidates persistenceKeyCandidatesInline(std::string_view identifier);

// Empties the process-wide slot and drops a deferred load. Tests only: the
// application fills it once.
void resetPersistenceHMACKeyForTesting();

}  // namespace tavrin
