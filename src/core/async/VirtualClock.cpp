/*
 * Keeps timers in a map ordered by due time, then sequence number, and moves now_ only in
 * advance(). That call takes due timers one at a time, runs each callback without holding mutex_,
 * so it may schedule more, and pumps the executor in between.
 */
#include "core/async/VirtualClock.h"

#include "core/async/ManualExecutor.h"

#include <algorithm>

namespace tavrin {

VirtualClock::~VirtualClock() {
    // Declared before the lock, so the callbacks are destroyed after it is released.
    std::map<Key, std::shared_ptr<detail::TimerSlot>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(timers_);
    }
}

Clock::TimePoint VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Timer VirtualClock::schedule(TimePoint due, std::function<void()> fire) {
    auto slot = std::make_shared<detail::TimerSlot>(std::move(fire));
    std::lock_guard lock(mutex_);
    timers_.emplace(Key{due, nextSequence_++}, slot);
    return Timer(slot);
}

void VirtualClock::advance(Duration duration) {
    TimePoint target;
    {
        std::lock_guard lock(mutex_);
        // Fixed once, and a negative duration counts as zero. Advancing by 10 s fires a timer due
        // at 3 s and one its callback sets for 8 s, but not one for 12 s.
        target = now_ + std::max(duration, Duration::zero());
    }
    while (auto slot = takeDue(target)) {
        // A cancelled timer stays in the map with an empty slot, so it is skipped here.
        if (auto fire = slot->take()) fire();
        pump();
    }
    {
        std::lock_guard lock(mutex_);
        now_ = std::max(now_, target);
    }
    pump();
}

std::size_t VirtualClock::pendingTimerCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        timers_.begin(), timers_.end(), [](const auto& entry) { return entry.second->isPending(); }));
}

std::shared_ptr<detail::TimerSlot> VirtualClock::takeDue(TimePoint limit) {
    std::lock_guard lock(mutex_);
    if (timers_.empty() || timers_.begin()->first.first > limit) return nullptr;
    auto node = timers_.extract(timers_.begin());
    now_ = std::max(now_, node.key().first);
    return std::move(node.mapped());
}

void VirtualClock::pump() {
    if (pump_) pump_->runUntilIdle();
}

}  // namespace tavrin
