#pragma once
// Keeps a cancellation callback installed for as long as it lives.
//
// Destroying (or reset()ting) the registration removes the callback. If the
// callback is running on another thread at that moment, the destructor waits
// for it to return; on the callback's own thread it does not wait. After the
// destructor returns the callback will not start.

#include <functional>
#include <memory>
#include <stop_token>

namespace tavrin {

class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&&) noexcept = default;
    CancellationRegistration& operator=(CancellationRegistration&&) noexcept = default;

    void reset() { callback_.reset(); }
    explicit operator bool() const { return callback_ != nullptr; }

private:
    friend class CancellationToken;
    using Callback = std::stop_callback<std::function<void()>>;
    explicit CancellationRegistration(std::unique_ptr<Callback> callback)
        : callback_(std::move(callback)) {}

    std::unique_ptr<Callback> callback_;
};

}  // namespace tavrin
