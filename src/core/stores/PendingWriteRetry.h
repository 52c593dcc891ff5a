#pragma once
// Brings the changes a refusing disk kept in memory to the files once the
// disk takes them again (a read-only mount made writable, space freed), even
// when nothing else changes meanwhile.
//
// Every `interval` the loop retries the pending store writes
// (platform::retryPendingWrites) and then calls `alsoRetry` (the settings
// file keeps its own pending write). A retry that fails again waits for the
// next round. Runs on the executor it is spawned on, until `token` is
// cancelled; each round blocks that executor for the few file writes that
// are pending (none in the usual case: the round then costs a lock).

#include "core/async/CancellationToken.h"
#include "core/async/Clock.h"
#include "core/async/Task.h"

#include <chrono>
#include <functional>

namespace tavrin {

inline constexpr std::chrono::seconds kPendingWriteRetryInterval{30};

Task<void> retryPendingWritesEvery(Clock& clock, Clock::Duration interval, CancellationToken token,
                                   std::function<void()> alsoRetry = {});

}  // namespace tavrin
