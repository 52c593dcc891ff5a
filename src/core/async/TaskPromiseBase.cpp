#include "core/async/TaskPromiseBase.h"

#include <exception>

namespace tavrin::detail {

std::coroutine_handle<> TaskPromiseBase::complete(TaskPromiseBase& promise) noexcept {
    TaskState* task = promise.task;
    if (!promise.continuation) {
        task->requestFinish();  // the frames go once the resumer's stack unwinds
        return std::noop_coroutine();
    }
    std::coroutine_handle<> parent = promise.continuation;
    Executor* home = promise.resumeOn;
    // Ended while the parent was still starting us: it continues by itself.
    if (!promise.ready.exchange(true, std::memory_order_acq_rel)) return std::noop_coroutine();
    if (home == nullptr || home == &task->executor()) return parent;
    Resumption(parent, task->shared_from_this()).scheduleOn(*home);
    return std::noop_coroutine();
}

void TaskPromiseBase::terminateUnhandled() noexcept { std::terminate(); }

}  // namespace tavrin::detail
