#pragma once
// Runs a catalog task to its end on a manual executor.

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrin::testing {

template <class T>
Task<void> storeResult(Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

template <class T>
T runToEnd(ManualExecutor& executor, Task<T> task) {
    std::optional<T> out;
    spawn(executor, storeResult(std::move(task), &out));
    executor.runUntilIdle();
    EXPECT_TRUE(out.has_value()) << "the task did not finish";
    return std::move(*out);
}

}  // namespace tavrin::testing
