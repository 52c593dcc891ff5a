#pragma once
// The desktop's recently used files as GTK and most programs record them:
// "recently-used.xbel" in the XDG data folder, read with GLib's bookmark
// file parser (GBookmarkFile). An entry's last use is the later of its
// visit and modification dates. A list larger than 16 MiB is not read.

#include "platform/files/RecentlyUsedFiles.h"

#include <filesystem>

namespace tavrin::platform {

class XbelRecentlyUsedFiles final : public RecentlyUsedFiles {
public:
    // The list in $XDG_DATA_HOME (default ~/.local/share).
    XbelRecentlyUsedFiles();
    explicit XbelRecentlyUsedFiles(std::filesystem::path list) : list_(std::move(list)) {}

    std::vector<RecentlyUsedFile> recentlyUsed() override;

private:
    std::filesystem::path list_;
};

}  // namespace tavrin::platform
