/*
 * Turns a due time into a single-shot Qt timer started on the context's thread, while the caller
 * keeps a Timer on the same slot.
 */
#include "app/QtTimerClock.h"

#include <QMetaObject>
#include <QTimer>

#include <memory>

namespace tavrin {

QtTimerClock::QtTimerClock(QObject* context) : context_(context) {}

Timer QtTimerClock::schedule(TimePoint due, std::function<void()> fire) {
    auto slot = std::make_shared<detail::TimerSlot>(std::move(fire));
    QObject* context = context_;
    // Timers must be started on the thread that owns them: hop there first.
    QMetaObject::invokeMethod(
        context_,
        [slot, due, context] {
            // Measured after the hop, so time spent in the queue counts. Rounding up turns 0.4 ms
            // left into 1 ms, and a due time already past becomes 0.
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            QTimer::singleShot(std::max<std::chrono::milliseconds>(remaining, std::chrono::milliseconds(0)), context,
                               [slot] {
                                   if (auto fire = slot->take()) fire();
                               });
        },
        Qt::QueuedConnection);
    return Timer(slot);
}

}  // namespace tavrin
