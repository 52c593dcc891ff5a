#pragma once
// A list of listeners called in the order they connected. Confined to one
// thread (the main thread for models and stores); not thread-safe.
//
// Emission is re-entrant: a listener may connect or disconnect listeners
// (itself included) or cause another emission. A listener disconnected during
// an emission is not called afterwards; one connected during an emission is
// first called by the next emission.

#include "core/observation/Subscription.h"

#include <functional>
#include <memory>
#include <vector>

namespace tavrin {

template <class... Args>
class Signal {
public:
    using Listener = std::function<void(const Args&...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription connect(Listener listener) {
        auto slot = std::make_shared<Slot>(Slot{std::move(listener), true});
        slots_->push_back(slot);
        std::weak_ptr<Slots> weakSlots = slots_;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakSlots, weakSlot] {
            auto slots = weakSlots.lock();
            auto slot = weakSlot.lock();
            if (!slots || !slot) return;
            slot->active = false;
            std::erase(*slots, slot);
        });
    }

    void emit(const Args&... args) const {
        if (slots_->empty()) return;
        auto snapshot = *slots_;  // listeners may change the list
        for (const auto& slot : snapshot) {
            if (slot->active) slot->listener(args...);
        }
    }

    std::size_t listenerCount() const { return slots_->size(); }

private:
    struct Slot {
        Listener listener;
        bool active;
    };
    using Slots = std::vector<std::shared_ptr<Slot>>;

    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

}  // namespace tavrin
