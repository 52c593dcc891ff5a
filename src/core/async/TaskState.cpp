/*
 * Counts the resumptions inside a task and destroys its frames when the last one leaves. Both
 * requestFinish() and leave() test the count under mutex_, and whichever finds the end due sets
 * finished_, so destruction happens once. It runs after unlocking, since destructors in the frames
 * may call back into this state.
 */
#include "core/async/TaskState.h"

#include "core/async/Resumption.h"

#include <utility>

namespace tavrin::detail {

TaskState::~TaskState() {
    if (root_) root_.destroy();
}

void TaskState::start(std::coroutine_handle<> root, std::shared_ptr<void> keepAlive) {
    root_ = root;
    keepAlive_ = std::move(keepAlive);
    // Comes last: another thread may run the frame as soon as it is posted.
    Resumption(root, shared_from_this()).schedule();
}

void TaskState::requestFinish() {
    {
        std::lock_guard lock(mutex_);
        finishRequested_ = true;
        if (active_ > 0 || finished_) return;
        finished_ = true;
    }
    destroyFrames();
}

bool TaskState::isFinishing() const {
    std::lock_guard lock(mutex_);
    return finishRequested_;
}

void TaskState::enter() {
    std::lock_guard lock(mutex_);
    ++active_;
}

void TaskState::leave() {
    {
        std::lock_guard lock(mutex_);
        if (--active_ > 0 || !finishRequested_ || finished_) return;
        finished_ = true;
    }
    destroyFrames();
}

void TaskState::destroyFrames() {
    // The frames go first: their code may refer to what keepAlive_ owns.
    auto root = std::exchange(root_, {});
    auto keepAlive = std::move(keepAlive_);
    if (root) root.destroy();
    keepAlive.reset();
    done_.store(true, std::memory_order_release);
}

}  // namespace tavrin::detail
