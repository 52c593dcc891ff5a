#pragma once
// What the user chose before: a selection count and the time of the last
// selection per result, so that results chosen often and lately rise.
//
// Records live in "usage-v1.json" (see UsageFileFormat.h), filed under the
// result's persistence key, never its identifier. The first operation that
// needs them loads the file once; from then on memory is authoritative and
// every change is written back at once, atomically. Loading migrates keys
// written in clear (merging entries that meet on one key) and rewrites the
// file when it did. A missing file is an empty history. A file that cannot
// be read or decoded is also an empty history, but it is first set aside as
// a numbered "usage-v1.json.broken" copy and removed (the application tells
// the user where the copy is); when that copy fails the file is kept as it
// is and nothing is written over it this run (changes stay in memory). A
// write the disk refuses keeps the change in memory and stays pending until
// the disk takes it (platform::writeFileAtomicallyOrLater).
//
// Threads: an actor. Every operation is a Task that hops onto the store's
// executor (its own serial worker, or one the caller passes in, such as a
// ManualExecutor in tests) and touches the records only there, so operations
// never overlap and file I/O stays off the main thread. An awaiting task
// resumes on its own executor. The store must outlive every operation it
// started; destroying it finishes queued operations first. Operations do not
// observe cancellation: each is short and leaves the file consistent.

#include "core/async/Executor.h"
#include "core/async/SerialExecutor.h"
#include "core/async/Task.h"
#include "core/results/SearchResultItem.h"
#include "core/stores/UsageFileFormat.h"
#include "core/files/FileError.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

namespace platform {
class DataFolders;
}

class UsageStore {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr std::string_view fileName = "usage-v1.json";

    // "<data home>/com.kordel.tavrin/usage-v1.json", or the same name in the
    // private temporary folder without a data home; empty (memory only)
    // when even that folder is unsafe.
    static std::filesystem::path defaultFileURL(const platform::DataFolders& folders);

    // Reads nothing yet. Runs on a serial worker of its own.
    explicit UsageStore(std::filesystem::path fileURL);
    // Runs on `executor`, which must outlive the store.
    UsageStore(std::filesystem::path fileURL, Executor& executor);
    ~UsageStore();
    UsageStore(const UsageStore&) = delete;
    UsageStore& operator=(const UsageStore&) = delete;

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // Counts one selection of the result at `at` (callers pass the current
    // time). Bookmark rows are never recorded. A record under the legacy key
    // moves to the current key; when both exist they are merged first.
    Task<void> recordSelection(std::string id, TimePoint at);
    // Adds each personalizable row's bonus (UsageRecord::bonus) to its score
    // and returns the rows in the standard result order. Rows with a bonus
    // are rebuilt without their action information.
    Task<std::vector<SearchResultItem>> applyUsage(std::vector<SearchResultItem> rows, TimePoint now);
    // Forgets every record and deletes the file. A missing file is fine; any
    // other failure to delete is returned (the records are forgotten anyway).
    Task<std::expected<void, platform::FileError>> clear();
    Task<void> loadIfNeeded();
    // Writes the records, once loaded. Failures are silent (see above).
    Task<void> save();
    // Loads if needed; the number of records.
    Task<std::int64_t> recordCount();
    // Loads if needed; true when an unreadable file is being kept untouched.
    Task<bool> preservesUnreadableFile();

private:
    // These run on the store's executor only.
    void loadNow();
    void saveNow();
    std::optional<UsageRecord> lookUp(std::string_view id) const;

    std::filesystem::path fileURL_;
    std::optional<UsageRecords> records_;
    bool preserveUnreadableFile_ = false;
    // Declared last, so a worker of our own finishes its queue while the
    // state above still exists.
    std::unique_ptr<SerialExecutor> ownExecutor_;
    Executor* executor_;
};

}  // namespace tavrin
