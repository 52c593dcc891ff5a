#pragma once
// A span of modification dates a file query asks for ("上周修改的"), with the
// words shown to the user. `start` inclusive, `end` exclusive. A plain value.

#include <chrono>
#include <string>

namespace tavrin {

struct ModifiedDateRange {
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    std::string displayName;

    bool operator==(const ModifiedDateRange&) const = default;
};

}  // namespace tavrin
