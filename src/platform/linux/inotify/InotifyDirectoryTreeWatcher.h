#pragma once
// The search model's directory tree watcher over inotify: the recursive
// watch of the chosen folders, its reports handed to `main` (the model's
// thread) after the quiet period. watch() drops empty paths, removes
// duplicates and sorts the rest, then restarts the watch for them.
// Main thread only (the watch itself runs on its own thread).

#include "core/async/Executor.h"
#include "platform/linux/inotify/InotifyTreeWatch.h"
#include "platform/files/DirectoryTreeWatcher.h"

#include <algorithm>
#include <utility>

namespace tavrin::platform {

class InotifyDirectoryTreeWatcher final : public DirectoryTreeWatcher {
public:
    InotifyDirectoryTreeWatcher(Executor& main, InotifyTreeWatch::Options options)
        : main_(main), watch_(std::move(options)) {}

    void watch(std::vector<std::string> paths, ChangeCallback onChange) override {
        std::erase(paths, std::string());
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        Executor* main = &main_;
        watch_.watch(std::move(paths), [main, onChange = std::move(onChange)](std::vector<std::string> changed) {
            main->post([onChange, changed = std::move(changed)] { onChange(changed); });
        });
    }

private:
    Executor& main_;
    InotifyTreeWatch watch_;
};

}  // namespace tavrin::platform
