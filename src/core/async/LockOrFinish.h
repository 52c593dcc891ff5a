#pragma once
// Weakly held owners. A task that must not keep its owner alive holds a
// std::weak_ptr and, after each suspension, re-acquires it with
//
//   auto self = co_await lockOrFinish(weakSelf);
//
// which yields a strong pointer while the owner lives and otherwise ends the
// whole task quietly on the spot: its frames are destroyed (destructors run),
// nothing after this point executes, and its handles report it done. Drop
// `self` before the next suspension, or the task holds the owner strongly
// while it waits.

#include "core/async/TaskPromiseBase.h"

#include <coroutine>
#include <memory>

namespace tavrin {

template <class T>
class LockOrFinishAwaiter {
public:
    explicit LockOrFinishAwaiter(std::weak_ptr<T> weak) : weak_(std::move(weak)) {}
    bool await_ready() {
        strong_ = weak_.lock();
        return strong_ != nullptr;
    }
    template <detail::TaskPromise Promise>
    void await_suspend(std::coroutine_handle<Promise> self) noexcept {
        detail::taskOf(self).requestFinish();  // frames go once the stack unwinds
    }
    std::shared_ptr<T> await_resume() { return std::move(strong_); }

private:
    std::weak_ptr<T> weak_;
    std::shared_ptr<T> strong_;
};

template <class T>
[[nodiscard]] LockOrFinishAwaiter<T> lockOrFinish(std::weak_ptr<T> weak) {
    return LockOrFinishAwaiter<T>(std::move(weak));
}

}  // namespace tavrin
