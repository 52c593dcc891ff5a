#include "core/stores/PersistenceKeys.h"

#include "core/crypto/Base64.h"
#include "core/crypto/Digest.h"
#include "core/base/StringKeyedMap.h"
#include "core/crypto/Hex.h"
#include "core/crypto/SymmetricKey.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace tavrin {
namespace {

constexpr std::string_view kHmacPrefix = "hmac:";
constexpr std::string_view kShaPrefix = "sha256:";
constexpr std::size_t kDigestHexLength = 64;

// The installation key, shared by every thread that computes keys. Held
// only long enough to copy it. `generation` changes with every change of
// the key, so that keys computed under an earlier one are never reused.
struct KeySlot {
    std::mutex lock;
    std::optional<SymmetricKey> key;
    std::atomic<std::uint64_t> generation{0};
};

KeySlot& slot() {
    static KeySlot instance;  // created on first use
    return instance;
}

void setSlot(std::optional<SymmetricKey> key) {
    std::lock_guard guard(slot().lock);
    slot().key = std::move(key);
    slot().generation.fetch_add(1, std::memory_order_release);
}

struct KeySnapshot {
    std::optional<SymmetricKey> key;
    std::uint64_t generation;
};

// The launch's load of the key when it was left for later, in two steps.
// The quick one reads the key where no prompt is needed: run by the first
// caller that needs a key (the others wait for it), at most once. Where it
// does not give the key (a locked keyring, no key yet, no keyring), callers
// go on without it at once, and the full load, which may wait for an unlock
// prompt or store a new key, is left to loadDeferredPersistenceHMACKey's
// thread alone: nobody waits for it, and what needs the key joins when it
// arrives.
struct DeferredKeyLoad {
    std::mutex running;  // held while the quick step runs
    std::atomic<bool> pending{false};
    std::mutex fullLoad;      // held while the full load runs
    bool needsFullLoad = false;  // guarded by `running`
    std::shared_ptr<platform::SecretStoring> secrets;
    std::function<void(PersistenceKeyLoad, bool)> outcome;
};

DeferredKeyLoad& deferredLoad() {
    static DeferredKeyLoad instance;
    return instance;
}

bool isDefinitelyWithoutKey(const std::optional<std::string>& stored);

void settleDeferredLoad() {
    auto& deferred = deferredLoad();
    if (!deferred.pending.load(std::memory_order_acquire)) return;
    std::unique_lock guard(deferred.running);
    if (!deferred.pending.load(std::memory_order_relaxed)) return;
    auto stored = deferred.secrets->readWithoutPrompt(kPersistenceKeyService, kPersistenceKeyAccount);
    std::function<void(PersistenceKeyLoad, bool)> outcome;
    if (stored && !isDefinitelyWithoutKey(*stored)) {
        setSlot(*SymmetricKey::fromBytes(*base64Decode(**stored)));
        outcome = std::exchange(deferred.outcome, nullptr);
        deferred.secrets.reset();
    } else {
        deferred.needsFullLoad = true;
    }
    deferred.pending.store(false, std::memory_order_release);
    guard.unlock();
    if (outcome) outcome(PersistenceKeyLoad::loaded, false);
}

void runDeferredFullLoad() {
    auto& deferred = deferredLoad();
    std::lock_guard full(deferred.fullLoad);
    std::shared_ptr<platform::SecretStoring> secrets;
    std::function<void(PersistenceKeyLoad, bool)> outcome;
    {
        std::lock_guard guard(deferred.running);
        if (!deferred.needsFullLoad) return;
        deferred.needsFullLoad = false;
        secrets = std::exchange(deferred.secrets, nullptr);
        outcome = std::exchange(deferred.outcome, nullptr);
    }
    const PersistenceKeyLoad result = loadPersistenceHMACKey(*secrets);
    if (outcome) outcome(result, true);
}

KeySnapshot copyOfSlot() {
    settleDeferredLoad();
    std::lock_guard guard(slot().lock);
    return {slot().key, slot().generation.load(std::memory_order_relaxed)};
}

// Candidates already computed, by identifier. Every presentation asks for
// the keys of each row it shows (usage bonus, then pins), mostly for the
// same identifiers as the keystroke before. Remembering them, with the rows
// rebuilt in place, took a 5,000-row presentation from 34 to 22.5 ms CPU
// (bench/model, BM_Presentation/5000, loaded machine). The keys are kept
// inline (PersistenceKeyCandidates), so that a lookup hands them out
// without allocating: copying them as strings cost that presentation 30,000
// allocations (two lookups per row, three allocations each). Entries belong
// to one key generation and are dropped when it changes; the memo is
// emptied whenever it grows past its bound.
constexpr std::size_t kMaxMemoEntries = 16'384;

using Candidates = PersistenceKeyCandidates;

struct CandidateMemo {
    std::mutex lock;
    std::uint64_t generation = 0;
    StringKeyedMap<Candidates> entries;

