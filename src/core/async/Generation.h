#pragma once
// A generation counter that an owner bumps whenever earlier asynchronous
// answers become stale (a new query, a hidden panel). A completion captures
// next()'s value when it starts and drops its result unless isCurrent() still
// holds when it finishes. Lock-free; any thread.

#include <atomic>
#include <cstdint>

namespace tavrin {

class Generation {
public:
    using Value = std::uint64_t;

    Value current() const noexcept { return value_.load(std::memory_order_acquire); }
    // Starts a new generation and returns it.
    Value next() noexcept { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    bool isCurrent(Value generation) const noexcept { return generation == current(); }

private:
    std::atomic<Value> value_{0};
};

}  // namespace tavrin
