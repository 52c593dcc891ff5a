#pragma once
// One worker thread that runs posted jobs one at a time in the order they were
// posted: the private queue of an object whose state only it may touch.
//
// shutdown() (also run by the destructor) stops accepting work, lets the
// worker finish the jobs already queued, and joins it. Jobs posted after
// that are discarded. Must not be called from the worker itself.

#include "core/async/Executor.h"
#include "core/async/ThreadPool.h"

#include <string>

namespace tavrin {

class SerialExecutor final : public Executor {
public:
    // `name` names the worker thread (first 15 bytes) for debuggers.
    explicit SerialExecutor(std::string name = "tavrin-serial") : worker_(1, name) {}

    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> job) override { worker_.post(std::move(job)); }
    // Blocks until queued work has run and the worker has exited. Idempotent.
    void shutdown() { worker_.shutdown(); }
    // True on the worker thread: lets code assert it is on its own queue.
    bool isCurrent() const { return worker_.isWorkerThread(); }

private:
    // A pool of one thread is exactly a serial queue: FIFO start order and
    // a single worker mean one job at a time, in order.
    ThreadPool worker_;
};

}  // namespace tavrin
