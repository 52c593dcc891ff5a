/*
 * Registers each folder and the directories below it with the watcher, then sorts the resulting
 * events into those that may affect the application list and those that cannot.
 */
#include "platform/linux/xdg/ApplicationFolderWatch.h"

#include <sys/inotify.h>

namespace tavrin::platform {

std::size_t watchApplicationFolders(InotifyWatcher& watcher, const std::vector<std::filesystem::path>& folders) {
    std::size_t watched = 0;
    for (const auto& folder : folders) {
        if (!watcher.watch(folder)) continue;
        ++watched;
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error) && watcher.watch(it->path())) ++watched;
            // is_directory() may fail for an entry deleted meanwhile; left set, the error would
            // end the loop and leave the remaining folders unwatched.
            error.clear();
        }
    }
    return watched;
}

bool isApplicationFolderChange(const InotifyEvent& event) {
    if (event.overflowed || event.name.empty()) return true;
    if (event.mask & IN_ISDIR) return true;
    return event.name.ends_with(".desktop");
}

}  // namespace tavrin::platform
