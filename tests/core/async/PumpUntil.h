#pragma once
// Runs a ManualExecutor, standing in for the main thread, until `done` holds.
// Work on other threads hands continuations back to it, so this spins
// (yielding, never sleeping) while they are on their way.

#include "core/async/ManualExecutor.h"

#include <thread>

namespace tavrin::testing {

template <class Done>
void pumpUntil(ManualExecutor& main, Done done) {
    while (!done()) {
        if (main.runUntilIdle() == 0) std::this_thread::yield();
    }
}

}  // namespace tavrin::testing
