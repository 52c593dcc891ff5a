/*
 * The first open() takes the stored waiter and timer under the lock and acts on them after
 * releasing it; arm() and cancelOnOpen() act at once if they come later.
 */
#include "core/async/ResumeGate.h"

#include <utility>

namespace tavrin::detail {

bool ResumeGate::open() {
    Resumption waiter;
    Timer timer;
    {
        std::lock_guard lock(mutex_);
        if (opened_) return false;
        opened_ = true;
        waiter = std::move(waiter_);
        timer = std::move(timer_);
    }
    // Outside the lock, because a discarded job can end the task and run its destructors.
    if (waiter) waiter.schedule();
    timer.cancel();
    return true;
}

void ResumeGate::arm(Resumption resumption) {
    {
        std::lock_guard lock(mutex_);
        if (!opened_) {
            waiter_ = std::move(resumption);
            return;
        }
    }
    resumption.schedule();
}

void ResumeGate::cancelOnOpen(Timer timer) {
    {
        std::lock_guard lock(mutex_);
        if (!opened_) {
            timer_ = std::move(timer);
            return;
        }
    }
    timer.cancel();
}

}  // namespace tavrin::detail
