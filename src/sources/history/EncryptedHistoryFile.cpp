/*
 * Reads and writes one sealed history file and manages the secret-store item that opens it.
 * Reading asks for the stored key once the file is seen to exist, while writing goes through
 * encryptionKey, which may also create one. Both rely on presence, because a file without an item
 * must end in an error and not in a new key. No key or plaintext is kept between calls, so each
 * call asks the disk or the secret store afresh.
 */
#include "sources/history/EncryptedHistoryFile.h"

#include "core/crypto/AesGcm.h"
#include "core/crypto/Base64.h"
#include "core/files/Files.h"

#include <sys/stat.h>

#include <cerrno>

namespace tavrin {

namespace fs = std::filesystem;
using platform::FileError;

namespace {

std::unexpected<HistoryFailure> failure(HistoryFailure value) { return std::unexpected(std::move(value)); }

}  // namespace

EncryptedHistoryFile::EncryptedHistoryFile(fs::path fileURL, std::shared_ptr<platform::SecretStoring> keychain,
                                           std::string keychainAccount)
    : fileURL_(std::move(fileURL)), keychain_(std::move(keychain)), keychainAccount_(std::move(keychainAccount)) {}

std::expected<bool, FileError> EncryptedHistoryFile::presence() const {
    struct stat info {};
    if (::stat(fileURL_.c_str(), &info) == 0) return true;
    const FileError error = platform::fileErrorFromErrno(errno);
    if (error == FileError::notFound) return false;
    return std::unexpected(error);
}

// Callers must keep three outcomes apart: an empty optional for no item, a failure for an item
// that does not decode to a key, and the key itself. Treating an unusable item as absent would let
// encryptionKey save over it.
std::expected<std::optional<SymmetricKey>, HistoryFailure> EncryptedHistoryFile::storedKey() const {
    auto text = keychain_->read(keychainService, keychainAccount_);
    if (!text) return failure(text.error());
    if (!*text) return std::optional<SymmetricKey>();
    auto bytes = base64Decode(**text);
    std::optional<SymmetricKey> key = bytes ? SymmetricKey::fromBytes(*bytes) : std::nullopt;
    // Both copies of the key material are overwritten before the check below, so the failing path
    // does it too.
    if (bytes) std::fill(bytes->begin(), bytes->end(), std::uint8_t{0});
    std::fill((*text)->begin(), (*text)->end(), '\0');
    if (!key) return failure(EncryptedHistoryError::missingEncryptionKey);
    return key;
}

std::expected<SymmetricKey, HistoryFailure> EncryptedHistoryFile::encryptionKey() const {
    auto stored = storedKey();
    if (!stored) return failure(stored.error());
    if (*stored) return std::move(**stored);
    // Never replace a key that an existing file may need.
    auto present = presence();
    if (!present) return failure(present.error());
    if (*present) return failure(EncryptedHistoryError::missingEncryptionKey);
    auto key = SymmetricKey::random();
    if (!key) return failure(key.error());
    std::string text = base64Encode(key->bytes());
    // Saved before the key is handed out, so a failed save means nothing gets sealed under a key
    // that is then lost. If the later file write fails, the next call finds this item and reuses
    // it.
    auto saved = keychain_->save(text, keychainService, keychainAccount_);
    std::fill(text.begin(), text.end(), '\0');
    if (!saved) return failure(saved.error());
    return std::move(*key);
}

std::expected<std::optional<Bytes>, HistoryFailure> EncryptedHistoryFile::readPlaintext() const {
    auto present = presence();
    if (!present) return failure(present.error());
    if (!*present) return std::optional<Bytes>();
    auto key = storedKey();
    if (!key) return failure(key.error());
    if (!*key) return failure(EncryptedHistoryError::missingEncryptionKey);
    auto sealed = platform::readFile(fileURL_, kMaxFileBytes);
    if (!sealed) {
        // Gone since the check above: as if there had been no file.
        if (sealed.error() == FileError::notFound) return std::optional<Bytes>();
        return failure(sealed.error());
    }
    auto plaintext = openAesGcm(**key, *sealed);
    if (!plaintext) return failure(plaintext.error());
    return std::optional<Bytes>(std::move(*plaintext));
}

std::expected<void, HistoryFailure> EncryptedHistoryFile::writeSealed(std::span<const std::uint8_t> plaintext) const {
    auto key = encryptionKey();
    if (!key) return failure(key.error());
    auto sealed = sealAesGcm(*key, plaintext);
    if (!sealed) return failure(EncryptedHistoryError::encryptionFailed);
    // Created 0600 before the first byte is written, then renamed into place;
    // a write the disk refuses stays pending until the disk takes it.
    if (auto written = platform::writeFileAtomicallyOrLater(fileURL_, *sealed, 0600); !written) {
        return failure(written.error());
    }
    return {};
}

// HistoryPersistence::failedLoad sets the file aside only when this is true. A missing key item
// gives false, whereas a well-formed key that does not fit the file shows up as a CryptoError and
// counts as damage.
bool EncryptedHistoryFile::isDamage(const HistoryFailure& failure) {
    if (std::holds_alternative<CryptoError>(failure) || std::holds_alternative<HistoryDecodingError>(failure)) {
        return true;
    }
    if (const auto* own = std::get_if<EncryptedHistoryError>(&failure)) {
        return *own == EncryptedHistoryError::unsupportedSchema;
    }
    const auto* file = std::get_if<FileError>(&failure);
    return file && *file == FileError::tooLarge;
}

std::expected<fs::path, FileError> EncryptedHistoryFile::setAside() const {
    return platform::setAsideDamagedFile(fileURL_, ".broken", 0600);
}

// The kind of failure tells clearNow how far this got: a FileError means the key was not touched,
// a secret-store error that the file is already gone. Deleting the key first could leave a file
// that nothing opens.
std::expected<void, HistoryFailure> EncryptedHistoryFile::removeStorage() const {
    auto removed = platform::removeFile(fileURL_);
    if (!removed && removed.error() != FileError::notFound) return failure(removed.error());
    auto deleted = keychain_->remove(keychainService, keychainAccount_);
    if (!deleted) return failure(deleted.error());
    return {};
}

}  // namespace tavrin
