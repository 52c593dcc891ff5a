#pragma once
// Failures that a time-bounded secret store adds to those of the store it
// wraps.

#include <string>

namespace tavrin::platform {

struct BoundedSecretStoreError {
    enum class Kind { readTimedOut, containsTimedOut, operationPending };
    Kind kind = Kind::operationPending;
    double timeout = 0;  // seconds; meaningful for the two time-outs

    static BoundedSecretStoreError readTimedOut(double seconds) { return {Kind::readTimedOut, seconds}; }
    static BoundedSecretStoreError containsTimedOut(double seconds) { return {Kind::containsTimedOut, seconds}; }
    static BoundedSecretStoreError operationPending() { return {Kind::operationPending, 0}; }

    bool operator==(const BoundedSecretStoreError&) const = default;
};

// The seconds as the time-out messages write them: a whole number when the
// time-out lies within 0.001 of one ("60", "2"), else one decimal ("2.5").
std::string formatTimeoutSeconds(double seconds);

// The user-facing simplified-Chinese description, localised when shown
// (the two time-outs are composed texts).
std::string describe(const BoundedSecretStoreError& error);

}  // namespace tavrin::platform
