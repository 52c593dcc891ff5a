#pragma once
// User defaults kept in one JSON object file, normally
// $XDG_CONFIG_HOME/com.kordel.tavrin/"preferences.json" (mode 0600).
//
// The file is read once when opened; every change rewrites it atomically
// before the call returns. Loading never destroys data:
//   - a missing file is an empty set of defaults;
//   - a file that is not a JSON object, or is larger than 8 MiB (reported as
//     such, not as damaged), is copied aside as "preferences.json.broken"
//     (numbered ".broken.2", ... when an earlier copy is there: none is ever
//     replaced) and reported through `loadError()` and `keptAsidePath()`;
//     the defaults start empty and later
//     changes are saved normally. When the copy cannot be made, nothing is
//     ever written over the original;
//   - a file that cannot be read at all is reported and never saved over.
// A value that a reader cannot use is kept aside with the whole file
// (`keepAside`, the same numbered copies) before the reader replaces it.
// A failed write keeps the change in memory and is reported through
// `lastError()` (cleared by the next successful write); the next change, or
// `retryPendingWrite()` (which the application calls now and then), writes
// it once writing is possible again.
//
// Thread-safe: every member may be called from any thread; writes block on
// disk I/O (a few milliseconds).

#include "core/files/DataFolders.h"
#include "core/files/FileError.h"
#include "core/preferences/Preferences.h"
#include "platform/preferences/PreferencesError.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrin::platform {

class JsonFilePreferences final : public Preferences {
public:
    static constexpr const char* kFileName = "preferences.json";
    static constexpr std::size_t kMaxFileBytes = 8u << 20;

    // Opens (without creating) the given file; its folder is created 0700
    // on the first write when missing.
    static std::unique_ptr<JsonFilePreferences> open(std::filesystem::path file);

    // The application's user defaults under `folders.configuration()`;
    // fails only when that folder cannot be created.
    static std::expected<std::unique_ptr<JsonFilePreferences>, FileError> make(const DataFolders& folders);

    std::optional<nlohmann::json> value(std::string_view key) const override;
    void setValue(std::string_view key, nlohmann::json value) override;
    void remove(std::string_view key) override;
    // Keeps the stored form of `key` aside (the values as held now, in a
    // numbered ".broken" copy) before a caller replaces a value it could not
    // read; answers the copy's path, or nothing when there is no such value
    // or the copy failed.
    std::optional<std::string> keepAside(std::string_view key);

    // Writes the values again when the last write failed; true when nothing
    // is left unwritten (also when nothing was).
    bool retryPendingWrite();

    std::optional<PreferencesError> loadError() const;
    std::optional<PreferencesError> lastError() const;
    const std::filesystem::path& file() const { return file_; }
    // Where the corrupt file found at load was kept, if it was.
    std::optional<std::filesystem::path> keptAsidePath() const;

private:
    explicit JsonFilePreferences(std::filesystem::path file);
    void load();
    void persistLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    bool mayWrite_ = true;
    std::optional<PreferencesError> loadError_;
    std::optional<PreferencesError> lastError_;
    std::optional<std::filesystem::path> keptAside_;
};

}  // namespace tavrin::platform
