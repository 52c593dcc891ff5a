#pragma once
// Speaks a short text through the desktop's accessibility interface (screen
// readers) with medium priority. Main thread only; never blocks.

#include <string_view>

namespace tavrin {

class AccessibilityAnnouncer {
public:
    virtual ~AccessibilityAnnouncer() = default;

    virtual void announce(std::string_view text) = 0;
};

}  // namespace tavrin
