#pragma once
// A desktop whose settings panels are a fixed set: opening records the pane
// (or the settings application) and fails when told to.

#include "platform/workspace/SettingsPanes.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::testing {

class FakeSettingsPanes : public platform::SettingsPanes {
public:
    std::set<std::string> installedPaneIdentifiers() override { return installed; }
    std::expected<void, platform::WorkspaceError> openPane(std::string_view pane) override {
        opened.emplace_back(pane);
        if (paneFailure || !installed.contains(std::string(pane))) {
            return std::unexpected(paneFailure.value_or(platform::WorkspaceError::invalidTarget));
        }
        return {};
    }
    std::expected<void, platform::WorkspaceError> openSettingsApplication() override {
        opened.emplace_back("<settings application>");
        if (applicationFailure) return std::unexpected(*applicationFailure);
        return {};
    }

    std::set<std::string> installed = {"bluetooth", "display", "sound", "wifi", "network"};
    std::vector<std::string> opened;
    std::optional<platform::WorkspaceError> paneFailure;
    std::optional<platform::WorkspaceError> applicationFailure;
};

}  // namespace tavrin::testing
