#pragma once
// The desktop's settings panels as the settings-pane catalog offers them.
// A pane is named by our own identifier (the case name of a settings page
// the catalog knows, e.g. "bluetooth"); the implementation keeps the one
// allow-list that turns a pane into a panel of the running desktop, and
// opens nothing that is not on it.
//
// `installedPaneIdentifiers` blocks on the disk (any thread, one caller at
// a time); the two openers run on the main thread and block only until the
// program has started (bounded). Programs are started from argument
// vectors, never through a shell.

#include "platform/workspace/WorkspaceError.h"

#include <expected>
#include <set>
#include <string>
#include <string_view>

namespace tavrin::platform {

class SettingsPanes {
public:
    virtual ~SettingsPanes() = default;

    // The panes this desktop has a panel for.
    virtual std::set<std::string> installedPaneIdentifiers() = 0;
    // Opens the panel of an installed pane; `invalidTarget` for any other
    // identifier.
    virtual std::expected<void, WorkspaceError> openPane(std::string_view paneIdentifier) = 0;
    // Opens the desktop's settings application on its start page.
    virtual std::expected<void, WorkspaceError> openSettingsApplication() = 0;
};

}  // namespace tavrin::platform
