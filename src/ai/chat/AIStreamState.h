#pragma once
// State of the streamed AI reply. Equal when the case is the same and, for
// `failed`, the message too.

#include <string>
#include <variant>

namespace tavrin {

struct AIStreamState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Connecting {
        bool operator==(const Connecting&) const = default;
    };
    struct Streaming {
        bool operator==(const Streaming&) const = default;
    };
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };

    std::variant<Idle, Connecting, Streaming, Completed, Failed> value;

    static AIStreamState idle() { return {Idle{}}; }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool operator==(const AIStreamState&) const = default;
};

}  // namespace tavrin
