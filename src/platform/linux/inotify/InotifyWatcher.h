#pragma once
// A small directory watcher over Linux inotify, shared by the application
// catalog (applications folders) and the directory index.
//
// The watcher owns one non-blocking inotify descriptor. Folders are watched
// one by one (inotify is not recursive); each event is handed to the callback
// with the watched folder and the child name (bytes; not necessarily UTF-8).
// When the kernel queue overflows the callback gets one event with
// `overflowed` set: the owner should then rescan everything.
//
// Threading: not thread-safe; one owner thread. The owner either puts
// `fileDescriptor()` into its event loop and calls `dispatch(0ms)` when it is
// readable, or calls `dispatch(timeout)`, which waits on the descriptor (not
// a sleep: it returns as soon as events arrive) up to `timeout`.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavrin::platform {

struct InotifyEvent {
    std::filesystem::path folder;  // the watched folder
    std::string name;              // the child's name, empty for the folder itself
    std::uint32_t mask = 0;        // IN_CREATE, IN_DELETE, IN_MOVED_TO, ...
    bool overflowed = false;       // events were lost
};

class InotifyWatcher {
public:
    using Callback = std::function<void(const InotifyEvent&)>;

    // The usual mask for "entries added, removed, renamed or rewritten".
    static const std::uint32_t entryChanges;

    // Fails with the errno of inotify_init1.
    static std::expected<std::unique_ptr<InotifyWatcher>, int> create(Callback callback);
    ~InotifyWatcher();
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // Starts watching `folder` (replacing an earlier mask for it). Fails with
    // the errno of inotify_add_watch (ENOENT for a missing folder).
    std::expected<void, int> watch(const std::filesystem::path& folder, std::uint32_t mask = entryChanges);
    void unwatch(const std::filesystem::path& folder);
    std::size_t watchCount() const { return folders_.size(); }

    int fileDescriptor() const { return fd_; }

    // Reads and delivers the pending events, waiting up to `timeout` for the
    // first of them. Returns the number delivered.
    std::size_t dispatch(std::chrono::milliseconds timeout);

private:
    InotifyWatcher(int fd, Callback callback) : fd_(fd), callback_(std::move(callback)) {}
    std::size_t readPending();

    int fd_ = -1;
    Callback callback_;
    std::map<int, std::filesystem::path> folders_;
};

}  // namespace tavrin::platform
