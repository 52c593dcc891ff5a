#pragma once
// The sending side of cooperative cancellation. Any thread. cancel() runs the
// registered callbacks exactly once, on the cancelling thread, before it
// returns; later calls do nothing.

#include "core/async/CancellationToken.h"

#include <stop_token>

namespace tavrin {

class CancellationSource {
public:
    CancellationSource() = default;

    CancellationToken token() const { return CancellationToken(source_.get_token()); }
    // True for the call that actually requested cancellation.
    bool cancel() noexcept { return source_.request_stop(); }
    bool isCancelled() const noexcept { return source_.stop_requested(); }

private:
    std::stop_source source_;
};

}  // namespace tavrin
