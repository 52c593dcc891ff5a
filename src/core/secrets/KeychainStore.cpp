/*
 * Puts a text interface over a keyring engine that stores bytes. Text is checked as UTF-8 on its
 * way in and again on its way out, since items may hold bytes this class did not write. Engine
 * errors are widened to the error type shared by the secret stores, with a missing item on removal
 * turned into success.
 */
#include "core/secrets/KeychainStore.h"

#include "core/secrets/SecretStatus.h"

namespace tavrin {
namespace {

using platform::KeychainStoreError;
using platform::SecretStoreError;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::span<const std::uint8_t> s) {
    // The lead byte gives the sequence length, its payload bits and the lowest code point that
    // length may encode. E2 82 AC has two continuation bytes and builds 0x2, 0x82, 0x20AC, which
    // is above 0x800 and accepted. Empty input is valid.
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t c = s[i];
        std::size_t extra = 0;
        std::uint32_t lowest = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, lowest = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, lowest = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, lowest = 0x10000, cp = c & 0x07;
        } else {
            // A stray continuation byte (80 to BF) or a lead byte from F8 up.
            return false;
        }
        // Must come before the loop, which reads up to s[i + extra]. A lone C3 at the end leaves 1
        // byte with `extra` 1 and is refused.
        if (s.size() - i <= extra) return false;  // truncated sequence
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        // C0 80 decodes to 0, below 0x80, so it is overlong; ED A0 80 decodes to 0xD800, a
        // surrogate.
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// A view without a copy, valid only as long as `text`'s characters are.
std::span<const std::uint8_t> bytesOfText(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <typename T>
std::expected<T, SecretStoreError> lift(std::expected<T, KeychainStoreError> result) {
    if (!result) return std::unexpected(SecretStoreError(result.error()));
    // A void result has no value to move out, so it needs its own branch.
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace

KeychainStore::KeychainStore(std::shared_ptr<platform::SecretEngine> engine) : engine_(std::move(engine)) {}

std::expected<void, SecretStoreError> KeychainStore::save(std::string_view secret, std::string_view service,
                                                          std::string_view account) {
    const auto bytes = bytesOfText(secret);
    // Refused before the engine is called, so an existing item stays untouched.
    if (!isValidUtf8(bytes)) return std::unexpected(SecretStoreError(KeychainStoreError::invalidData()));
    return lift(engine_->store(service, account, bytes));
}

std::expected<std::optional<std::string>, SecretStoreError> KeychainStore::read(std::string_view service,
                                                                                std::string_view account) {
    return text(engine_->lookup(service, account));
}

std::expected<std::optional<std::string>, SecretStoreError> KeychainStore::readWithoutPrompt(
    std::string_view service, std::string_view account) {
    return text(engine_->lookupWithoutPrompt(service, account));
}

std::expected<std::optional<std::string>, SecretStoreError> KeychainStore::text(
    std::expected<std::optional<Bytes>, KeychainStoreError> found) {
    if (!found) return std::unexpected(SecretStoreError(found.error()));
    // A missing item is a success holding an empty optional, distinct from a stored empty secret.
    if (!found->has_value()) return std::optional<std::string>();
    const Bytes& bytes = **found;
    if (!isValidUtf8(bytes)) {
        return std::unexpected(SecretStoreError(KeychainStoreError::unexpectedStatus(platform::secret_status::kDecode)));
    }
    return std::optional<std::string>(stringOf(bytes));
}

std::expected<bool, SecretStoreError> KeychainStore::contains(std::string_view service, std::string_view account) {
    return lift(engine_->exists(service, account));
}

std::expected<void, SecretStoreError> KeychainStore::remove(std::string_view service, std::string_view account) {
    auto erased = engine_->erase(service, account);
    // Compares kind and status together, so only this exact code counts as success.
    if (!erased && erased.error() == KeychainStoreError::unexpectedStatus(platform::secret_status::kItemNotFound)) {
        return {};
    }
    return lift(std::move(erased));
}

}  // namespace tavrin
