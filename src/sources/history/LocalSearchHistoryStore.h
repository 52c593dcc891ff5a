#pragma once
// The queries with which the user found and opened a local result, for the
// local search history sheet of the settings window. Off until the user
// switches it on ("localSearchHistory.isEnabled.v1"; absent counts as off);
// switching it off only stops recording: the entries stay until cleared.
//
// The list lives in "local-search-history-v1.enc" (by default in the
// "Tavrin" data folder), sealed under a key in the secret store (service
// "com.kordel.tavrin.privacy", account
// "local-search-history-encryption-key-v1"), with the same queued,
// revision-guarded operations as CalculationHistoryStore. The secret store is
// reached only through a BoundedSecretStore made here over the given one:
// a key read gives up after `timeout`. When an operation fails on the
// bounded store (a time-out, or a refusal while an abandoned call is still
// running) the store shows the keyring sentence and stays busy, holding
// back the queued operations, until that keyring call has really returned;
// the palette's searches are not affected.
//
// Status messages are simplified-Chinese keys, localised by the view.
//
// Threads: main thread only; every call returns at once and reports no
// error. File and secret-store work runs on the persistence executor (a
// worker of its own unless one is given). The main executor must outlive the
// store's queued tasks.

#include "core/async/Executor.h"
#include "core/base/Uuid.h"
#include "core/observation/Observable.h"
#include "core/results/SearchMode.h"
#include "core/secrets/BoundedSecretStore.h"
#include "core/preferences/Preferences.h"
#include "core/secrets/SecretStoring.h"
#include "sources/history/EncryptedHistoryError.h"
#include "sources/history/HistoryPersistence.h"
#include "sources/history/HistoryStoreCore.h"
#include "sources/history/LocalSearchHistoryEntry.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

using LocalSearchHistoryPersistence = HistoryPersistence<LocalSearchHistoryEntry>;
using LocalSearchHistoryError = EncryptedHistoryError;

class LocalSearchHistoryStore {
public:
    using Now = std::function<HistoryTimePoint()>;

    static constexpr std::string_view fileName = "local-search-history-v1.enc";
    static constexpr std::string_view keychainAccount = "local-search-history-encryption-key-v1";
    static constexpr std::string_view enabledDefaultsKey = "localSearchHistory.isEnabled.v1";
    static constexpr std::chrono::duration<double> defaultTimeout{2.0};

    // `keychain` is the secret store of the application (a KeychainStore);
    // the store wraps it in a BoundedSecretStore with `timeout`. Without a
    // directory, the "Tavrin" folder under $XDG_DATA_HOME. `defaults` must
    // outlive the store.
    LocalSearchHistoryStore(Executor& mainExecutor, std::optional<std::filesystem::path> directory,
                            platform::Preferences& defaults, std::shared_ptr<platform::SecretStoring> keychain,
                            Now now, std::chrono::duration<double> timeout = defaultTimeout,
                            Executor* persistenceExecutor = nullptr);
    LocalSearchHistoryStore(const LocalSearchHistoryStore&) = delete;
    LocalSearchHistoryStore& operator=(const LocalSearchHistoryStore&) = delete;

    // True exactly for a local-mode query that is not blank while no
    // calculation line is shown. Uses no state.
    static bool shouldRecord(SearchMode mode, std::string_view query, bool showsCalculation);

    Observable<bool>& isEnabled() { return isEnabled_; }
    Observable<std::vector<LocalSearchHistoryEntry>>& entries() { return core_->entries; }
    Observable<std::optional<std::string>>& statusMessage() { return core_->statusMessage; }
    // Told every failure sentence (simplified Chinese, not yet localised).
    void setOnFailure(std::function<void(const std::string&)> onFailure) { core_->onFailure = std::move(onFailure); }
    // A failure of the keyring itself goes here instead (the shell tells
    // those by their cause, once for both histories).
    void setOnKeyringFailure(std::function<void(const std::string&)> onKeyringFailure) {
        core_->onKeyringFailure = std::move(onKeyringFailure);
    }
    Observable<bool>& isStorageBusy() { return core_->isStorageBusy; }
    std::uint64_t stateRevision() const { return core_->stateRevision; }
    int pendingOperationCount() const { return core_->pendingOperationCount; }
    const std::filesystem::path& fileURL() const { return core_->persistence()->file().fileURL(); }
    // The bounded store in front of the keyring (busy while a keyring call
    // that was given up is still running).
    const std::shared_ptr<BoundedSecretStore>& keychain() const { return keychain_; }

    // Records the query (trimmed, at most 500 characters), dated `createdAt`
    // or now; an earlier entry with the same query goes. Nothing while the
    // history is off or for a blank query.
    void recordQuery(std::string_view query, std::optional<HistoryTimePoint> createdAt = std::nullopt);
    // Remembers the switch and says so; erases nothing.
    void setEnabled(bool enabled);
    // Empties the list and removes file and key, even when already empty.
    void clearAll();
    // Removes the entry; an id not in the list does nothing.
    void deleteEntry(const Uuid& id);

private:
    platform::Preferences& defaults_;
    Now now_;
    Observable<bool> isEnabled_;
    std::shared_ptr<BoundedSecretStore> keychain_;
    std::shared_ptr<HistoryStoreCore<LocalSearchHistoryEntry>> core_;
};

}  // namespace tavrin
