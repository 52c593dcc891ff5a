#pragma once
// A handle on a spawned task: cancel it, ask whether it ended. Copies refer to
// the same task and compare equal (identity); a default handle refers to no
// task, is done, and cancelling it does nothing. Holding a handle does not
// keep the task's frames alive, and dropping every handle neither cancels nor
// ends the task. Any thread.

#include "core/async/CancellationToken.h"
#include "core/async/TaskState.h"

#include <memory>

namespace tavrin {

class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskState> task) : task_(std::move(task)) {}

    // Requests cooperative cancellation; the task stops at its next check.
    void cancel() const {
        if (task_) task_->cancel();
    }
    bool isCancelled() const { return task_ && task_->isCancelled(); }
    // True once the task ran to its end or was ended without resuming.
    bool isDone() const { return !task_ || task_->isDone(); }
    CancellationToken token() const { return task_ ? task_->token() : CancellationToken(); }
    explicit operator bool() const { return task_ != nullptr; }

    friend bool operator==(const TaskHandle&, const TaskHandle&) = default;

private:
    std::shared_ptr<detail::TaskState> task_;
};

}  // namespace tavrin
