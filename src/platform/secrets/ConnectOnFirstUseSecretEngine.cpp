/*
 * Puts an engine that is connected late behind the SecretEngine interface. Each operation first
 * asks engine() for the connection, hands its error back unchanged when there is none, and
 * otherwise forwards the arguments and returns the engine's own answer. The outcome of the
 * connection attempt, engine_ or failure_, is written inside call_once and only read after it, so
 * the two need no mutex.
 */
#include "platform/secrets/ConnectOnFirstUseSecretEngine.h"

namespace tavrin::platform {

std::expected<SecretEngine*, KeychainStoreError> ConnectOnFirstUseSecretEngine::engine() {
    std::call_once(connected_, [this] {
        auto connected = connect_();
        if (connected) engine_ = std::move(*connected);
        else failure_ = connected.error();
        // Frees the callable and whatever it captured; once this block has returned, the set flag
        // keeps it from being called again.
        connect_ = nullptr;
    });
    if (!engine_) return std::unexpected(failure_);
    // Borrowed: engine_ keeps ownership and is not reassigned after the connection, so the pointer
    // lasts as long as this object.
    return engine_.get();
}

std::expected<void, KeychainStoreError> ConnectOnFirstUseSecretEngine::store(std::string_view service,
                                                                             std::string_view account,
                                                                             std::span<const std::uint8_t> secret) {
    auto connected = engine();
    if (!connected) return std::unexpected(connected.error());
    return (*connected)->store(service, account, secret);
}

std::expected<std::optional<Bytes>, KeychainStoreError> ConnectOnFirstUseSecretEngine::lookup(
    std::string_view service, std::string_view account) {
    auto connected = engine();
    if (!connected) return std::unexpected(connected.error());
    return (*connected)->lookup(service, account);
}

std::expected<std::optional<Bytes>, KeychainStoreError> ConnectOnFirstUseSecretEngine::lookupWithoutPrompt(
    std::string_view service, std::string_view account) {
    auto connected = engine();
    if (!connected) return std::unexpected(connected.error());
    return (*connected)->lookupWithoutPrompt(service, account);
}

std::expected<bool, KeychainStoreError> ConnectOnFirstUseSecretEngine::exists(std::string_view service,
                                                                              std::string_view account) {
    auto connected = engine();
    if (!connected) return std::unexpected(connected.error());
    return (*connected)->exists(service, account);
}

std::expected<void, KeychainStoreError> ConnectOnFirstUseSecretEngine::erase(std::string_view service,
                                                                             std::string_view account) {
    auto connected = engine();
    if (!connected) return std::unexpected(connected.error());
    return (*connected)->erase(service, account);
}

}  // namespace tavrin::platform
