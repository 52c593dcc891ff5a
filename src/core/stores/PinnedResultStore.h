#pragma once
// The rows the user pinned: marked and raised whenever a search finds them.
//
// Pins are kept as persistence keys, never as identifiers in clear, in
// "pinned-results-v1.json": one compact JSON array of strings. Loading maps
// every entry through hashedPersistenceKey (identifiers an older release
// wrote in clear are hashed, and the file is rewritten at once); a file that
// is not an array of strings gives no pins. Such a file, or one that cannot
// be read, is set aside as a numbered "pinned-results-v1.json.broken" copy
// and removed, so a new file starts (the application tells the user where
// the copy is); if that copy fails the file is never written over during
// this run and pins live in memory only.
//
// Toggling writes the whole set atomically at once; a write the disk refuses
// keeps the change in memory and stays pending until the disk takes it (or
// the next successful write carries it). Clearing deletes the file and
// reports any failure other than "already gone".
//
// Main thread only; file access is synchronous on the calling thread (the
// file is a few kilobytes). No locks.

#include "core/observation/Observable.h"
#include "core/results/SearchResultItem.h"
#include "core/files/FileError.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

namespace platform {
class DataFolders;
}

class PinnedResultStore {
public:
    static constexpr std::string_view fileName = "pinned-results-v1.json";
    // Added to the reason of a pinned row, after the row's own reason.
    static constexpr std::string_view pinnedReasonSuffix = " · 已固定";
    static constexpr std::int64_t pinnedScoreBonus = 20;

    // "<data home>/com.kordel.tavrin/pinned-results-v1.json", or the same
    // name in the private temporary folder without a data home; empty
    // (memory only) when even that folder is unsafe.
    static std::filesystem::path defaultFileURL(const platform::DataFolders& folders);

    // Loads the file at once. An empty path keeps the pins in memory only.
    explicit PinnedResultStore(std::filesystem::path fileURL);

    // Persistence keys ("hmac:" or "sha256:" form) of the pinned rows.
    // Written only by the store; observers hear every change.
    Observable<std::set<std::string>> pinnedIDs;

    const std::filesystem::path& fileURL() const { return fileURL_; }
    // True when an unreadable file could not be copied aside, so it is kept
    // untouched and pins are not written this run.
    bool preservesUnreadableFile() const { return preserveUnreadableFile_; }

    // Pins the row, or unpins it when any of its keys is pinned (the current
    // and the legacy form both go). Empty and bookmark identifiers are
    // ignored.
    void togglePin(std::string_view id);
    bool isPinned(std::string_view id) const;
    // Forgets every pin and deletes the file; a missing file is fine, any
    // other failure to delete is returned (the pins are forgotten anyway).
    std::expected<void, platform::FileError> clear();
    // Replaces each personalizable pinned row by its pinned copy (score + 20,
    // reason + " · 已固定", marked pinned, no action information) and returns
    // the rows in the standard result order.
    std::vector<SearchResultItem> applyPins(std::vector<SearchResultItem> rows) const;
    // The same for rows that already stand in the standard result order (as
    // the usage bonus and sortByScoreKindAndTitle return them), at the cost
    // of one pass: only the pinned rows move, into the places a full sort
    // would give them, and rows tied with them keep their incoming order.
    // With nothing pinned the rows come back as they were.
    std::vector<SearchResultItem> applyPinsToOrderedRows(std::vector<SearchResultItem> rows) const;

private:
    void load();
    void save();

    std::filesystem::path fileURL_;
    bool preserveUnreadableFile_ = false;
};

}  // namespace tavrin
