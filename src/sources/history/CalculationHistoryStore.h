#pragma once
// The calculations the user took over from the palette, for the calculation
// history sheet and the privacy page. On unless the user switched it off
// ("calculationHistory.isEnabled.v1"; absent counts as on); switching it off
// erases the history.
//
// The list lives in "calculation-history-v1.enc" (by default in the "Tavrin"
// data folder), sealed under a key in the secret store (service
// "com.kordel.tavrin.privacy", account
// "calculation-history-encryption-key-v1"); see EncryptedHistoryFile and
// HistoryPersistence. Changes show in `entries` at once; the file work is
// queued behind all earlier work of the store (HistoryStoreCore) and its
// outcome is published only when nothing newer changed the list meanwhile.
// Construction queues the initial load, also while the history is off, so a
// stored history can still be seen and erased.
//
// Status messages are simplified-Chinese keys, localised by the view.
//
// Threads: main thread only; every call returns at once and reports no
// error (failures become `statusMessage`). File and secret-store work runs
// on the persistence executor (a worker of its own unless one is given).
// The main executor must outlive the store's queued tasks.

#include "core/async/Executor.h"
#include "core/base/Uuid.h"
#include "core/observation/Observable.h"
#include "core/preferences/Preferences.h"
#include "core/secrets/SecretStoring.h"
#include "sources/calculator/CalculationPresentation.h"
#include "sources/history/CalculationHistoryEntry.h"
#include "sources/history/EncryptedHistoryError.h"
#include "sources/history/HistoryPersistence.h"
#include "sources/history/HistoryStoreCore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

using CalculationHistoryPersistence = HistoryPersistence<CalculationHistoryEntry>;
using CalculationHistoryError = EncryptedHistoryError;

class CalculationHistoryStore {
public:
    using Now = std::function<HistoryTimePoint()>;

    static constexpr std::string_view fileName = "calculation-history-v1.enc";
    static constexpr std::string_view keychainAccount = "calculation-history-encryption-key-v1";
    static constexpr std::string_view enabledKey = "calculationHistory.isEnabled.v1";

    static HistoryTimePoint defaultNow();
    // The "Tavrin" folder under $XDG_DATA_HOME.
    static std::filesystem::path defaultDirectory();

    // `keychain` is the secret store of the application (a KeychainStore).
    // Without a directory, defaultDirectory(). `defaults` must outlive the
    // store.
    CalculationHistoryStore(Executor& mainExecutor, std::optional<std::filesystem::path> directory,
                            platform::Preferences& defaults, std::shared_ptr<platform::SecretStoring> keychain,
                            Now now = defaultNow, Executor* persistenceExecutor = nullptr);
    CalculationHistoryStore(const CalculationHistoryStore&) = delete;
    CalculationHistoryStore& operator=(const CalculationHistoryStore&) = delete;

    Observable<bool>& isEnabled() { return isEnabled_; }
    Observable<std::vector<CalculationHistoryEntry>>& entries() { return core_->entries; }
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

    // Records the calculation whose result the user copied: `query` trimmed,
    // the three texts cut to 500 characters, dated `createdAt` or now. An
    // earlier entry with the same query goes. Nothing while the history is
    // off or for a blank query.
    void recordCalculation(std::string_view query, const CalculationPresentation& presentation,
                           std::optional<HistoryTimePoint> createdAt = std::nullopt);
    // Remembers the switch; off erases the history (clearAll).
    void setEnabled(bool enabled);
    // Empties the list and removes file and key, even when already empty.
    void clearAll();
    // Removes the entry; an id not in the list does nothing.
    void deleteEntry(const Uuid& id);

private:
    platform::Preferences& defaults_;
    Now now_;
    Observable<bool> isEnabled_;
    std::shared_ptr<HistoryStoreCore<CalculationHistoryEntry>> core_;
};

}  // namespace tavrin
