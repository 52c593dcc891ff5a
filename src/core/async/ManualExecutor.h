#pragma once
// A deterministic executor for tests and headless code: posted jobs wait in a
// FIFO queue until the owner pumps it with runOne() or runUntilIdle(), on the
// owner's thread. Posting is thread-safe, so work finishing on a serial
// executor can hand its continuation back to a test's "main thread".
//
// Jobs still queued when the executor is destroyed are discarded (their
// tasks end without resuming).

#include "core/async/Executor.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace tavrin {

class ManualExecutor final : public Executor {
public:
    ManualExecutor() = default;
    ~ManualExecutor() override;
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    void post(std::function<void()> job) override;

    // Runs the oldest queued job; false when the queue was empty.
    bool runOne();
    // Runs jobs, including those they post, until the queue is empty.
    // Returns how many ran.
    std::size_t runUntilIdle();
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace tavrin
