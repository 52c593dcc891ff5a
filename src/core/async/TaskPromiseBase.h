#pragma once
// Internal: the part of every Task promise that ties its frame into a spawned
// task: the shared task state, the awaiting parent, and the executor the
// parent was on when it started awaiting (the parent continues there, even
// when the child hopped elsewhere).

#include "core/async/Executor.h"
#include "core/async/Resumption.h"
#include "core/async/TaskState.h"

#include <atomic>
#include <concepts>
#include <coroutine>

namespace tavrin::detail {

struct TaskPromiseBase {
    TaskState* task = nullptr;
    std::coroutine_handle<> continuation;
    Executor* resumeOn = nullptr;
    // Set by whichever comes second of the parent's start of the child and
    // the child's end; see Task::Awaiter.
    std::atomic<bool> ready{false};

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
            return TaskPromiseBase::complete(self.promise());
        }
        void await_resume() const noexcept {}
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }

    // Hands control to the parent (directly, or through its executor when
    // the child ended on another one); an outermost frame finishes its task.
    static std::coroutine_handle<> complete(TaskPromiseBase& promise) noexcept;
    // An exception escaping the outermost frame is a programming error.
    [[noreturn]] static void terminateUnhandled() noexcept;
};

// Awaitables of the runtime suspend only frames of our own tasks.
template <class Promise>
concept TaskPromise = std::derived_from<Promise, TaskPromiseBase>;

// The task that the awaiting frame belongs to.
template <TaskPromise Promise>
TaskState& taskOf(std::coroutine_handle<Promise> handle) {
    return *handle.promise().task;
}

template <TaskPromise Promise>
Resumption resumptionOf(std::coroutine_handle<Promise> handle) {
    return Resumption(handle, handle.promise().task->shared_from_this());
}

}  // namespace tavrin::detail
