/*
 * Holds one of seven situations of an AI request in a variant, so the texts of one situation
 * cannot linger beside those of another. A change of situation replaces the whole value, and a
 * reader asks the variant which alternative is active before taking a target, summary or message
 * from it.
 */
#pragma once
// State of the AI understanding of the current local query. Equal when the
// case is the same and the payloads are equal.

#include <cstdint>
#include <string>
#include <variant>

namespace tavrin {

struct CloudSemanticEnhancementState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Requesting {
        std::string target;
        bool operator==(const Requesting&) const = default;
    };
    struct Applied {
        std::string target;
        std::string summary;
        std::int64_t resultCount = 0;
        bool operator==(const Applied&) const = default;
    };
    struct NoLocalMatch {
        std::string target;
        std::string summary;
        bool operator==(const NoLocalMatch&) const = default;
    };
    struct NotApplied {
        std::string target;
        std::string message;
        bool operator==(const NotApplied&) const = default;
    };
    struct Failed {
        std::string target;
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };

    // Idle stands first so that a default-constructed state is idle. Cancelled is a separate
    // alternative, for which isIdle() returns false.
    std::variant<Idle, Requesting, Applied, NoLocalMatch, NotApplied, Failed, Cancelled> value;

    static CloudSemanticEnhancementState idle() { return {Idle{}}; }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool operator==(const CloudSemanticEnhancementState&) const = default;
};

}  // namespace tavrin
