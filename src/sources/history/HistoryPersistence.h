#pragma once
// The private persistence object behind a history store: the only code that
// reads and writes the history's encrypted file and its key item.
//
// It decrypts the file once (the first successful load) and from then on
// keeps the list in memory (`cachedEntries`, newest first), applies the
// retention rule and rewrites the whole file after every change. An empty
// history has neither file nor key. Operations:
//
//   load(now)          the list; a list shortened by the retention rule is
//                      written back, and when that write fails the shortened
//                      list is returned with `didFailMaintenance` (a bounded
//                      secret store's time-out or busy refusal fails the load
//                      instead, so the caller learns the keyring is stuck);
//   record(e, now)     loads, merges the entry in, writes;
//   deleteEntry(id, now) loads, removes every entry with the id, writes (no
//                      retention here);
//   clear()            removes file and key without loading; an empty list.
//
// A damaged file (see EncryptedHistoryFile::isDamage) is set aside as a
// numbered "<name>.broken" copy and the history starts empty under the same
// key, so the run's new entries are kept. Any other failed load (the key not
// given, the file unreadable, the copy impossible) leaves the file alone and
// the object unloaded, so record and delete fail the same way until the
// cause is gone or a clear ends that state. A failed write keeps the change
// in memory and stays pending until the disk takes it; the next successful
// write stores it too.
// A clear that removed the file but could not delete the key still forgets
// the list in memory (and reports the failure): otherwise the next record
// would write the erased history back under the surviving key.
//
// Threads: every operation is a Task that hops onto the object's serial
// executor (its own worker, or one given, such as a ManualExecutor in tests)
// and touches the list, the file and the secret store only there; the
// awaiting task resumes on its own executor. The object must outlive the
// operations it started (the stores' tasks hold it by shared_ptr). No
// cancellation: each operation is short and leaves the file consistent.

#include "core/async/Executor.h"
#include "core/async/Hop.h"
#include "core/async/SerialExecutor.h"
#include "core/async/Task.h"
#include "core/base/Uuid.h"
#include "sources/history/EncryptedHistoryFile.h"
#include "sources/history/HistoryEnvelope.h"
#include "sources/history/HistoryFailure.h"
#include "sources/history/HistoryRetention.h"

#include <algorithm>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

template <class Entry>
class HistoryPersistence {
public:
    struct ResultSnapshot {
        std::vector<Entry> entries;      // newest first
        bool didFailMaintenance = false;  // the retention trim could not be saved

        friend bool operator==(const ResultSnapshot&, const ResultSnapshot&) = default;
    };
    using Result = std::expected<ResultSnapshot, HistoryFailure>;

    // Runs on a serial worker of its own named `workerName`.
    HistoryPersistence(EncryptedHistoryFile file, std::string workerName)
        : file_(std::move(file)), ownExecutor_(std::make_unique<SerialExecutor>(std::move(workerName))),
          executor_(ownExecutor_.get()) {}
    // Runs on `executor`, which must outlive the object.
    HistoryPersistence(EncryptedHistoryFile file, Executor& executor) : file_(std::move(file)), executor_(&executor) {}
    ~HistoryPersistence() {
        if (!ownExecutor_) return;
        // The last owner can be a task that ended on our own worker (its
        // hand-back was refused by an executor already shut down, at exit):
        // a worker cannot join itself, so it is left to end with the process.
        if (ownExecutor_->isCurrent()) {
            (void)ownExecutor_.release();
            return;
        }
        ownExecutor_->shutdown();
    }
    HistoryPersistence(const HistoryPersistence&) = delete;
    HistoryPersistence& operator=(const HistoryPersistence&) = delete;

    const EncryptedHistoryFile& file() const { return file_; }

