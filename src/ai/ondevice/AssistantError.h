#pragma once
// Failures of the on-device assistant's model run that are not the
// loader's. `describe` gives the user-facing simplified-Chinese text.

#include <cstddef>
#include <string>

namespace tavrin {

struct AssistantError {
    enum class Kind { unexpectedOutputSize, missingOutput };

    Kind kind = Kind::missingOutput;
    std::size_t count = 0;  // `unexpectedOutputSize` only

    bool operator==(const AssistantError&) const = default;
};

std::string describe(const AssistantError& error);

}  // namespace tavrin
