#pragma once
// An observed value, the building block of observable models and stores.
// Confined to the thread that owns it (the main thread); listeners run
// synchronously inside the write, on that thread.
//
// - set(v): when v equals the stored value nothing is stored and no change is
//   announced; otherwise listeners hear "will change", the value is stored,
//   then they hear "did change". Values without operator== (callbacks,
//   continuations) are never compared: every set() announces a change.
// - setAlways(v): stores and announces even an equal value.
// - mutate(fn): edits the value in place inside one announcement, without a
//   comparison (removing rows from a list, for instance).
// - onWrite listeners run after every write through any of the three,
//   changed or not, after "did change": the place for property observers.
//
// Listeners may read the value (get()) and may write it again; a nested
// write announces itself in full before the outer one continues.

#include "core/observation/Signal.h"
#include "core/observation/Subscription.h"

#include <concepts>
#include <functional>
#include <utility>

namespace tavrin {

template <class T>
class Observable {
public:
    Observable()
        requires std::default_initializable<T>
    = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }

    // Returns whether a change was announced.
    bool set(T value) {
        if constexpr (std::equality_comparable<T>) {
            if (value == value_) {
                written_.emit();
                return false;
            }
        }
        setAlways(std::move(value));
        return true;
    }

    void setAlways(T value) {
        willChange_.emit();
        value_ = std::move(value);
        didChange_.emit();
        written_.emit();
    }

    template <class Edit>
        requires std::invocable<Edit&, T&>
    void mutate(Edit&& edit) {
        willChange_.emit();
        std::forward<Edit>(edit)(value_);
        didChange_.emit();
        written_.emit();
    }

    [[nodiscard]] Subscription onWillChange(std::function<void()> listener) {
        return willChange_.connect(std::move(listener));
    }
    [[nodiscard]] Subscription onDidChange(std::function<void()> listener) {
        return didChange_.connect(std::move(listener));
    }
    [[nodiscard]] Subscription onWrite(std::function<void()> listener) {
        return written_.connect(std::move(listener));
    }

private:
    T value_{};
    Signal<> willChange_;
    Signal<> didChange_;
    Signal<> written_;
};

}  // namespace tavrin
