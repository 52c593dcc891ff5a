/*
 * Hands files and pane URLs to the platform services and reduces their answers to a bool, dropping
 * any error detail.
 */
#include "sources/commands/WorkspaceOperations.h"

#include "sources/commands/CloudSystemSettingID.h"
#include "sources/commands/SystemSettingsPaneCatalog.h"

namespace tavrin {

bool revealInFinder(platform::Workspace& workspace, const Url& fileURL) {
    if (!fileURL.isFileURL()) return false;
    return workspace.reveal(fileURL).has_value();
}

bool openSystemSettingsPane(platform::SettingsPanes& panes, const Url& url) {
    if (url.scheme() != SystemSettingsPaneCatalog::paneURLScheme) return false;
    // The path is the pane identifier that paneURL() placed after the scheme. Success ends here,
    // so the settings application is opened only as a fallback.
    if (panes.openPane(url.path())) return true;
    return panes.openSettingsApplication().has_value();
}

bool openFile(platform::Workspace& workspace, const Url& fileURL, const std::string& applicationPath) {
    return workspace.openWithApplication(fileURL, applicationPath).has_value();
}

bool openSpotlightSettings(platform::SettingsPanes& panes) {
    return panes.openPane(toString(CloudSystemSettingID::spotlight)).has_value();
}

}  // namespace tavrin
