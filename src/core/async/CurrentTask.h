/*
 * Each awaiter uses await_suspend only to reach the task through the coroutine handle, stores what
 * it finds there, and returns false so the coroutine carries on at once on the same thread.
 * await_resume then hands out the stored value.
 */
#pragma once
// Reading the current spawned task from inside its code, without suspending:
//   CancellationToken token = co_await currentToken();
//   Executor& here = co_await currentExecutor();

#include "core/async/CancellationToken.h"
#include "core/async/Executor.h"
#include "core/async/TaskPromiseBase.h"

#include <coroutine>

namespace tavrin {

class CurrentTokenAwaiter {
public:
    // Must stay false: with true the language skips await_suspend, and token_ would stay
    // default-constructed.
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise Promise>
    bool await_suspend(std::coroutine_handle<Promise> self) noexcept {
        token_ = detail::taskOf(self).token();
        return false;
    }
    CancellationToken await_resume() const noexcept { return token_; }

private:
    CancellationToken token_;
};

class CurrentExecutorAwaiter {
public:
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise Promise>
    bool await_suspend(std::coroutine_handle<Promise> self) noexcept {
        executor_ = &detail::taskOf(self).executor();
        return false;
    }
    Executor& await_resume() const noexcept { return *executor_; }

private:
    // Null until await_suspend has run; await_resume dereferences it unchecked.
    Executor* executor_ = nullptr;
};

[[nodiscard]] inline CurrentTokenAwaiter currentToken() { return {}; }
[[nodiscard]] inline CurrentExecutorAwaiter currentExecutor() { return {}; }

}  // namespace tavrin
