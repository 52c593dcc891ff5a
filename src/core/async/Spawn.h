#pragma once
// Starting tasks. spawn() posts the task's first step to `executor` and
// returns at once with a handle. The task gets a cancellation token of its
// own (TaskHandle::cancel(), `co_await currentToken()`); it inherits nothing
// from the caller.
//
// Prefer the factory form for lambdas: the runtime keeps the lambda (and so
// its captures) alive until the task ends, where a coroutine lambda called
// in place would leave its frame pointing at a destroyed closure.
//   spawn(main, [weak = weak_from_this()](CancellationToken token) -> Task<> {...});
// The factory may take the task's CancellationToken or nothing.
//
// The executor must outlive the task.

#include "core/async/CancellationToken.h"
#include "core/async/Executor.h"
#include "core/async/Task.h"
#include "core/async/TaskHandle.h"
#include "core/async/TaskState.h"

#include <concepts>
#include <memory>
#include <type_traits>

namespace tavrin {

namespace detail {
TaskHandle spawnRoot(std::shared_ptr<TaskState> state, Task<void> task, std::shared_ptr<void> keepAlive);
}

inline TaskHandle spawn(Executor& executor, Task<void> task) {
    return detail::spawnRoot(std::make_shared<detail::TaskState>(executor), std::move(task), nullptr);
}

template <class Factory>
    requires std::invocable<std::decay_t<Factory>&, CancellationToken> ||
             std::invocable<std::decay_t<Factory>&>
TaskHandle spawn(Executor& executor, Factory&& factory) {
    auto state = std::make_shared<detail::TaskState>(executor);
    auto owned = std::make_shared<std::decay_t<Factory>>(std::forward<Factory>(factory));
    Task<void> task;
    if constexpr (std::invocable<std::decay_t<Factory>&, CancellationToken>) {
        task = (*owned)(state->token());
    } else {
        task = (*owned)();
    }
    return detail::spawnRoot(std::move(state), std::move(task), std::move(owned));
}

}  // namespace tavrin
