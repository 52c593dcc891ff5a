#pragma once
// Keeps the application catalog in step with the applications folders:
// watches every existing folder (and its existing sub-folders) for entries
// added, removed, renamed or rewritten, and tells which events concern
// desktop entries. The owner calls the catalog's invalidateCache() on those;
// the next search then scans again.
//
// Folders created after the call are not watched until it is made again
// (the composition root repeats it on a rescan). Same thread rules as
// InotifyWatcher.

#include "platform/linux/inotify/InotifyWatcher.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace tavrin::platform {

// Returns the number of folders now watched; missing folders are skipped.
std::size_t watchApplicationFolders(InotifyWatcher& watcher, const std::vector<std::filesystem::path>& folders);

// A ".desktop" entry, a sub-folder or a watched folder itself changed, or
// events were lost.
bool isApplicationFolderChange(const InotifyEvent& event);

}  // namespace tavrin::platform
