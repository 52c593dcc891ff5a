/*
 * Takes the coroutine handle out of the task and links its promise to the state before starting;
 * an empty task is finished at once.
 */
#include "core/async/Spawn.h"

#include <utility>

namespace tavrin::detail {

TaskHandle spawnRoot(std::shared_ptr<TaskState> state, Task<void> task, std::shared_ptr<void> keepAlive) {
    auto root = task.release();
    if (!root) {
        state->requestFinish();
        return TaskHandle(std::move(state));
    }
    root.promise().task = state.get();
    state->start(root, std::move(keepAlive));
    return TaskHandle(std::move(state));
}

}  // namespace tavrin::detail
