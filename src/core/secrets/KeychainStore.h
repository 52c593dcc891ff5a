#pragma once
// The SecretStoring that every store of secrets goes through, over the
// desktop keyring engine that the application chooses (the Secret Service on
// Linux).
//
// Adds to the engine the text contract: a secret that is not valid UTF-8 is
// refused with `invalidData` on save, and stored bytes that are not UTF-8
// text read as unexpectedStatus(secret_status::kDecode). `remove` of an item
// that does not exist succeeds. `contains` never prompts.
//
// Copies share one engine. Any thread; every call blocks on the keyring (and,
// for save/read/remove, possibly on an unlock prompt): callers that must not
// wait long go through BoundedSecretStore.

#include "core/secrets/SecretEngine.h"
#include "core/secrets/SecretStoring.h"

#include <memory>

namespace tavrin {

class KeychainStore final : public platform::SecretStoring {
public:
    explicit KeychainStore(std::shared_ptr<platform::SecretEngine> engine);

    std::expected<void, platform::SecretStoreError> save(std::string_view secret, std::string_view service,
                                                         std::string_view account) override;
    std::expected<std::optional<std::string>, platform::SecretStoreError> read(std::string_view service,
                                                                               std::string_view account) override;
    std::expected<std::optional<std::string>, platform::SecretStoreError> readWithoutPrompt(
        std::string_view service, std::string_view account) override;
    std::expected<bool, platform::SecretStoreError> contains(std::string_view service,
                                                             std::string_view account) override;
    std::expected<void, platform::SecretStoreError> remove(std::string_view service,
                                                           std::string_view account) override;

private:
    // A found item's bytes as text (kDecode when they are not UTF-8).
    static std::expected<std::optional<std::string>, platform::SecretStoreError> text(
        std::expected<std::optional<Bytes>, platform::KeychainStoreError> found);

    std::shared_ptr<platform::SecretEngine> engine_;
};

}  // namespace tavrin
