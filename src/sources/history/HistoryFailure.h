#pragma once
// Any failure of a history persistence operation: its own, or that of the
// file system, the cipher, the JSON reader or the secret store, unchanged.

#include "core/crypto/CryptoError.h"
#include "core/files/FileError.h"
#include "core/secrets/SecretStoreError.h"
#include "sources/history/EncryptedHistoryError.h"
#include "sources/history/HistoryDecodingError.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

using HistoryFailure = std::variant<EncryptedHistoryError, platform::FileError, CryptoError, HistoryDecodingError,
                                    platform::SecretStoreError>;

// True for the time-out and busy failures of a bounded secret store.
bool isBoundedSecretStoreFailure(const HistoryFailure& failure);

// True for a failure of the keyring itself: a bounded store's time-out or
// busy refusal, or a key the keyring did not give (locked, no service, a
// dismissed prompt). The shell tells these by their cause, once.
bool isKeyringFailure(const HistoryFailure& failure);

// Why the keyring did not give a history's key, as a short phrase in the
// string table's language: nothing for a failure of anything but the
// keyring itself (a bounded store's time-out included, which has its own
// sentence), and for a key that was read but does not fit the file.
std::optional<std::string> keyringUnavailableReason(const HistoryFailure& failure);

// `sentence` with that reason in place of its "%@", or nothing where there
// is no such reason.
std::optional<std::string> keyUnavailableText(std::string_view sentence, const HistoryFailure& failure);

// `sentence` with the history file's path and the file system's reason in
// place of its two "%@", for a file that could not be reached (a folder
// without permission, a loop of links, a read that failed): nothing for any
// other failure, a file too large to be a history (damage) included.
std::optional<std::string> unreachableFileText(std::string_view sentence, const HistoryFailure& failure,
                                               const std::filesystem::path& file);

// A short technical description for tests and debugging (never shown).
std::string debugDescription(const HistoryFailure& failure);

}  // namespace tavrin
