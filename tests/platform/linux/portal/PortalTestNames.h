#pragma once
// Bus names for the stand-in portals of the tests, and a wait on the test's
// main executor.

#include "core/async/ManualExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <unistd.h>

namespace tavrin::testing {

// A name of its own per stand-in (and per test process), never the
// desktop's portal.
inline std::string portalTestName() {
    static int counter = 0;
    return std::string("com.kordel.tavrin.TestPortal.") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid()) + "_" +
           std::to_string(++counter);
}

// Runs the main executor until `done` holds; false when it still does not
// after a generous while (the peer is gone or the code hangs).
template <class Done>
bool pumpUntil(ManualExecutor& main, Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        main.runUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace tavrin::testing
