#include "core/stores/PersistenceKeys.h"

#include "core/crypto/Base64.h"
#include "core/crypto/Digest.h"
#include "core/crypto/Hex.h"
#include "core/crypto/SymmetricKey.h"

#include <mutex>
#include <optional>

namespace tavrin {
namespace {

constexpr std::string_view kHmacPrefix = "hmac:";
constexpr std::string_view kShaPrefix = "sha256:";
constexpr std::size_t kDigestHexLength = 64;

// The installation key, shared by every thread that computes keys. Held
// only long enough to copy it.
struct KeySlot {
    std::mutex lock;
    std::optional<SymmetricKey> key;
};

KeySlot& slot() {
    static KeySlot instance;  // created on first use
    return instance;
}

void fillSlot(const SymmetricKey& key) {
    std::lock_guard guard(slot().lock);
    slot().key = key;
}

std::optional<SymmetricKey> copyOfSlot() {
    std::lock_guard guard(slot().lock);
    return slot().key;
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
        fillSlot(*SymmetricKey::fromBytes(*bytes));
        return PersistenceKeyLoad::loaded;
    }

    auto key = SymmetricKey::random();
    if (!key) return PersistenceKeyLoad::unavailable;
    const std::string text = base64Encode(key->bytes());
    if (!secrets.save(text, kPersistenceKeyService, kPersistenceKeyAccount)) return PersistenceKeyLoad::unavailable;
    fillSlot(*key);
    return PersistenceKeyLoad::created;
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
    const auto key = copyOfSlot();
    if (!key) return legacyKey(identifier);
    return std::string(kHmacPrefix) + hexLower(hmacSha256(key->bytes(), utf8Bytes(identifier)));
}

std::vector<std::string> persistenceKeyCandidates(std::string_view identifier) {
    if (isHashedPersistenceKey(identifier)) return {std::string(identifier)};
    std::vector<std::string> candidates{hashedPersistenceKey(identifier)};
    std::string legacy = legacyKey(identifier);
    if (legacy != candidates.front()) candidates.push_back(std::move(legacy));
    return candidates;
}

void resetPersistenceHMACKeyForTesting() {
    std::lock_guard guard(slot().lock);
    slot().key.reset();
}

}  // namespace tavrin