    // Makes the memo hold entries of `current` only. Caller holds `lock`.
    void adopt(std::uint64_t current) {
        if (generation == current) return;
        entries.clear();
        generation = current;
    }
};

CandidateMemo& memo() {
    static CandidateMemo instance;
    return instance;
}

std::optional<Candidates> rememberedCandidates(std::string_view identifier) {
    settleDeferredLoad();
    const std::uint64_t current = slot().generation.load(std::memory_order_acquire);
    auto& m = memo();
    std::lock_guard guard(m.lock);
    if (m.generation > current) return std::nullopt;  // the key changed meanwhile: recompute
    m.adopt(current);
    if (auto found = m.entries.find(identifier); found != m.entries.end()) return found->second;
    return std::nullopt;
}

void remember(std::string_view identifier, std::uint64_t generation, const Candidates& candidates) {
    auto& m = memo();
    std::lock_guard guard(m.lock);
    // Computed under a key that has since been replaced: not worth keeping.
    if (m.generation > generation) return;
    m.adopt(generation);
    if (m.entries.size() >= kMaxMemoEntries) m.entries.clear();
    m.entries.emplace(std::string(identifier), candidates);
}

std::span<const std::uint8_t> utf8Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool isLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string legacyKey(std::string_view identifier) {
    return std::string(kShaPrefix) + hexLower(sha256(utf8Bytes(identifier)));
}

// True when the keyring's answer settles that there is no usable key, so a
// new one may be stored in its place. Any failure to read is not that answer.
bool isDefinitelyWithoutKey(const std::optional<std::string>& stored) {
    if (!stored) return true;
    const auto bytes = base64Decode(*stored);
    return !bytes || bytes->size() != SymmetricKey::kSize;
}

}  // namespace

PersistenceKeyLoad loadPersistenceHMACKey(platform::SecretStoring& secrets) {
    auto stored = secrets.read(kPersistenceKeyService, kPersistenceKeyAccount);
    if (!stored) {
        // Unreadable is not absent: replacing the key now would orphan every
        // pin, usage record and alias stored under it. Run without a key and
        // try again at the next launch.
        return PersistenceKeyLoad::unavailable;
    }
    if (!isDefinitelyWithoutKey(*stored)) {
        const auto bytes = base64Decode(**stored);
        setSlot(*SymmetricKey::fromBytes(*bytes));
        return PersistenceKeyLoad::loaded;
    }

    auto key = SymmetricKey::random();
    if (!key) return PersistenceKeyLoad::unavailable;
    const std::string text = base64Encode(key->bytes());
    if (!secrets.save(text, kPersistenceKeyService, kPersistenceKeyAccount)) return PersistenceKeyLoad::unavailable;
    setSlot(*key);
    return PersistenceKeyLoad::created;
}

void deferPersistenceHMACKeyLoad(std::shared_ptr<platform::SecretStoring> secrets,
                                 std::function<void(PersistenceKeyLoad, bool)> outcome) {
    auto& deferred = deferredLoad();
    std::lock_guard guard(deferred.running);
    deferred.secrets = std::move(secrets);
    deferred.outcome = std::move(outcome);
    deferred.needsFullLoad = false;
    deferred.pending.store(true, std::memory_order_release);
}