    Task<Result> load(HistoryTimePoint now) {
        co_await hop(*executor_);
        co_return loadNow(now);
    }
    Task<Result> record(Entry entry, HistoryTimePoint now) {
        co_await hop(*executor_);
        co_return recordNow(std::move(entry), now);
    }
    Task<Result> deleteEntry(Uuid id, HistoryTimePoint now) {
        co_await hop(*executor_);
        co_return deleteNow(id, now);
    }
    Task<Result> clear() {
        co_await hop(*executor_);
        co_return clearNow();
    }

private:
    Result loadNow(HistoryTimePoint now) {
        if (hasLoaded_) return ResultSnapshot{cachedEntries_, false};
        auto plaintext = file_.readPlaintext();
        if (!plaintext) return failedLoad(plaintext.error());
        if (!*plaintext) {
            cachedEntries_.clear();
            hasLoaded_ = true;
            return ResultSnapshot{};
        }
        auto decoded = decodeEntries(**plaintext);
        if (!decoded) return failedLoad(decoded.error());
        std::stable_sort(decoded->begin(), decoded->end(),
                         [](const Entry& a, const Entry& b) { return a.createdAt > b.createdAt; });
        cachedEntries_ = retainedHistory(*decoded, now);
        hasLoaded_ = true;
        if (cachedEntries_ == *decoded) return ResultSnapshot{cachedEntries_, false};
        auto written = write();
        if (written) return ResultSnapshot{cachedEntries_, false};
        if (isBoundedSecretStoreFailure(written.error())) return std::unexpected(written.error());
        return ResultSnapshot{cachedEntries_, true};
    }

    // A damaged file is kept aside and the history starts anew under the
    // same key; anything else (a key the keyring did not give, a file that
    // cannot be read, a copy that failed) leaves the file as it is and the
    // object unloaded.
    Result failedLoad(HistoryFailure failure) {
        if (!EncryptedHistoryFile::isDamage(failure) || !file_.setAside()) return std::unexpected(std::move(failure));
        cachedEntries_.clear();
        hasLoaded_ = true;
        return ResultSnapshot{};
    }

    Result recordNow(Entry entry, HistoryTimePoint now) {
        if (auto loaded = loadNow(now); !loaded) return loaded;
        cachedEntries_ = mergedHistory(entry, cachedEntries_, now);
        if (auto written = write(); !written) return std::unexpected(written.error());
        return ResultSnapshot{cachedEntries_, false};
    }

    Result deleteNow(const Uuid& id, HistoryTimePoint now) {
        if (auto loaded = loadNow(now); !loaded) return loaded;
        std::erase_if(cachedEntries_, [&](const Entry& entry) { return entry.id == id; });
        if (auto written = write(); !written) return std::unexpected(written.error());
        return ResultSnapshot{cachedEntries_, false};
    }

    Result clearNow() {
        auto removed = file_.removeStorage();
        // A file error means the file is still there, and so is the history.
        if (!removed && std::holds_alternative<platform::FileError>(removed.error())) {
            return std::unexpected(removed.error());
        }
        // The file is gone. Even when its key could not be deleted the list
        // goes too, or the next write would bring the erased history back.
        cachedEntries_.clear();
        hasLoaded_ = true;
        if (!removed) return std::unexpected(removed.error());
        hasLoaded_ = true;
        return ResultSnapshot{};
    }

    std::expected<void, HistoryFailure> write() {
        if (cachedEntries_.empty()) return file_.removeStorage();
        nlohmann::json entries = nlohmann::json::array();
        for (const Entry& entry : cachedEntries_) entries.push_back(toJson(entry));
        return file_.writeSealed(encodeHistoryEnvelope(std::move(entries)));
    }

    static std::expected<std::vector<Entry>, HistoryFailure> decodeEntries(const Bytes& plaintext) {
        auto array = decodeHistoryEnvelope(plaintext);
        if (!array) return std::unexpected(array.error());
        std::vector<Entry> entries;
        entries.reserve(array->size());
        for (std::size_t index = 0; index < array->size(); ++index) {
            auto entry = Entry::fromJson((*array)[index]);
            if (!entry) return std::unexpected(HistoryDecodingError{"entry " + std::to_string(index)});
            entries.push_back(std::move(*entry));
        }
        return entries;
    }

    EncryptedHistoryFile file_;
    std::vector<Entry> cachedEntries_;
    bool hasLoaded_ = false;
    // Declared last: a worker of our own finishes its queue while the state
    // above still exists.
    std::unique_ptr<SerialExecutor> ownExecutor_;
    Executor* executor_;
};

}  // namespace tavrin
