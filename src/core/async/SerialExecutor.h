#pragma once
// One worker thread that runs posted jobs one at a time in the order they were
// posted: the private queue of an object whose state only it may touch.
//
// shutdown() (also run by the destructor) stops accepting work, lets the
// worker finish the jobs already queued, and joins it. Jobs posted after
// that are discarded. Must not be called from the worker itself.

#include "core/async/Executor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace tavrin {

class SerialExecutor final : public Executor {
public:
    // `name` names the worker thread (first 15 bytes) for debuggers.
    explicit SerialExecutor(std::string name = "tavrin-serial");
    ~SerialExecutor() override;
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> job) override;
    // Blocks until queued work has run and the worker has exited. Idempotent.
    void shutdown();
    // True on the worker thread: lets code assert it is on its own queue.
    bool isCurrent() const;

private:
    void runWorker();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::mutex joinMutex_;
    std::thread worker_;
    std::thread::id workerId_;
};

}  // namespace tavrin
