/*
 * Runs a loop that sleeps for the interval, then retries pending writes, until cancelled.
 */
#include "core/stores/PendingWriteRetry.h"

#include "core/files/Files.h"

namespace tavrin {

Task<void> retryPendingWritesEvery(Clock& clock, Clock::Duration interval, CancellationToken token,
                                   std::function<void()> alsoRetry) {
    while (!token.isCancelled()) {
        co_await clock.sleep(interval, token);
        // A cancellation during the sleep ends the loop without another retry.
        if (token.isCancelled()) break;
        (void)platform::retryPendingWrites();
        if (alsoRetry) alsoRetry();
    }
}

}  // namespace tavrin
