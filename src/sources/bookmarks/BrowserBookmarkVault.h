#pragma once
// The encrypted store of imported bookmark snapshots, one sealed file per
// source, never in plaintext.
//
// Each source has a random 256-bit key of its own, kept as Base64 text in
// the keyring (service "com.kordel.tavrin.browser-bookmarks", account
// "source-v1-<lower-case id>"), made when the source is first stored and
// never replaced while it exists. A snapshot's JSON is sealed with
// AES-256-GCM (fresh nonce each save) with the associated data
// "tavrin.browser-bookmarks.v1:" + the lower-case id, so a sealed file
// copied under another source's name does not open.
//
// Crash safety of a first import, in order: the import marker is written,
// the key is saved, the sealed file is written (temporary file, fsync,
// rename, folder fsync), the marker is removed. After a crash at any point
// the source is either stored completely or shows as unfinished
// (`pendingRemoval`, or no snapshot) until it is revoked; an update of a
// stored source leaves the old or the new sealed file, never neither. A
// removal writes a removal marker first, so an interrupted one stays
// visible and can be repeated. An update the disk refuses (read-only, full)
// is kept and written once the disk takes it; a first import it refuses is
// undone. A sealed file that no longer opens with its key is kept aside
// (see BrowserBookmarkVaultStorage::keepDamagedCopy) and never written over.
//
// Operations run one at a time on `executor` (a serial executor in the
// application); callers await them. Keyring reads are bounded by the
// BoundedSecretStore the caller passes: its refusals become
// `keyAccessPending`.

#include "core/async/Executor.h"
#include "core/async/Task.h"
#include "core/crypto/SymmetricKey.h"
#include "core/secrets/SecretStoring.h"
#include "sources/bookmarks/BrowserBookmarkSnapshot.h"
#include "sources/bookmarks/BrowserBookmarkVaultStorage.h"

#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavrin {

class BrowserBookmarkVault {
public:
    template <class T>
    using Result = std::expected<T, BrowserBookmarkVaultError>;

    static constexpr std::size_t maximumSources = 32;
    static constexpr std::string_view keyService = "com.kordel.tavrin.browser-bookmarks";

    BrowserBookmarkVault(std::shared_ptr<BrowserBookmarkVaultStorage> storage,
                         std::shared_ptr<platform::SecretStoring> secrets, Executor& executor)
        : storage_(std::move(storage)), secrets_(std::move(secrets)), executor_(executor) {}

    Task<Result<std::vector<Uuid>>> storedSourceIDs();
    // With `prompt` false a key that only an unlock prompt could give is not
    // asked for: that source fails with keyAccessPending.
    Task<Result<std::optional<BrowserBookmarkSnapshot>>> loadSnapshot(Uuid id, bool prompt = true);
    Task<Result<void>> saveSnapshot(BrowserBookmarkSnapshot snapshot);
    Task<Result<void>> setReadingEnabled(bool enabled, Uuid id);
    Task<Result<void>> removeSource(Uuid id);
    Task<Result<void>> removeAllSources();

    // The bodies, run on the vault's executor (public for tests that drive
    // the vault synchronously).
    Result<std::vector<Uuid>> storedSourceIDsNow();
    Result<std::optional<BrowserBookmarkSnapshot>> loadSnapshotNow(const Uuid& id, bool prompt = true);
    Result<void> saveSnapshotNow(const BrowserBookmarkSnapshot& snapshot);
    Result<void> setReadingEnabledNow(bool enabled, const Uuid& id);
    Result<void> removeSourceNow(const Uuid& id);
    Result<void> removeAllSourcesNow();

    static std::string keyAccount(const Uuid& id) { return "source-v1-" + id.toLowerString(); }

private:
    Result<SymmetricKey> sourceKey(const Uuid& id, bool prompt = true);
    Result<bool> hasPendingMarker(const Uuid& id);
    // `stored`: an update of a stored source (kept when the disk refuses it).
    Result<void> sealAndWrite(const Uuid& id, const SymmetricKey& key, const std::string& plaintext, bool stored);

    std::shared_ptr<BrowserBookmarkVaultStorage> storage_;
    std::shared_ptr<platform::SecretStoring> secrets_;
    Executor& executor_;
    std::set<Uuid> blockedSources_;  // removals begun in this process and not finished
};

}  // namespace tavrin
