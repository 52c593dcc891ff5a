#pragma once
// `co_await hop(executor)`: continue the current task on `executor`. The task
// always suspends and is posted, even when it already runs there, so a hop
// is also a fair yield. The executor becomes the task's current executor:
// later timers and one-shot gates resume the task there.

#include "core/async/Executor.h"
#include "core/async/TaskPromiseBase.h"

#include <coroutine>

namespace tavrin {

class HopAwaiter {
public:
    explicit HopAwaiter(Executor& target) : target_(target) {}
    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise Promise>
    void await_suspend(std::coroutine_handle<Promise> self) {
        detail::resumptionOf(self).scheduleOn(target_);
    }
    void await_resume() const noexcept {}

private:
    Executor& target_;
};

[[nodiscard]] inline HopAwaiter hop(Executor& executor) { return HopAwaiter(executor); }

}  // namespace tavrin
