#pragma once
// Time as the runtime sees it: a monotonic now() and timers. The application
// uses a real steady clock; tests use VirtualClock and advance it by hand, so
// no test waits in real time.
//
// sleep() suspends the calling task until the duration has passed or the
// token is cancelled, whichever comes first, and resumes it on the task's
// current executor. A cancelled sleep resumes at once; sleep() does not say
// which happened, the caller checks its token. A duration of zero or less
// does not suspend. The clock must outlive the call to sleep() but not the
// wait: a clock destroyed while tasks sleep on it ends those tasks.

#include "core/async/CancellationToken.h"
#include "core/async/Task.h"
#include "core/async/Timer.h"

#include <chrono>
#include <functional>

namespace tavrin {

class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    // Any thread.
    virtual TimePoint now() const = 0;
    // Calls `fire` once, at or after `due`, on a thread of the clock's
    // choosing, unless the timer is cancelled first. `fire` must be quick
    // (it typically posts to an executor). Any thread.
    [[nodiscard]] virtual Timer schedule(TimePoint due, std::function<void()> fire) = 0;

    Task<void> sleep(Duration duration, CancellationToken token);
    // Sleeps under the current task's own token.
    Task<void> sleep(Duration duration);
};

}  // namespace tavrin
