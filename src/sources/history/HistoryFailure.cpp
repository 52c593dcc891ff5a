#include "sources/history/HistoryFailure.h"

namespace tavrin {

bool isBoundedSecretStoreFailure(const HistoryFailure& failure) {
    const auto* secret = std::get_if<platform::SecretStoreError>(&failure);
    return secret && std::holds_alternative<platform::BoundedSecretStoreError>(*secret);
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
