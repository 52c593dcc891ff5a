#pragma once
// A one-shot continuation: the producing side of a wait that resumes exactly
// once. Copies share one gate; the first resume() delivers, later ones are
// ignored (and return false). When the last copy is destroyed without a
// resume the waiter ends with OneShotEnd::abandoned, so a waiter is never left
// suspended because its producer went away. Any thread.
//
//   auto [continuation, waiter] = makeOneShot<Batch>();
//   provider.onFinal([continuation](Batch b) mutable { continuation.resume(std::move(b)); });
//   auto batch = co_await waiter.wait(clock, std::chrono::milliseconds(2500));
//
// OneShot<void> carries no value: resume() takes no argument and the waiter's
// result holds std::monostate.

#include "core/async/OneShotWaiter.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace tavrin {

template <class T>
class OneShot {
public:
    using State = detail::OneShotState<OneShotValue<T>>;

    explicit OneShot(std::shared_ptr<State> state) : state_(std::move(state)) {}
    OneShot(const OneShot& other) : state_(other.state_) {
        if (state_) state_->producers.fetch_add(1, std::memory_order_relaxed);
    }
    OneShot(OneShot&& other) noexcept : state_(std::move(other.state_)) {}
    OneShot& operator=(OneShot other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~OneShot() {
        if (state_ && state_->producers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            state_->complete(std::unexpected(OneShotEnd::abandoned));
        }
    }

    template <class U = T>
        requires(!std::is_void_v<U>)
    bool resume(U value) const {
        return state_->complete(std::move(value));
    }
    template <class U = T>
        requires std::is_void_v<U>
    bool resume() const {
        return state_->complete(std::monostate{});
    }
    // True once the wait has an outcome (a value, a time-out, a cancellation).
    bool isCompleted() const { return state_->isCompleted(); }

private:
    std::shared_ptr<State> state_;
};

template <class T>
std::pair<OneShot<T>, OneShotWaiter<T>> makeOneShot() {
    auto state = std::make_shared<typename OneShot<T>::State>();
    return {OneShot<T>(state), OneShotWaiter<T>(state)};
}

}  // namespace tavrin
