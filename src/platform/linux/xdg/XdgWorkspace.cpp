#include "platform/linux/xdg/XdgWorkspace.h"

#include "platform/linux/xdg/DesktopEntryLauncher.h"

#include <filesystem>
#include <system_error>

namespace tavrin::platform {

XdgWorkspace::XdgWorkspace(XdgOpener opener, std::unique_ptr<ApplicationLaunching> launcher)
    : opener_(std::move(opener)),
      launcher_(launcher ? std::move(launcher) : std::make_unique<DesktopEntryLauncher>()) {}

XdgWorkspace::~XdgWorkspace() = default;

std::expected<void, WorkspaceError> XdgWorkspace::open(const Url& url) { return opener_.open(url); }

std::expected<void, WorkspaceError> XdgWorkspace::reveal(const Url& fileURL) {
    if (!fileURL.isFileURL()) return std::unexpected(WorkspaceError::invalidTarget);
    const std::filesystem::path path(fileURL.path());
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return opener_.openPath(path.string());
    if (revealer_.showItem(fileURL)) return {};
    return opener_.openPath(path.parent_path().string());
}

std::expected<void, WorkspaceError> XdgWorkspace::openWithApplication(const Url& fileURL,
                                                                      const std::string& applicationPath) {
    if (!fileURL.isFileURL()) return std::unexpected(WorkspaceError::invalidTarget);
    if (!launcher_->launch(applicationPath, {fileURL.path()})) return std::unexpected(WorkspaceError::launchFailed);
    return {};
}

std::expected<void, WorkspaceError> XdgWorkspace::launchApplication(const std::string& applicationPath) {
    if (!launcher_->launch(applicationPath, {})) return std::unexpected(WorkspaceError::launchFailed);
    return {};
}

}  // namespace tavrin::platform
