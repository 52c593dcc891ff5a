#pragma once
// Internal: what one spawned task shares between its coroutine frames, its
// handles and whoever holds its next resumption. Not for direct use.
//
// Threading: executor() and setExecutor() are used by the task's own code,
// which runs on one thread at a time; token(), cancel() and isDone() are for
// any thread.

#include "core/async/CancellationSource.h"

#include <atomic>
#include <coroutine>
#include <memory>
#include <mutex>

namespace tavrin {
class Executor;
}

namespace tavrin::detail {

class TaskState : public std::enable_shared_from_this<TaskState> {
public:
    explicit TaskState(Executor& executor) : executor_(&executor) {}
    ~TaskState();
    TaskState(const TaskState&) = delete;
    TaskState& operator=(const TaskState&) = delete;

    Executor& executor() const { return *executor_.load(std::memory_order_acquire); }
    void setExecutor(Executor& executor) { executor_.store(&executor, std::memory_order_release); }

    CancellationToken token() const { return source_.token(); }
    void cancel() noexcept { source_.cancel(); }
    bool isCancelled() const noexcept { return source_.isCancelled(); }
    bool isDone() const noexcept { return done_.load(std::memory_order_acquire); }

    // Takes ownership of the outermost frame (and of whatever its code refers
    // to, such as a lambda's captures) and posts its first resumption.
    void start(std::coroutine_handle<> root, std::shared_ptr<void> keepAlive);

    // The outermost frame reached its end, or the task can never be resumed
    // again: its frames are destroyed and it is marked done. While any thread
    // is inside a resumption of the task (its code, or awaiter code still
    // unwinding), destruction waits until the last one has left, so no frame
    // is destroyed under code that still runs in it.
    void requestFinish();
    bool isFinishing() const;
    // Bracket every resumption of the task's frames.
    void enter();
    void leave();

private:
    void destroyFrames();

    std::atomic<Executor*> executor_;
    CancellationSource source_;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    int active_ = 0;
    bool finishRequested_ = false;
    bool finished_ = false;
    std::coroutine_handle<> root_;
    std::shared_ptr<void> keepAlive_;
};

}  // namespace tavrin::detail