void loadDeferredPersistenceHMACKey() {
    settleDeferredLoad();
    runDeferredFullLoad();
}

bool isHashedPersistenceKey(std::string_view text) {
    for (std::string_view prefix : {kHmacPrefix, kShaPrefix}) {
        if (text.size() == prefix.size() + kDigestHexLength && text.starts_with(prefix)) {
            return isLowerHex(text.substr(prefix.size()));
        }
    }
    return false;
}

std::string hashedPersistenceKey(std::string_view identifier) {
    if (isHashedPersistenceKey(identifier)) return std::string(identifier);
    return std::string(persistenceKeyCandidatesInline(identifier)[0]);
}

PersistenceKeyCandidates::PersistenceKeyCandidates(std::string_view current, std::string_view legacy) {
    for (std::string_view key : {current, legacy}) {
        if (key.empty()) continue;
        if (key.size() > kMaxKeyLength) throw std::length_error("not a persistence key");
        std::ranges::copy(key, keys_[count_].begin());
        lengths_[count_] = static_cast<std::uint8_t>(key.size());
        ++count_;
    }
}

std::vector<std::string> persistenceKeyCandidates(std::string_view identifier) {
    const auto candidates = persistenceKeyCandidatesInline(identifier);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < candidates.size(); ++i) keys.emplace_back(candidates[i]);
    return keys;
}

std::string hashedPersistenceKeyOnce(std::string_view identifier) {
    if (isHashedPersistenceKey(identifier)) return std::string(identifier);
    const auto snapshot = copyOfSlot();
    if (snapshot.key) return std::string(kHmacPrefix) + hexLower(hmacSha256(snapshot.key->bytes(), utf8Bytes(identifier)));
    return legacyKey(identifier);
}

PersistenceKeyCandidates persistenceKeyCandidatesInline(std::string_view identifier) {
    if (isHashedPersistenceKey(identifier)) return PersistenceKeyCandidates(identifier);
    if (auto remembered = rememberedCandidates(identifier)) return *remembered;

    const auto snapshot = copyOfSlot();
    const std::string legacy = legacyKey(identifier);
    std::optional<Candidates> candidates;
    if (snapshot.key) {
        const std::string current =
            std::string(kHmacPrefix) + hexLower(hmacSha256(snapshot.key->bytes(), utf8Bytes(identifier)));
        candidates.emplace(current, legacy != current ? std::string_view(legacy) : std::string_view());
    } else {
        candidates.emplace(legacy);
    }
    remember(identifier, snapshot.generation, *candidates);
    return *candidates;
}

void resetPersistenceHMACKeyForTesting() {
    {
        auto& deferred = deferredLoad();
        std::lock_guard guard(deferred.running);
        deferred.pending.store(false, std::memory_order_release);
        deferred.needsFullLoad = false;
        deferred.secrets.reset();
        deferred.outcome = nullptr;
    }
    setSlot(std::nullopt);
}

PersistenceKeyTagger::PersistenceKeyTagger() {
    const auto snapshot = copyOfSlot();
    if (snapshot.key) {
        digest_ = std::make_unique<RepeatedDigest256>(snapshot.key->bytes());
    } else {
        digest_ = std::make_unique<RepeatedDigest256>(std::nullopt);
    }
}

PersistenceKeyTagger::~PersistenceKeyTagger() = default;

std::uint64_t PersistenceKeyTagger::tag(std::string_view identifier) const {
    std::uint64_t value = 0;
    if (isHashedPersistenceKey(identifier)) {
        const std::string_view digits = identifier.substr(identifier.find(':') + 1, 16);
        for (char c : digits) value = (value << 4) | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        return value;
    }
    const Digest256 digest = (*digest_)(utf8Bytes(identifier));
    for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | digest[i];
    return value;
}

}  // namespace tavrin
