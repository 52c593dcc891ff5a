#pragma once
// The vault's file layer: per source, at most one sealed snapshot and two
// empty marker files, named by the source's lower-case id. Synchronous and
// blocking; only the vault calls it, one operation at a time.

#include "core/base/Bytes.h"
#include "core/base/Uuid.h"
#include "sources/bookmarks/BrowserBookmarkVaultError.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace tavrin {

enum class BrowserBookmarkVaultFileKind {
    sealedSnapshot,  // "<id>.enc", 0 to 32 MiB
    importMarker,    // "<id>.importing", empty: a first import has begun
    removalMarker,   // "<id>.removing", empty: a removal has begun
};

class BrowserBookmarkVaultStorage {
public:
    using Kind = BrowserBookmarkVaultFileKind;
    virtual ~BrowserBookmarkVaultStorage() = default;

    // Every id with any file (temporary files included), each once, sorted
    // by upper-case id text; empty without a directory.
    virtual std::expected<std::vector<Uuid>, BrowserBookmarkVaultError> storedSourceIDs() = 0;
    // None when the file (or the directory) does not exist.
    virtual std::expected<std::optional<Bytes>, BrowserBookmarkVaultError> read(const Uuid& id, Kind kind) = 0;
    // Atomic replacement: the file holds the old bytes or exactly these.
    virtual std::expected<void, BrowserBookmarkVaultError> write(std::span<const std::uint8_t> bytes, const Uuid& id,
                                                                 Kind kind) = 0;
    // The file and every temporary file of the id are gone; a missing file
    // counts as removed.
    virtual std::expected<void, BrowserBookmarkVaultError> remove(const Uuid& id, Kind kind) = 0;

    // A stored source's new sealed snapshot, written as `write` does; when
    // the disk refuses it, it stays pending (reads of the snapshot answer it)
    // and is written once the disk takes it (platform::retryPendingWrites),
    // and the refusal is told to the write-failure observer. Fails only
    // when the bytes were neither written nor kept.
    virtual std::expected<void, BrowserBookmarkVaultError> writeOrLater(std::span<const std::uint8_t> bytes,
                                                                        const Uuid& id) {
        return write(bytes, id, Kind::sealedSnapshot);
    }
    // A sealed snapshot that no longer opens: its bytes are kept aside and
    // the file itself stays (the vault never writes over it). Answers where
    // the copy is; none is made by storage that keeps no files.
    virtual std::expected<std::filesystem::path, BrowserBookmarkVaultError> keepDamagedCopy(
        const Uuid& id, std::span<const std::uint8_t> sealed) {
        (void)id;
        (void)sealed;
        return std::unexpected(BrowserBookmarkVaultError::saveFailed);
    }
};

}  // namespace tavrin
