#pragma once
// The failures an encrypted history file adds to those of the file system,
// the cipher, the JSON reader and the secret store (which pass through
// unchanged, see HistoryFailure). The stores never show these: they show
// fixed sentences of their own.

#include <string_view>

namespace tavrin {

enum class EncryptedHistoryError {
    missingEncryptionKey,  // the file exists but its key item is missing or not Base64 of 32 bytes
    encryptionFailed,      // sealing produced no sealed box
    unsupportedSchema,     // the decrypted envelope's "schemaVersion" is not 1
};

std::string_view toString(EncryptedHistoryError error);

}  // namespace tavrin
