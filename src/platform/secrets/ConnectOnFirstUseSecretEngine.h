#pragma once
// A SecretEngine that connects to the keyring on its first call instead of
// when it is made: the launch hands its keyring to every store at once, and
// connecting (the Secret Service's bus names, properties and collections)
// is then done by whichever store first reads or writes a secret, after the
// palette's first frame, not on the way to it.
//
// `connect` runs at most once, on the thread of the first call; concurrent
// first callers wait for it. When it fails, every call (that one and every
// later one) fails with its error, as an engine for an absent keyring
// would; the next process tries again. Thread-safe, blocking.

#include "core/secrets/SecretEngine.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tavrin::platform {

class ConnectOnFirstUseSecretEngine final : public SecretEngine {
public:
    using Connect = std::function<std::expected<std::unique_ptr<SecretEngine>, KeychainStoreError>()>;

    explicit ConnectOnFirstUseSecretEngine(Connect connect) : connect_(std::move(connect)) {}

    std::expected<void, KeychainStoreError> store(std::string_view service, std::string_view account,
                                                  std::span<const std::uint8_t> secret) override;
    std::expected<std::optional<Bytes>, KeychainStoreError> lookup(std::string_view service,
                                                                   std::string_view account) override;
    std::expected<std::optional<Bytes>, KeychainStoreError> lookupWithoutPrompt(std::string_view service,
                                                                                std::string_view account) override;
    std::expected<bool, KeychainStoreError> exists(std::string_view service, std::string_view account) override;
    std::expected<void, KeychainStoreError> erase(std::string_view service, std::string_view account) override;

private:
    // The connected engine, or why there is none.
    std::expected<SecretEngine*, KeychainStoreError> engine();

    Connect connect_;
    std::once_flag connected_;
    std::unique_ptr<SecretEngine> engine_;
    KeychainStoreError failure_{};
};

}  // namespace tavrin::platform
