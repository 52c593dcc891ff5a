#pragma once
// A pending callback of a Clock, cancellable from any thread. Cancelling
// destroys the callback without running it, unless it already started.
// The handle holds the timer weakly: it does not keep the callback alive, and
// it is safe to use after the clock is gone.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace tavrin {

namespace detail {

// What a clock keeps in its queue. take() hands the callback out once.
class TimerSlot {
public:
    explicit TimerSlot(std::function<void()> fire) : fire_(std::move(fire)) {}
    std::function<void()> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(fire_, nullptr);
    }
    bool isPending() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(fire_);
    }

private:
    mutable std::mutex mutex_;
    std::function<void()> fire_;
};

}  // namespace detail

class Timer {
public:
    Timer() = default;
    explicit Timer(std::weak_ptr<detail::TimerSlot> slot) : slot_(std::move(slot)) {}

    void cancel() {
        if (auto slot = slot_.lock()) {
            auto fire = slot->take();  // destroyed here, outside the slot's lock
        }
    }
    bool isPending() const {
        auto slot = slot_.lock();
        return slot && slot->isPending();
    }

private:
    std::weak_ptr<detail::TimerSlot> slot_;
};

}  // namespace tavrin
