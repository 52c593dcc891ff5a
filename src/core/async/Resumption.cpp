/*
 * Moves the right to resume from owner to owner, with a non-null handle_ marking the one that
 * still holds it. Scheduling wraps it in a posted job. Running that job clears the handle before
 * resuming, while destroying a holder whose handle is still set asks the task to finish.
 */
#include "core/async/Resumption.h"

#include "core/async/Executor.h"

#include <utility>

namespace tavrin {

Resumption::Resumption(Resumption&& other) noexcept
    : handle_(std::exchange(other.handle_, {})), task_(std::move(other.task_)) {}

Resumption& Resumption::operator=(Resumption&& other) noexcept {
    if (this != &other) {
        if (handle_) abandon();
        handle_ = std::exchange(other.handle_, {});
        task_ = std::move(other.task_);
    }
    return *this;
}

Resumption::~Resumption() {
    if (handle_) abandon();
}

void Resumption::resume() {
    auto task = std::move(task_);  // keeps the task's state alive while it runs
    auto handle = std::exchange(handle_, {});
    task->enter();
    handle.resume();
    task->leave();
}

void Resumption::schedule() {
    Executor& executor = task_->executor();
    scheduleOn(executor);
}

void Resumption::scheduleOn(Executor& executor) {
    task_->setExecutor(executor);
    // std::function needs a copyable callable and Resumption is move-only, so the job shares it
    // through a pointer.
    auto job = std::make_shared<Resumption>(std::move(*this));
    // If the executor discards the job, the last copy ends the task.
    executor.post([job] { job->resume(); });
}

void Resumption::abandon() {
    handle_ = {};
    auto task = std::move(task_);
    task->requestFinish();
}

}  // namespace tavrin
