#pragma once
// The receiving side of cooperative cancellation. Cheap to copy; any thread.
// Work checks isCancelled() at the points where it may stop, and waits that
// must end early (sleeps, one-shot waits) install a callback with onCancel().
//
// A default-constructed token is never cancelled.

#include "core/async/CancellationRegistration.h"

#include <functional>
#include <stop_token>

namespace tavrin {

class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const noexcept { return token_.stop_requested(); }
    // False for a default token and once every source is gone uncancelled.
    bool canBeCancelled() const noexcept { return token_.stop_possible(); }

    // Runs `callback` once when cancellation is requested: at once on this
    // thread if it already was, otherwise on the thread that cancels.
    // The callback must not block on work that waits for this registration.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const {
        return CancellationRegistration(
            std::make_unique<CancellationRegistration::Callback>(token_, std::move(callback)));
    }

    friend bool operator==(const CancellationToken&, const CancellationToken&) = default;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::stop_token token) : token_(std::move(token)) {}

    std::stop_token token_;
};

}  // namespace tavrin
