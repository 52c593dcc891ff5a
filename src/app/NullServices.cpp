#include "app/NullServices.h"

#include "platform/secrets/SecretStatus.h"

namespace tavrin {

namespace {

platform::KeychainStoreError keyringUnavailable() {
    return platform::KeychainStoreError::unexpectedStatus(platform::secret_status::kNotAvailable);
}

}  // namespace


Task<std::optional<std::string>> NullSnippetInsertion::insert(std::string) {
    co_return std::string(kUnavailableServiceText);
}

std::expected<void, platform::KeychainStoreError> UnavailableSecretEngine::store(std::string_view, std::string_view,
                                                                                 std::span<const std::uint8_t>) {
    return std::unexpected(keyringUnavailable());
}

std::expected<std::optional<Bytes>, platform::KeychainStoreError> UnavailableSecretEngine::lookup(std::string_view,
                                                                                                 std::string_view) {
    return std::unexpected(keyringUnavailable());
}

std::expected<bool, platform::KeychainStoreError> UnavailableSecretEngine::exists(std::string_view,
                                                                                 std::string_view) {
    return std::unexpected(keyringUnavailable());
}

std::expected<void, platform::KeychainStoreError> UnavailableSecretEngine::erase(std::string_view, std::string_view) {
    return std::unexpected(keyringUnavailable());
}

}  // namespace tavrin
