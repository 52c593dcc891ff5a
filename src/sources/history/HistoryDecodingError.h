#pragma once
// A decrypted history that is not the envelope we write: not JSON, a member
// missing or of the wrong type, an unknown calculation kind. `reason` says
// where, for tests and debugging; it is never shown to the user.

#include <string>

namespace tavrin {

struct HistoryDecodingError {
    std::string reason;

    friend bool operator==(const HistoryDecodingError&, const HistoryDecodingError&) = default;
};

}  // namespace tavrin
