#include "core/async/Clock.h"

#include "core/async/CurrentTask.h"
#include "core/async/ResumeGate.h"

#include <memory>

namespace tavrin {
namespace {

// Suspends until the first of the timer and the token opens the gate. The
// timer owns the gate; the cancellation hook only reaches it weakly, so a
// dropped timer (a destroyed clock) ends the task instead of leaking it.
class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Clock::TimePoint due, CancellationToken token)
        : clock_(clock), due_(due), token_(std::move(token)) {}

    bool await_ready() const noexcept { return false; }
    template <detail::TaskPromise Promise>
    void await_suspend(std::coroutine_handle<Promise> self) {
        auto gate = std::make_shared<detail::ResumeGate>();
        std::weak_ptr<detail::ResumeGate> weak = gate;
        registration_ = token_.onCancel([weak] {
            if (auto opened = weak.lock()) opened->open();
        });
        gate->cancelOnOpen(clock_.schedule(due_, [gate] { gate->open(); }));
        gate->arm(detail::resumptionOf(self));  // last: the task may run on from here
    }
    void await_resume() { registration_.reset(); }

private:
    Clock& clock_;
    Clock::TimePoint due_;
    CancellationToken token_;
    CancellationRegistration registration_;
};

}  // namespace

Task<void> Clock::sleep(Duration duration, CancellationToken token) {
    if (duration <= Duration::zero() || token.isCancelled()) co_return;
    co_await SleepAwaiter(*this, now() + duration, std::move(token));
}

Task<void> Clock::sleep(Duration duration) {
    CancellationToken token = co_await currentToken();
    co_await sleep(duration, std::move(token));
}

}  // namespace tavrin
