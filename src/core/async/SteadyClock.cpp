/*
 * Fires timers from one thread that sleeps until the earliest due time in an ordered map.
 * schedule() adds a slot and returns a Timer for it. The thread extracts each due slot and calls
 * it unlocked, so a callback may schedule again.
 */
#include "core/async/SteadyClock.h"

#include <pthread.h>

namespace tavrin {

SteadyClock::SteadyClock() : thread_([this] { runTimerThread(); }) {
    pthread_setname_np(thread_.native_handle(), "tavrin-timers");
}

SteadyClock::~SteadyClock() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    timers_.clear();  // the timer thread is gone: no lock needed
}

Timer SteadyClock::schedule(TimePoint due, std::function<void()> fire) {
    auto slot = std::make_shared<detail::TimerSlot>(std::move(fire));
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        // The sequence number keeps timers with equal due times distinct and in scheduling order.
        auto position = timers_.emplace(Key{due, nextSequence_++}, slot).first;
        first = position == timers_.begin();
    }
    // A later timer needs no wake-up, since the thread already wakes for an earlier one.
    if (first) wake_.notify_all();
    return Timer(slot);
}

void SteadyClock::runTimerThread() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (timers_.empty()) {
            wake_.wait(lock);
            continue;
        }
        TimePoint due = timers_.begin()->first.first;
        if (due > now()) {
            wake_.wait_until(lock, due);
            continue;
        }
        auto slot = std::move(timers_.extract(timers_.begin()).mapped());
        lock.unlock();
        if (auto fire = slot->take()) fire();
        slot.reset();
        lock.lock();
    }
}

}  // namespace tavrin
