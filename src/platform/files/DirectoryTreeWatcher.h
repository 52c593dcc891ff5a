#pragma once
// Watches folder trees for changes (inotify on Linux). watch() drops empty
// paths, de-duplicates and sorts the rest and restarts the watch for them;
// `onChange` is called, debounced, on the main thread when something below
// them changes, with the paths that changed during the debounce period (so
// the receiver can ignore changes it caused itself).

#include <functional>
#include <string>
#include <vector>

namespace tavrin {

class DirectoryTreeWatcher {
public:
    virtual ~DirectoryTreeWatcher() = default;

    using ChangeCallback = std::function<void(std::vector<std::string> changedPaths)>;

    virtual void watch(std::vector<std::string> paths, ChangeCallback onChange) = 0;
};

}  // namespace tavrin
