#pragma once
// Whether Lomantis starts when the user logs in. The shell provides the
// implementation. Main thread only.

#include <optional>
#include <string>

namespace tavrin {

class LaunchAtLoginStoring {
public:
    virtual ~LaunchAtLoginStoring() = default;

    virtual bool isEnabled() const = 0;
    virtual std::optional<std::string> statusMessage() const = 0;
    // Reads the state from the desktop again.
    virtual void refresh() = 0;
};

}  // namespace tavrin
