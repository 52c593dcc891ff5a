#pragma once
// The workspace of a freedesktop.org desktop:
//   open                 the default handler, through XdgOpener
//   reveal               a folder is opened; anything else is shown selected
//                        through FileManagerRevealer, falling back to
//                        opening its folder when no file manager answers
//   openWithApplication  the chosen desktop entry's Exec line, expanded
//                        into arguments and started without a shell
//   launchApplication    the same with no file
//
// Main thread; blocks as the pieces it uses do (bounded).

#include "platform/apps/ApplicationLaunching.h"
#include "platform/linux/xdg/FileManagerRevealer.h"
#include "platform/linux/xdg/XdgOpener.h"
#include "platform/workspace/Workspace.h"

#include <memory>

namespace tavrin::platform {

class XdgWorkspace : public Workspace {
public:
    // `launcher` defaults to a DesktopEntryLauncher.
    explicit XdgWorkspace(XdgOpener opener = XdgOpener(), std::unique_ptr<ApplicationLaunching> launcher = nullptr);
    ~XdgWorkspace() override;

    std::expected<void, WorkspaceError> open(const Url& url) override;
    std::expected<void, WorkspaceError> reveal(const Url& fileURL) override;
    std::expected<void, WorkspaceError> openWithApplication(const Url& fileURL,
                                                            const std::string& applicationPath) override;
    std::expected<void, WorkspaceError> launchApplication(const std::string& applicationPath) override;

private:
    XdgOpener opener_;
    FileManagerRevealer revealer_;
    std::unique_ptr<ApplicationLaunching> launcher_;
};

}  // namespace tavrin::platform
