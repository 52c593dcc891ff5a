/*
 * Sorts history failures by cause and turns them into text. The keyring tests look through two
 * nested variants, HistoryFailure and the SecretStoreError inside it, and a type that does not
 * match ends in false or nothing. Both isKeyringFailure and keyUnavailableText build on
 * keyringUnavailableReason, so a status given a reason there changes the result of both.
 */
#include "sources/history/HistoryFailure.h"

#include "core/secrets/SecretStatus.h"

namespace tavrin {

// HistoryPersistence::loadNow asks this after a failed write of the trimmed list: true fails the
// load, false returns the list with didFailMaintenance set.
bool isBoundedSecretStoreFailure(const HistoryFailure& failure) {
    const auto* secret = std::get_if<platform::SecretStoreError>(&failure);
    return secret && std::holds_alternative<platform::BoundedSecretStoreError>(*secret);
}

std::optional<std::string> keyringUnavailableReason(const HistoryFailure& failure) {
    const auto* secret = std::get_if<platform::SecretStoreError>(&failure);
    if (!secret) return std::nullopt;
    const auto* keyring = std::get_if<platform::KeychainStoreError>(secret);
    if (!keyring) return std::nullopt;
    // Invalid data is what was asked or stored, not the keyring.
    if (keyring->kind != platform::KeychainStoreError::Kind::unexpectedStatus) return std::nullopt;
    switch (keyring->status) {
        case platform::secret_status::kNotAvailable: return "没有可用的系统密钥环服务";
        case platform::secret_status::kInteractionNotAllowed:
        case platform::secret_status::kAuthFailed: return "系统密钥环已锁定，解锁没有完成";
        case platform::secret_status::kUserCanceled: return "解锁系统密钥环的请求已被取消";
        // Without a reason, isKeyringFailure is false for this status.
        case platform::secret_status::kDecode: return std::nullopt;
        default: return "系统密钥环读取失败";
    }
}

bool isKeyringFailure(const HistoryFailure& failure) {
    return isBoundedSecretStoreFailure(failure) || keyringUnavailableReason(failure).has_value();
}

std::optional<std::string> keyUnavailableText(std::string_view sentence, const HistoryFailure& failure) {
    auto reason = keyringUnavailableReason(failure);
    if (!reason) return std::nullopt;
    std::string text(sentence);
    // The sentence must contain "%@": without it find gives npos and replace throws
    // std::out_of_range.
    text.replace(text.find("%@"), 2, *reason);
    return text;
}

std::optional<std::string> unreachableFileText(std::string_view sentence, const HistoryFailure& failure,
                                               const std::filesystem::path& file) {
    const auto* error = std::get_if<platform::FileError>(&failure);
    if (!error || *error == platform::FileError::tooLarge) return std::nullopt;
    std::string text(sentence);
    const std::string reason = platform::describe(*error);
    text.replace(text.find("%@"), 2, file.string());
    // The search starts behind the inserted path, so a "%@" that is part of the path itself is not
    // taken for the second placeholder.
    text.replace(text.find("%@", text.find(file.string()) + file.string().size()), 2, reason);
    return text;
}

std::string debugDescription(const HistoryFailure& failure) {
    struct Describe {
        std::string operator()(EncryptedHistoryError e) const { return std::string(toString(e)); }
        std::string operator()(platform::FileError e) const { return "file: " + platform::describe(e); }
        std::string operator()(CryptoError e) const { return "crypto: " + describe(e); }
        std::string operator()(const HistoryDecodingError& e) const { return "decoding: " + e.reason; }
        std::string operator()(const platform::SecretStoreError& e) const { return "secrets: " + platform::describe(e); }
    };
    return std::visit(Describe{}, failure);
}

}  // namespace tavrin
