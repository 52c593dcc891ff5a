/*
 * Carries out the workspace's requests by checking the URL where a file is needed and passing the
 * work to the opener, the file manager revealer or the application launcher. Each helper's failure
 * comes back as a WorkspaceError, except a failed reveal, which falls back to opening the parent
 * folder.
 */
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
    // Follows links, so a link to a folder is opened too. A path that cannot be examined counts as
    // no folder and goes on to the revealer.
    if (std::filesystem::is_directory(path, error)) return opener_.openPath(path.string());
    if (revealer_.showItem(fileURL)) return {};
    // For "/home/u/a.txt" this opens "/home/u", without the file selected.
    return opener_.openPath(path.parent_path().string());
}

namespace {

WorkspaceError workspaceErrorOfLaunch(LaunchError error) {
    return error == LaunchError::notFound ? WorkspaceError::programMissing : WorkspaceError::launchFailed;
}

}  // namespace

std::expected<void, WorkspaceError> XdgWorkspace::openWithApplication(const Url& fileURL,
                                                                      const std::string& applicationPath) {
    if (!fileURL.isFileURL()) return std::unexpected(WorkspaceError::invalidTarget);
    std::error_code error;
    // Follows links, so a dangling link is reported missing here, while XdgOpener::openPath would
    // pass it on.
    if (!std::filesystem::exists(std::filesystem::path(fileURL.path()), error)) {
        return std::unexpected(WorkspaceError::targetMissing);
    }
    // The launcher gets the file as a plain path, not as a URL.
    if (auto launched = launcher_->launch(applicationPath, {fileURL.path()}); !launched) {
        return std::unexpected(workspaceErrorOfLaunch(launched.error()));
    }
    return {};
}

std::expected<void, WorkspaceError> XdgWorkspace::launchApplication(const std::string& applicationPath) {
    // The empty list starts the application with no file.
    if (auto launched = launcher_->launch(applicationPath, {}); !launched) {
        return std::unexpected(workspaceErrorOfLaunch(launched.error()));
    }
    return {};
}

}  // namespace tavrin::platform
