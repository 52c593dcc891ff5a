#pragma once
// Internal: lets several racing events (a timer, a cancellation) resume one
// suspended task exactly once. Any thread.
//
// The awaiter installs its event hooks first and calls arm() last: an event
// that fires before arm() is remembered and the task is resumed by arm().

#include "core/async/Resumption.h"
#include "core/async/Timer.h"

#include <mutex>

namespace tavrin::detail {

class ResumeGate {
public:
    // Returns true for the one call that opened the gate.
    bool open();
    void arm(Resumption resumption);
    // A timer to cancel when the gate opens (it would only fire in vain).
    void cancelOnOpen(Timer timer);

private:
    std::mutex mutex_;
    bool opened_ = false;
    Resumption waiter_;
    Timer timer_;
};

}  // namespace tavrin::detail
