#pragma once
// Where work runs. An executor accepts jobs from any thread and runs each one
// exactly once on a thread of its own choosing, or discards it when it has
// been shut down. A discarded job is destroyed without running: a coroutine
// resumption inside it then ends its task (see Resumption), so nothing is
// left suspended forever.
//
// The main executor of the application is a one-class adapter that posts
// into the GUI event loop; tests use ManualExecutor.

#include <functional>

namespace tavrin {

class Executor {
public:
    virtual ~Executor() = default;

    // Any thread. Never blocks on the job itself; never runs it inline.
    virtual void post(std::function<void()> job) = 0;
};

}  // namespace tavrin
