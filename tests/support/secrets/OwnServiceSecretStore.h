#pragma once
// A secret store that keeps a test's items under service names of its own:
// every service the code under test names is prefixed with a tag made for
// this object ("lomantis-test-<uuid>/"), so a test of code that uses the
// application's real service names never reads, replaces or deletes the
// application's own items, whichever keyring it reaches. Items the test
// leaves behind go when the object does.
#include "core/base/Uuid.h"
#include "core/secrets/SecretStoring.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace tavrin::testing {

class OwnServiceSecretStore final : public platform::SecretStoring {
public:
    explicit OwnServiceSecretStore(std::shared_ptr<platform::SecretStoring> keyring)
        : keyring_(std::move(keyring)), prefix_("lomantis-test-" + Uuid::random().toLowerString() + "/") {}
    ~OwnServiceSecretStore() override {
        for (const auto& [service, account] : touched_) (void)keyring_->remove(service, account);
    }
    OwnServiceSecretStore(const OwnServiceSecretStore&) = delete;
    OwnServiceSecretStore& operator=(const OwnServiceSecretStore&) = delete;

    // The service name the keyring sees for `service`.
    std::string ownName(std::string_view service) const { return prefix_ + std::string(service); }

    std::expected<void, platform::SecretStoreError> save(std::string_view secret, std::string_view service,
                                                         std::string_view account) override {
        return keyring_->save(secret, own(service, account), account);
    }
    std::expected<std::optional<std::string>, platform::SecretStoreError> read(std::string_view service,
                                                                               std::string_view account) override {
        return keyring_->read(own(service, account), account);
    }
    std::expected<std::optional<std::string>, platform::SecretStoreError> readWithoutPrompt(
        std::string_view service, std::string_view account) override {
        return keyring_->readWithoutPrompt(own(service, account), account);
    }
    std::expected<bool, platform::SecretStoreError> contains(std::string_view service,
                                                             std::string_view account) override {
        return keyring_->contains(own(service, account), account);
    }
    std::expected<void, platform::SecretStoreError> remove(std::string_view service,
                                                           std::string_view account) override {
        return keyring_->remove(own(service, account), account);
    }

private:
    std::string own(std::string_view service, std::string_view account) {
        std::string name = ownName(service);
        std::lock_guard lock(mutex_);
        touched_.emplace(name, std::string(account));
        return name;
    }

    std::shared_ptr<platform::SecretStoring> keyring_;
    const std::string prefix_;
    std::mutex mutex_;
    std::set<std::pair<std::string, std::string>> touched_;
};

}  // namespace tavrin::testing
