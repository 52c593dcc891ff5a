#pragma once
// The concurrent lookups of one local retrieval. Each lookup is a task of
// its own on the main executor whose answer travels through a one-shot; the
// retrieval awaits the answers in the order it needs them. A lookup that
// ends without answering (its task was dropped) answers an empty list, so
// an await never stays suspended. Main thread only.

#include "core/async/Executor.h"
#include "core/async/Hop.h"
#include "core/async/OneShot.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/async/TaskHandle.h"
#include "core/results/SearchResultItem.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::model_detail {

using Rows = std::vector<SearchResultItem>;

class ChildLookup {
public:
    ChildLookup() = default;

    // Starts `make` (a factory of Task<Rows>) as a task on `executor`.
    template <class Factory>
    static ChildLookup start(Executor& executor, Factory make) {
        auto [continuation, waiter] = makeOneShot<Rows>();
        ChildLookup lookup;
        lookup.handle_ = spawn(executor, [continuation, make = std::move(make)]() mutable -> Task<> {
            continuation.resume(co_await make());
        });
        lookup.waiter_.emplace(std::move(waiter));
        return lookup;
    }

    // A lookup that was skipped: answers an empty list at once.
    static ChildLookup skipped() { return ChildLookup(); }

    // The answer. Not cut short by the awaiting task's cancellation: a
    // stale retrieval cancels its lookups and still waits for them to end.
    Task<Rows> answer() {
        if (!waiter_) co_return Rows{};
        auto waiter = std::move(*waiter_);
        waiter_.reset();
        auto outcome = co_await waiter.wait(CancellationToken());
        co_return outcome ? std::move(*outcome) : Rows{};
    }

    void cancel() const { handle_.cancel(); }

private:
    TaskHandle handle_;
    std::optional<OneShotWaiter<Rows>> waiter_;
};

// Runs `work` on `executor` (a blocking service's own executor); the
// awaiting task continues on its own executor afterwards.
template <class T>
Task<T> onExecutor(Executor& executor, std::function<T()> work) {
    co_await hop(executor);
    co_return work();
}

}  // namespace tavrin::model_detail
