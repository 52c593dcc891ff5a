#pragma once
// BrowserBookmarkVaultStorage over one private folder.
//
// The folder must belong to the effective user with mode 0700 (a write
// forces it back to 0700); every file must be a regular file of the user
// with mode 0600 and one link. Nothing follows a symbolic link: every
// operation opens the folder with O_NOFOLLOW, checks the descriptor and
// names files relative to it (openat, unlinkat, renameat). Reads are
// bounded (32 MiB sealed, 0 bytes for markers). A write goes to
// ".<id>.<random>.tmp" created exclusively with mode 0600, is written,
// fsynced, renamed over the file, and the folder is fsynced so the rename
// itself is durable. A listing holds at most 10000 entries.
//
// Names: "<id>.enc", "<id>.importing", "<id>.removing" with the id in
// lower case; anything else in the folder (upper-case ids, foreign files)
// is ignored and never removed.
//
// A stored source's update that the disk refuses is kept in memory as the
// sealed file's pending write (platform::writeFileOrLater) and read in its
// place until a retry writes it; a removal of the sealed file drops it.
// A sealed file that no longer opens is copied aside as
// "<id>.enc.broken" (".broken.2", ... when an earlier copy holds other
// bytes; a copy of the same bytes is reused, nothing is replaced) and the
// damaged-file observer is told where its bytes are kept.

#include "sources/bookmarks/BrowserBookmarkVaultStorage.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace tavrin {

class BrowserBookmarkVaultFiles final : public BrowserBookmarkVaultStorage {
public:
    // The steps of a write after which a test may stop it dead, as a crash
    // would: the temporary file is left as it is and nothing else runs.
    enum class WriteStep { temporaryCreated, written, synced, renamed, folderSynced };

    // The vault's folder in the program's data folder.
    static constexpr std::string_view folderName = "browser-bookmarks-v1";

    explicit BrowserBookmarkVaultFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}

    std::expected<std::vector<Uuid>, BrowserBookmarkVaultError> storedSourceIDs() override;
    std::expected<std::optional<Bytes>, BrowserBookmarkVaultError> read(const Uuid& id, Kind kind) override;
    std::expected<void, BrowserBookmarkVaultError> write(std::span<const std::uint8_t> bytes, const Uuid& id,
                                                         Kind kind) override;
    std::expected<void, BrowserBookmarkVaultError> remove(const Uuid& id, Kind kind) override;
    std::expected<void, BrowserBookmarkVaultError> writeOrLater(std::span<const std::uint8_t> bytes,
                                                                const Uuid& id) override;
    std::expected<std::filesystem::path, BrowserBookmarkVaultError> keepDamagedCopy(
        const Uuid& id, std::span<const std::uint8_t> sealed) override;

    const std::filesystem::path& directory() const { return directory_; }
    // Tests only: returns true to stop a write after the given step.
    void setCrashPoint(std::function<bool(WriteStep)> crashAfter) { crashAfter_ = std::move(crashAfter); }

private:
    std::filesystem::path directory_;
    std::function<bool(WriteStep)> crashAfter_;
};

}  // namespace tavrin
