#pragma once
// The state of the last connection test of the AI configuration store.
// Equal when the case and, for a failure, the message are equal.

#include <string>
#include <variant>

namespace tavrin {

struct ConnectionTestState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Testing {
        bool operator==(const Testing&) const = default;
    };
    struct Success {
        bool operator==(const Success&) const = default;
    };
    struct Failure {
        std::string message;
        bool operator==(const Failure&) const = default;
    };

    std::variant<Idle, Testing, Success, Failure> value;

    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool isTesting() const { return std::holds_alternative<Testing>(value); }
    bool isSuccess() const { return std::holds_alternative<Success>(value); }
    bool operator==(const ConnectionTestState&) const = default;
};

}  // namespace tavrin
