/*
 * Builds a menu command whose id, title and reference all derive from one path, so they cannot
 * disagree.
 */
#include "sources/commands/MenuCommand.h"

#include "core/results/ResultIdPrefix.h"

namespace tavrin {

MenuCommand MenuCommand::make(std::int32_t processIdentifier, std::vector<std::string> path, bool isEnabled) {
    MenuCommand command;
    command.id = std::string(ActionDescriptorId::menuCommandPrefix);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) command.id += '/';
        command.id += path[i];
    }
    command.title = path.empty() ? std::string() : path.back();
    command.isEnabled = isEnabled;
    // Copies the path, so this has to come before the move on the next line.
    command.reference = MenuCommandReference{.processIdentifier = processIdentifier, .menuPath = path};
    command.path = std::move(path);
    return command;
}

}  // namespace tavrin
