#pragma once
// A Clock whose timers are Qt timers on the main event loop: `fire` runs on
// the main thread. now() is the steady clock. schedule() may be called from
// any thread; a timer cancelled before it fires never runs.

#include "core/async/Clock.h"

#include <QObject>

namespace tavrin {

class QtTimerClock final : public Clock {
public:
    explicit QtTimerClock(QObject* context);

    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    [[nodiscard]] Timer schedule(TimePoint due, std::function<void()> fire) override;

private:
    QObject* context_;
};

}  // namespace tavrin
