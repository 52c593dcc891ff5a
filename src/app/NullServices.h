#pragma once
// Stand-ins for the subsystems the running application does not have yet:
// each answers nothing, refuses every request and never calls back, so the
// search model runs with the rest. Replace one here by its real engine in
// SearchModelComposition as it lands. Main thread only unless noted.

#include "model/shell/AccessibilityAnnouncer.h"
#include "model/shell/WorkspaceNotificationCenter.h"
#include "sources/commands/MenuCommandProvider.h"
#include "sources/commands/SnippetInsertionCoordinator.h"

namespace tavrin {

// The sentence every refused AI request carries.
inline constexpr std::string_view kUnavailableServiceText = "此功能暂不可用";

class NullMenuCommandProvider final : public MenuCommandProvider {
public:
    std::vector<MenuCommand> matchingCommands(std::string_view) override { return {}; }
    bool accessibilityStatus() const override { return false; }
    bool execute(std::int32_t, const std::vector<std::string>&) override { return false; }
    void setOnCommandsUpdated(std::function<void()>) override {}
};

class NullSnippetInsertion final : public SnippetInsertionCoordinator {
public:
    Task<std::optional<std::string>> insert(std::string) override;
};

class NullAnnouncer final : public AccessibilityAnnouncer {
public:
    void announce(std::string_view) override {}
};

}  // namespace tavrin
