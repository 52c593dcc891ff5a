#pragma once
// The right to resume one suspended task, exactly once. Move-only.
//
// Whatever a task waits on (an executor queue, a timer, a one-shot gate)
// holds its Resumption. resume() continues the task on the calling thread;
// schedule() posts it to the executor the task currently runs on. A
// Resumption destroyed without being used ends its task: every frame is
// destroyed (destructors run) and the task's handles report it done. That is
// how a task whose executor, clock or producer went away ends quietly
// instead of leaking.

#include "core/async/TaskState.h"

#include <coroutine>
#include <memory>

namespace tavrin {

class Executor;

class Resumption {
public:
    Resumption() = default;
    Resumption(std::coroutine_handle<> handle, std::shared_ptr<detail::TaskState> task)
        : handle_(handle), task_(std::move(task)) {}
    Resumption(Resumption&& other) noexcept;
    Resumption& operator=(Resumption&& other) noexcept;
    Resumption(const Resumption&) = delete;
    Resumption& operator=(const Resumption&) = delete;
    ~Resumption();

    explicit operator bool() const { return static_cast<bool>(handle_); }

    // Continues the task here, now. Consumes the resumption.
    void resume();
    // Posts resume() to the task's current executor. Consumes the resumption.
    void schedule();
    // Posts resume() to `executor`, which becomes the task's executor.
    void scheduleOn(Executor& executor);

private:
    void abandon();

    std::coroutine_handle<> handle_;
    std::shared_ptr<detail::TaskState> task_;
};

}  // namespace tavrin
