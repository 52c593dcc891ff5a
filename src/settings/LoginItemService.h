#pragma once
// Whether the desktop starts Lomantis at login, as a narrow service the
// launch-at-login store talks to. Main thread only; calls may touch the disk.

#include <expected>
#include <string>

namespace tavrin {

class LoginItemService {
public:
    enum class Status {
        notRegistered,
        enabled,
        // Registered by us, but switched off in the desktop's own start-up
        // settings; only the user can switch it on there.
        requiresApproval,
    };

    virtual ~LoginItemService() = default;

    virtual Status status() const = 0;
    // The error is a user-facing description (Chinese, not yet localised).
    virtual std::expected<void, std::string> registerItem() = 0;
    virtual std::expected<void, std::string> unregisterItem() = 0;
};

}  // namespace tavrin
