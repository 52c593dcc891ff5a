/*
 * Runs posted jobs on threads that share one queue under mutex_. The first post() creates the
 * workers, and each loops in runWorker(), taking the front job and running it unlocked. shutdown()
 * sets stopping_, wakes them all and joins them.
 */
#include "core/async/ThreadPool.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace tavrin {

namespace {

std::size_t poolSize(std::size_t threads) {
    return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

// Linux thread names hold 15 bytes plus a terminator; pthread_setname_np rejects longer ones.
ThreadPool::ThreadPool(std::size_t threads, const std::string& name)
    : threadCount_(poolSize(threads)), name_(name.substr(0, 15)) {}

void ThreadPool::startWorkers() {
    started_ = true;
    workers_.reserve(threadCount_);
    for (std::size_t i = 0; i < threadCount_; ++i) {
        // A new worker blocks on mutex_, which post() holds until the job is queued.
        workers_.emplace_back([this] { runWorker(); });
        pthread_setname_np(workers_.back().native_handle(), name_.c_str());
    }
}

bool ThreadPool::isWorkerThread() const {
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(mutex_);
    return std::any_of(workers_.begin(), workers_.end(),
                       [self](const std::thread& worker) { return worker.get_id() == self; });
}

ThreadPool::~ThreadPool() { shutdown(); }

void ThreadPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            if (!started_) startWorkers();
            queue_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    job = nullptr;  // discarded outside the lock: it may post again
}

void ThreadPool::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // With stopping_ set, post() no longer adds workers, so workers_ is stable without mutex_,
    // which the workers need to drain the queue. A second caller waits here, then finds nothing
    // joinable.
    std::lock_guard joinLock(joinMutex_);
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

void ThreadPool::runWorker() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Empty after the wait means stopping_ is set; until then queued jobs still run.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace tavrin
