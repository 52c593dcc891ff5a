#pragma once
// The user's own descriptions of what installed applications are for, kept
// in "user-application-purposes.json" in the Tavrin data folder: a compact
// JSON array of {"id", "purposeTitle", "phrases"} objects (unknown members
// are ignored when reading), private to the user (mode 0600).
//
// Loading: no file means no records. A file that cannot be decoded is set
// aside as a numbered "<name>.broken" copy and removed, and the store starts
// a new file. A file that cannot be read, or whose copy cannot be made, is
// left untouched, and the store then shows no records and refuses every
// change for the rest of the run, so the user's data is never written over. Ids that hold a path are replaced by
// their persistence key and the file is rewritten at once (a failure of that
// rewrite is ignored; the next change writes it).
//
// Saving validates the record (an "app:" id of at most 1024 characters
// without line feed or NUL; title and phrases by ApplicationPurposeDraft),
// replaces any record with the same id, sorts by id and writes the file
// atomically: the temporary file is created with mode 0600 before any byte
// is written, so disk and memory never disagree about the permissions. A
// write the disk refuses keeps the change in `records` and stays pending
// until the disk takes it (platform::writeFileAtomicallyOrLater).
//
// Main thread; file access is synchronous on the calling thread.

#include "core/observation/Observable.h"
#include "sources/apps/ApplicationPurposeError.h"
#include "sources/apps/PurposeMatches.h"
#include "sources/apps/UserApplicationPurposeRecord.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

namespace platform {
class DataFolders;
}

class UserApplicationPurposeStore {
public:
    using PersistenceKeyFunction = std::function<std::string(std::string_view)>;

    static constexpr std::string_view fileName = "user-application-purposes.json";
    // "<Tavrin data folder>/user-application-purposes.json".
    static std::filesystem::path defaultFileURL(const platform::DataFolders& folders);

    // Loads the file at once. `persistenceKey` defaults to hashedPersistenceKey.
    explicit UserApplicationPurposeStore(std::filesystem::path fileURL, PersistenceKeyFunction persistenceKey = {});

    Observable<std::vector<UserApplicationPurposeRecord>> records;

    bool preserveUnreadableFile() const { return preserveUnreadableFile_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }

    // Records whose phrase equals the query's capability phrase: id -> 440,
    // "功能相关：" + title, suggestion. Empty for a query that asks for files.
    PurposeMatches matchingPurposes(std::string_view query) const;

    std::expected<void, ApplicationPurposeError> save(const UserApplicationPurposeRecord& record);
    // Removes the application's record (stored under its id or its
    // persistence key); writes the file even when nothing was removed.
    std::expected<void, ApplicationPurposeError> remove(std::string_view applicationID);

private:
    void load();
    std::string storedId(std::string_view applicationID) const;
    std::expected<void, ApplicationPurposeError> write(const std::vector<UserApplicationPurposeRecord>& list) const;

    std::filesystem::path fileURL_;
    PersistenceKeyFunction persistenceKey_;
    bool preserveUnreadableFile_ = false;
};

}  // namespace tavrin
