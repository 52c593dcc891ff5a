/*
 * Runs jobs one at a time on a single thread, from a queue guarded by a mutex. post() appends and
 * wakes the worker until stopping_ is set. shutdown() sets it, wakes the worker and joins.
 */
#include "core/async/SerialExecutor.h"

#include <pthread.h>

#include <utility>

namespace tavrin {

SerialExecutor::SerialExecutor(std::string name) : worker_([this] { runWorker(); }) {
    workerId_ = worker_.get_id();
    // Linux limits a thread name to 16 bytes with its terminator; a longer one makes the call
    // fail.
    pthread_setname_np(worker_.native_handle(), name.substr(0, 15).c_str());
}

SerialExecutor::~SerialExecutor() { shutdown(); }

void SerialExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    job = nullptr;  // discarded outside the lock: it may post again
}

void SerialExecutor::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Concurrent shutdowns take turns, so the second finds nothing left to join.
    std::lock_guard joinLock(joinMutex_);
    if (worker_.joinable()) worker_.join();
}

bool SerialExecutor::isCurrent() const { return std::this_thread::get_id() == workerId_; }

void SerialExecutor::runWorker() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Empty here implies stopping_, so jobs already queued run before the thread exits.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace tavrin
