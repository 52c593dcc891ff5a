#pragma once
// The menu commands of the application that was in front when the palette
// opened, read through the accessibility interface. Main thread only.

#include "sources/commands/MenuCommand.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class MenuCommandProvider {
public:
    virtual ~MenuCommandProvider() = default;

    // Commands whose title or menu path contains the folded text; empty when
    // there is no such application, it is this process, or access is not
    // granted. Never fails.
    virtual std::vector<MenuCommand> matchingCommands(std::string_view commandText) = 0;
    // Whether this process may use the accessibility interface.
    virtual bool accessibilityStatus() const = 0;
    // Runs the command; true only when it was performed.
    virtual bool execute(std::int32_t processIdentifier, const std::vector<std::string>& menuPath) = 0;
    // Called on the main thread when the commands were updated; replaces any
    // earlier callback.
    virtual void setOnCommandsUpdated(std::function<void()> callback) = 0;
};

}  // namespace tavrin
