#pragma once
// The main executor of the application: jobs run on the Qt event loop's
// thread, one per event-loop turn, in the order they were posted. Posting is
// thread-safe and never runs a job inline. Jobs still queued when the
// executor is destroyed are discarded.

#include "core/async/Executor.h"

#include <QObject>

namespace tavrin {

class QtMainExecutor final : public Executor {
public:
    // Jobs run on the thread of `context`'s affinity (normally the GUI thread).
    explicit QtMainExecutor(QObject* context = nullptr);
    ~QtMainExecutor() override;

    void post(std::function<void()> job) override;

private:
    QObject* context_;
    bool ownsContext_;
};

}  // namespace tavrin
