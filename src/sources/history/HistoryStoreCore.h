#pragma once
// The state and the operation chain that both history stores share.
//
// A store changes its published list at once and queues the matching file
// work here. Each queued operation is a task on the main executor that
//   1. waits until the operation queued before it has finished,
//   2. ends quietly when the store is gone (the persistence call is not made),
//   3. awaits its persistence call (which runs on the persistence executor),
//   4. publishes the outcome only while `stateRevision` still equals the
//      revision it was queued with: on success the snapshot's entries and the
//      success message (or the maintenance message when the retention trim
//      could not be saved; an operation without a success message clears the
//      message); on failure the failure message (or the policy's override),
//      leaving the list as the user changed it,
//   5. awaits the policy's `afterFailure` wait, if any, whatever the revision,
//   6. counts itself out: `pendingOperationCount`, `isStorageBusy`.
// So the file sees the user's changes in the user's order, at most one
// persistence call of a store is in flight, and a stale outcome never
// overwrites a newer change.
//
// Threads: main thread only (the executor given is the main executor). The
// tasks hold the core weakly and the persistence object strongly, so a store
// that goes away ends its queued operations without touching the file. The
// main executor must outlive the queued tasks.

#include "core/async/Executor.h"
#include "core/async/OneShot.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/base/Uuid.h"
#include "core/observation/Observable.h"
#include "sources/history/HistoryPersistence.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

template <class Entry>
class HistoryStoreCore : public std::enable_shared_from_this<HistoryStoreCore<Entry>> {
public:
    using Persistence = HistoryPersistence<Entry>;
    using Result = typename Persistence::Result;
    using Call = std::function<Task<Result>(Persistence&)>;
    // The sentence for one operation's failure where it depends on the
    // failure; nothing leaves it to the policy and the fixed sentence.
    using FailureText = std::function<std::optional<std::string>(const HistoryFailure&)>;

    struct Policy {
        std::string maintenanceMessage;
        // A sentence shown instead of the operation's failure message.
        std::function<std::optional<std::string>(const HistoryFailure&)> failureOverride;
        // Awaited after a failure before the next operation may start.
        std::function<Task<void>(const HistoryFailure&)> afterFailure;
    };

    HistoryStoreCore(Executor& mainExecutor, std::shared_ptr<Persistence> persistence, Policy policy)
        : main_(mainExecutor), persistence_(std::move(persistence)), policy_(std::move(policy)) {}
    HistoryStoreCore(const HistoryStoreCore&) = delete;
    HistoryStoreCore& operator=(const HistoryStoreCore&) = delete;

    Observable<std::vector<Entry>> entries;
    Observable<std::optional<std::string>> statusMessage;
    Observable<bool> isStorageBusy{false};
    std::uint64_t stateRevision = 0;
    int pendingOperationCount = 0;
    // Told every failure sentence the store publishes (a load, save or
    // maintenance failure), even when a newer change hides it from
    // `statusMessage`: the shell makes sure the user hears of it.
    std::function<void(const std::string&)> onFailure;
    // Where set, a failure of the keyring itself (see isKeyringFailure) goes
    // here, with the same sentence, instead of to `onFailure`.
    std::function<void(const std::string&)> onKeyringFailure;

    const std::shared_ptr<Persistence>& persistence() const { return persistence_; }

    void enqueue(Call call, std::uint64_t revision, std::optional<std::string> successMessage,
                 std::string failureMessage, FailureText failureFor = {}) {
        std::optional<OneShotWaiter<void>> previous = std::exchange(operationTail_, std::nullopt);
        auto gate = makeOneShot<void>();
        const Uuid id = Uuid::random();
        ++pendingOperationCount;
        isStorageBusy.set(true);
        operationTailID_ = id;
        operationTail_.emplace(std::move(gate.second));
        Queued queued{this->weak_from_this(), persistence_, std::move(call), std::move(previous),
                      std::move(gate.first), revision, std::move(successMessage), std::move(failureMessage),
                      std::move(failureFor), id};
        spawn(main_, [queued = std::move(queued)]() mutable { return run(std::move(queued)); });
    }

private:
    struct Queued {
        std::weak_ptr<HistoryStoreCore> store;
        std::shared_ptr<Persistence> persistence;
        Call call;
        std::optional<OneShotWaiter<void>> previous;
        OneShot<void> finished;
        std::uint64_t revision;
        std::optional<std::string> successMessage;
        std::string failureMessage;
        FailureText failureFor;
        Uuid id;
    };

    static Task<void> run(Queued op) {
        // A previous operation that ended without resuming counts as finished.
        if (op.previous) (void)co_await op.previous->wait();
        if (op.store.expired()) co_return;
        Result result = co_await op.call(*op.persistence);
        std::function<Task<void>(const HistoryFailure&)> afterFailure;
        if (auto store = op.store.lock()) {
            store->publish(result, op);
            afterFailure = store->policy_.afterFailure;
        }
        if (!result && afterFailure) co_await afterFailure(result.error());
        if (auto store = op.store.lock()) store->finish(op.id);
        op.finished.resume();
    }

    std::optional<std::string> failureOverride(const HistoryFailure& failure, const Queued& op) const {
        if (op.failureFor) {
            if (auto text = op.failureFor(failure)) return text;
        }
        if (policy_.failureOverride) return policy_.failureOverride(failure);
        return std::nullopt;
    }

    void publish(const Result& result, const Queued& op) {
        if (!result && onKeyringFailure && isKeyringFailure(result.error())) {
            std::optional<std::string> override = failureOverride(result.error(), op);
            onKeyringFailure(override ? *override : op.failureMessage);
        } else if (onFailure) {
            if (!result) {
                std::optional<std::string> override = failureOverride(result.error(), op);
                onFailure(override ? *override : op.failureMessage);
            } else if (result->didFailMaintenance) {
                onFailure(policy_.maintenanceMessage);
            }
        }
        if (stateRevision != op.revision) return;
        if (result) {
            entries.set(result->entries);
            statusMessage.set(result->didFailMaintenance ? std::optional(policy_.maintenanceMessage)
                                                         : op.successMessage);
            return;
        }
        std::optional<std::string> override = failureOverride(result.error(), op);
        statusMessage.set(override ? std::move(override) : std::optional(op.failureMessage));
    }

    void finish(const Uuid& id) {
        --pendingOperationCount;
        isStorageBusy.set(pendingOperationCount > 0);
        if (operationTailID_ == id) {
            operationTail_.reset();
            operationTailID_.reset();
        }
    }

    Executor& main_;
    std::shared_ptr<Persistence> persistence_;
    Policy policy_;
    std::optional<OneShotWaiter<void>> operationTail_;
    std::optional<Uuid> operationTailID_;
};

}  // namespace tavrin
