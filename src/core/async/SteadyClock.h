#pragma once
// The real monotonic clock. Timers fire on one private timer thread, which
// starts with the clock and is joined by its destructor; callbacks must be
// quick (they post to executors). Pending timers are dropped when the clock
// is destroyed. Any thread may call now() and schedule().

#include "core/async/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tavrin {

class SteadyClock final : public Clock {
public:
    SteadyClock();
    ~SteadyClock() override;
    SteadyClock(const SteadyClock&) = delete;
    SteadyClock& operator=(const SteadyClock&) = delete;

    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    [[nodiscard]] Timer schedule(TimePoint due, std::function<void()> fire) override;

private:
    using Key = std::pair<TimePoint, std::uint64_t>;
    void runTimerThread();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t nextSequence_ = 0;
    std::map<Key, std::shared_ptr<detail::TimerSlot>> timers_;
    std::thread thread_;
};

}  // namespace tavrin
