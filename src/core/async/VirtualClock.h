#pragma once
// A clock that stands still until a test moves it. Timers fire inside
// advance(), in order of due time (equal times in the order they were
// scheduled), each with now() set to its due time. Sleeping tasks are posted
// to their executors; a clock built with a ManualExecutor also runs that
// executor until idle after each timer, so a task that wakes and sleeps
// again within the advanced span wakes again in the same call.
//
// schedule() and now() are thread-safe; advance() is meant for one thread.
// Timers still pending when the clock is destroyed are dropped (tasks
// sleeping on them end).

#include "core/async/Clock.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace tavrin {

class ManualExecutor;

class VirtualClock final : public Clock {
public:
    VirtualClock() = default;
    explicit VirtualClock(ManualExecutor& pump) : pump_(&pump) {}
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    TimePoint now() const override;
    [[nodiscard]] Timer schedule(TimePoint due, std::function<void()> fire) override;

    void advance(Duration duration);
    // Timers neither fired nor cancelled.
    std::size_t pendingTimerCount() const;

private:
    using Key = std::pair<TimePoint, std::uint64_t>;
    std::shared_ptr<detail::TimerSlot> takeDue(TimePoint limit);
    void pump();

    ManualExecutor* pump_ = nullptr;
    mutable std::mutex mutex_;
    TimePoint now_{std::chrono::hours(1)};
    std::uint64_t nextSequence_ = 0;
    std::map<Key, std::shared_ptr<detail::TimerSlot>> timers_;
};

}  // namespace tavrin
