#pragma once
// One encrypted history file and the secret-store item holding its key.
//
// The file is an AES-256-GCM sealed box in the combined layout (12-byte
// nonce | ciphertext | 16-byte tag), without associated data, with a fresh
// nonce on every write. The key is 32 random bytes kept only in the secret
// store, as standard Base64 text (44 characters) under service
// "com.kordel.tavrin.privacy" and the history's own account; it is never
// derived, logged or written anywhere else.
//
// Key rules: a key is made only when neither the item nor the file exists,
// so a file is never orphaned by a new key. A file without a usable key is
// `missingEncryptionKey`, and the item is left untouched. The key exists
// exactly while the file does (`removeStorage` deletes both, file first).
//
// A file that cannot be read, opened or decoded is never changed here: only
// `writeSealed` replaces it (atomically, mode 0600 from creation), only
// `removeStorage` deletes it and only `setAside` moves a damaged one aside.
//
// Threads: not synchronised; its owner calls it from one serial executor.
// Every call blocks on the disk and on the secret store (for the local search
// history a bounded store, whose reads give up after its time-out).

#include "core/base/Bytes.h"
#include "core/crypto/SymmetricKey.h"
#include "core/secrets/SecretStoring.h"
#include "sources/history/HistoryFailure.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

class EncryptedHistoryFile {
public:
    static constexpr std::string_view keychainService = "com.kordel.tavrin.privacy";
    // Histories hold at most 200 entries of a few kilobytes; anything far
    // larger is not a history file and is refused before it is read.
    static constexpr std::size_t kMaxFileBytes = 32u << 20;

    EncryptedHistoryFile(std::filesystem::path fileURL, std::shared_ptr<platform::SecretStoring> keychain,
                         std::string keychainAccount);

    const std::filesystem::path& fileURL() const { return fileURL_; }
    const std::string& keychainAccount() const { return keychainAccount_; }

    // Whether the file is there: false only when it (or a folder on its
    // path) is certainly absent. A path that cannot be looked at (a folder
    // without permission, a loop of links) is that failure, so that the
    // file is neither taken for a missing one (no key is ever replaced on a
    // guess) nor for a damaged one.
    std::expected<bool, platform::FileError> presence() const;

    // The decrypted bytes; nothing when there is no file (the secret store is
    // then not asked). A file that cannot be reached fails with the file
    // system's failure before the secret store is asked.
    std::expected<std::optional<Bytes>, HistoryFailure> readPlaintext() const;

    // Seals `plaintext` under the key (made now if neither item nor file
    // exists), creates the folder and replaces the file atomically.
    std::expected<void, HistoryFailure> writeSealed(std::span<const std::uint8_t> plaintext) const;

    // True when `failure` says the file itself is damaged: it does not open
    // under its key, does not decode, is of an unknown schema or is far too
    // large. A key the keyring did not give (locked, missing, no service)
    // and a file that cannot be read are not damage: the file is fine or
    // unknown, and must be left as it is.
    static bool isDamage(const HistoryFailure& failure);

    // Keeps the damaged file's bytes as a numbered "<name>.broken" copy and
    // removes it, so that a new history can start under the same key.
    // Returns the copy's path; when the copy fails the file stays.
    std::expected<std::filesystem::path, platform::FileError> setAside() const;

    // Removes the file (a missing one is fine), then the key item. When the
    // file cannot be removed the item is left alone.
    std::expected<void, HistoryFailure> removeStorage() const;

    // The stored key, or a new one saved in the secret store when neither
    // item nor file exists.
    std::expected<SymmetricKey, HistoryFailure> encryptionKey() const;

private:
    // The stored key; nothing when there is no item.
    std::expected<std::optional<SymmetricKey>, HistoryFailure> storedKey() const;

    std::filesystem::path fileURL_;
    std::shared_ptr<platform::SecretStoring> keychain_;
    std::string keychainAccount_;
};

}  // namespace tavrin
