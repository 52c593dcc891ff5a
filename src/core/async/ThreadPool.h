#pragma once
// A small fixed pool of worker threads for bulk work (indexing, parsing).
// Jobs start in FIFO order but run concurrently; use a SerialExecutor for
// state that needs one operation at a time.
//
// The workers start with the first job: a pool that is never used (many
// are, in a short run) costs no threads, and a program's start does not pay
// for the threads of work it has not asked for yet.
//
// shutdown() (also run by the destructor) stops accepting work, lets the
// workers finish the jobs already queued, and joins them. Jobs posted after
// that are discarded. Must not be called from a worker.

#include "core/async/Executor.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {

class ThreadPool final : public Executor {
public:
    // `threads` of 0 means one per hardware thread (at least one). `name`
    // names the workers (first 15 bytes) for debuggers.
    explicit ThreadPool(std::size_t threads = 0, const std::string& name = "tavrin-pool");
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> job) override;
    void shutdown();
    // The workers it runs once started.
    std::size_t threadCount() const { return threadCount_; }
    // True on one of this pool's workers.
    bool isWorkerThread() const;

private:
    void runWorker();
    // With mutex_ held.
    void startWorkers();

    const std::size_t threadCount_;
    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    bool started_ = false;  // guarded by mutex_
    std::mutex joinMutex_;
    std::vector<std::thread> workers_;  // filled once, by startWorkers()
};

}  // namespace tavrin
