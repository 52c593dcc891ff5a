#pragma once
// The waiting side of a one-shot continuation (see OneShot.h). Move-only;
// wait on it once, from a task:
//
//   auto result = co_await waiter.wait(clock, 2500ms);   // std::expected<T, OneShotEnd>
//
// The wait ends with the first of: the value, the time limit (only when a
// clock is given), cancellation of the token (the current task's own token
// unless one is given), or abandonment by the producers. The task resumes on
// its current executor. A value that arrives after the wait ended is dropped.

#include "core/async/CancellationToken.h"
#include "core/async/Clock.h"
#include "core/async/OneShotState.h"
#include "core/async/TaskPromiseBase.h"

#include <cassert>
#include <coroutine>
#include <memory>
#include <variant>
#include <type_traits>

namespace tavrin {

template <class T>
using OneShotValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
class OneShotWaiter {
public:
    using State = detail::OneShotState<OneShotValue<T>>;
    using Result = typename State::Result;

    explicit OneShotWaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
    OneShotWaiter(OneShotWaiter&&) noexcept = default;
    OneShotWaiter& operator=(OneShotWaiter&&) noexcept = default;

    class Awaiter {
    public:
        // `ownToken` false: observe the waiting task's own token instead of `token`.
        Awaiter(std::shared_ptr<State> state, Clock* clock, Clock::Duration timeout, bool ownToken,
                CancellationToken token)
            : state_(std::move(state)), clock_(clock), timeout_(timeout), ownToken_(ownToken),
              token_(std::move(token)) {}

        bool await_ready() const { return state_->isCompleted(); }
        template <detail::TaskPromise Promise>
        void await_suspend(std::coroutine_handle<Promise> self) {
            CancellationToken token = ownToken_ ? token_ : detail::taskOf(self).token();
            std::weak_ptr<State> weak = state_;
            registration_ = token.onCancel([weak] { end(weak, OneShotEnd::cancelled); });
            if (clock_) {
                timer_ = clock_->schedule(clock_->now() + timeout_,
                                          [weak] { end(weak, OneShotEnd::timedOut); });
            }
            state_->arm(detail::resumptionOf(self));  // last: the task may run on from here
        }
        Result await_resume() {
            registration_.reset();
            timer_.cancel();
            return state_->take();
        }

    private:
        static void end(const std::weak_ptr<State>& weak, OneShotEnd reason) {
            if (auto state = weak.lock()) state->complete(std::unexpected(reason));
        }

        std::shared_ptr<State> state_;
        Clock* clock_;
        Clock::Duration timeout_;
        bool ownToken_;
        CancellationToken token_;
        CancellationRegistration registration_;
        Timer timer_;
    };

    // Until the value, abandonment or the current task's cancellation.
    [[nodiscard]] Awaiter wait() { return make(nullptr, {}, false, {}); }
    [[nodiscard]] Awaiter wait(CancellationToken token) { return make(nullptr, {}, true, std::move(token)); }
    // As above, and at most `timeout` on `clock`.
    [[nodiscard]] Awaiter wait(Clock& clock, Clock::Duration timeout) {
        return make(&clock, timeout, false, {});
    }
    [[nodiscard]] Awaiter wait(Clock& clock, Clock::Duration timeout, CancellationToken token) {
        return make(&clock, timeout, true, std::move(token));
    }

private:
    Awaiter make(Clock* clock, Clock::Duration timeout, bool ownToken, CancellationToken token) {
        assert(state_ && "a one-shot waiter waits once");
        return Awaiter(std::move(state_), clock, timeout, ownToken, std::move(token));
    }

    std::shared_ptr<State> state_;
};

}  // namespace tavrin
