#include "core/async/ManualExecutor.h"

#include <utility>

namespace tavrin {

ManualExecutor::~ManualExecutor() {
    // Discarded jobs may end tasks whose destructors post again: repeat
    // until nothing is left, never destroying a job under the lock.
    for (;;) {
        std::deque<std::function<void()>> discarded;
        {
            std::lock_guard lock(mutex_);
            discarded.swap(queue_);
        }
        if (discarded.empty()) return;
    }
}

void ManualExecutor::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
}

bool ManualExecutor::runOne() {
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        job = std::move(queue_.front());
        queue_.pop_front();
    }
    job();
    return true;
}

std::size_t ManualExecutor::runUntilIdle() {
    std::size_t count = 0;
    while (runOne()) ++count;
    return count;
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace tavrin
