#pragma once
// One result that any number of tasks may wait for, on the main thread: the
// first waiter's wait and every later one end when `complete` runs (at once
// when it already ran). A wait is not cut short by the waiter's
// cancellation. Main thread only.

#include "core/async/OneShot.h"
#include "core/async/Task.h"

#include <optional>
#include <vector>

namespace tavrin::detail {

template <class T>
class SharedCompletion {
public:
    void complete(T value) {
        if (value_) return;
        value_ = std::move(value);
        auto waiting = std::move(waiting_);
        for (auto& continuation : waiting) continuation.resume(*value_);
    }
    bool isComplete() const { return value_.has_value(); }

    // None when the producer went away without completing.
    Task<std::optional<T>> wait() {
        if (value_) co_return *value_;
        auto [continuation, waiter] = makeOneShot<T>();
        waiting_.push_back(std::move(continuation));
        auto outcome = co_await waiter.wait(CancellationToken());
        if (!outcome) co_return std::nullopt;
        co_return std::move(*outcome);
    }

private:
    std::optional<T> value_;
    std::vector<OneShot<T>> waiting_;
};

}  // namespace tavrin::detail
