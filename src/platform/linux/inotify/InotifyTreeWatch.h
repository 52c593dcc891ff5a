#pragma once
// Recursive change watching of folder trees over inotify, with a quiet
// period: a burst of changes becomes one report, `quietPeriod` after the
// last event.
//
// Every folder below the roots gets its own watch (inotify is not
// recursive); folders that appear (created, or moved in) are watched as
// they appear, a folder renamed inside the trees keeps its watches under the
// new path (the two halves of a move are paired by their cookie), and a
// folder moved out of the trees loses them. Symbolic links are never
// followed; `prune` drops a folder from watching with its subtree.
//
// A report lists the changed paths (the entries created, deleted, moved,
// written). An empty list means "something changed, unknown what": the
// kernel queue overflowed, or more than `maxPendingChanges` paths piled up
// within one quiet period; every tree is then watched afresh. When the
// system's watch table is full (ENOSPC) the trees are watched only in part
// and `onWatchLimit` is called once per watch() call.
//
// Threading: one thread of its own reads the events, times the quiet period
// and calls both handlers; watch() may be called from any thread and
// replaces the trees and the handler (a pending report of the old trees is
// dropped). The destructor stops the thread; no handler runs afterwards.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform {

class InotifyTreeWatch {
public:
    struct Options {
        std::chrono::milliseconds quietPeriod{800};
        std::size_t maxPendingChanges = 8192;
        std::function<bool(std::string_view path, std::string_view name)> prune;
        std::function<void()> onWatchLimit;
    };
    using ChangeHandler = std::function<void(std::vector<std::string> changedPaths)>;

    explicit InotifyTreeWatch(Options options);
    ~InotifyTreeWatch();
    InotifyTreeWatch(const InotifyTreeWatch&) = delete;
    InotifyTreeWatch& operator=(const InotifyTreeWatch&) = delete;

    // Empty `roots` stops watching.
    void watch(std::vector<std::string> roots, ChangeHandler onChange);
    // Folders watched now (waits for the watch thread to answer).
    std::size_t watchedFolderCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavrin::platform
