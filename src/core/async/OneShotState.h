#pragma once
// Internal: the gate shared by a one-shot continuation and its waiter: a lock,
// the first outcome, and the suspended waiter. The first complete() wins;
// later ones return false and change nothing. Any thread.

#include "core/async/OneShotEnd.h"
#include "core/async/Resumption.h"

#include <atomic>
#include <expected>
#include <mutex>
#include <optional>

namespace tavrin::detail {

template <class Value>
class OneShotState {
public:
    using Result = std::expected<Value, OneShotEnd>;

    bool complete(Result result) {
        Resumption waiter;
        {
            std::lock_guard lock(mutex_);
            if (result_) return false;
            result_.emplace(std::move(result));
            waiter = std::move(waiter_);
        }
        if (waiter) waiter.schedule();
        return true;
    }
    bool isCompleted() const {
        std::lock_guard lock(mutex_);
        return result_.has_value();
    }
    // The waiter's last step before it suspends (see ResumeGate).
    void arm(Resumption waiter) {
        {
            std::lock_guard lock(mutex_);
            if (!result_) {
                waiter_ = std::move(waiter);
                return;
            }
        }
        waiter.schedule();
    }
    Result take() {
        std::lock_guard lock(mutex_);
        return std::move(*result_);
    }

    std::atomic<int> producers{1};

private:
    mutable std::mutex mutex_;
    std::optional<Result> result_;
    Resumption waiter_;
};

}  // namespace tavrin::detail
