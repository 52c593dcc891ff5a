#pragma once
// The folder chooser of the desktop portal (org.freedesktop.portal.FileChooser
// OpenFile with "directory" and "multiple"), which shows the desktop's own
// dialog, also to a sandboxed or Wayland program. The confirm button takes
// the request's button title and the dialog's title its sentence (the portal
// has no separate message); the dialog opens in the start folder when one is
// given.
//
// The answer comes on the main executor: the chosen folders' paths (from the
// file URIs the portal returns; bytes), or nothing when the user cancelled or
// the portal ended the request. A call the portal refuses (no FileChooser,
// no portal on the bus) goes to `fallback`, the program's own dialog, when
// one is given, else ends as cancelled. Main thread only.

#include "core/async/Executor.h"
#include "platform/workspace/FolderChooser.h"

#include <memory>
#include <string>

namespace tavrin::platform {

class PortalBus;

class PortalFolderChooser final : public FolderChooser {
public:
    // Connects to `portalName` on the session bus; nothing when there is no
    // session bus to connect to.
    static std::unique_ptr<PortalFolderChooser> connect(Executor& main, std::unique_ptr<FolderChooser> fallback,
                                                        std::string portalName = "org.freedesktop.portal.Desktop");
    ~PortalFolderChooser() override;

    void chooseFolders(const FolderChooserRequest& request, Completion completion) override;

private:
    PortalFolderChooser(Executor& main, std::unique_ptr<FolderChooser> fallback, std::unique_ptr<PortalBus> bus);

    Executor& main_;
    std::unique_ptr<FolderChooser> fallback_;
    std::unique_ptr<PortalBus> bus_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin::platform
