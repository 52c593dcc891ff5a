/*
 * Watches single folders, not their subtrees, and passes events to a callback. No thread is
 * started: dispatch() waits for input, then readPending() empties the queue and runs the callback
 * on the caller's thread. `folders_` maps each watch descriptor to its folder, so that an event
 * can name it.
 */
#include "platform/linux/inotify/InotifyWatcher.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tavrin::platform {

const std::uint32_t InotifyWatcher::entryChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

std::expected<std::unique_ptr<InotifyWatcher>, int> InotifyWatcher::create(Callback callback) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return std::unique_ptr<InotifyWatcher>(new InotifyWatcher(fd, std::move(callback)));
}

InotifyWatcher::~InotifyWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<void, int> InotifyWatcher::watch(const std::filesystem::path& folder, std::uint32_t mask) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), mask | IN_ONLYDIR);
    if (wd < 0) return std::unexpected(errno);
    // Watching the same folder again returns the same descriptor, so the entry is overwritten, and
    // the new mask replaces the old one.
    folders_[wd] = folder;
    return {};
}

void InotifyWatcher::unwatch(const std::filesystem::path& folder) {
    for (auto it = folders_.begin(); it != folders_.end(); ++it) {
        if (it->second == folder) {
            ::inotify_rm_watch(fd_, it->first);
            folders_.erase(it);
            return;
        }
    }
}

std::size_t InotifyWatcher::dispatch(std::chrono::milliseconds timeout) {
    pollfd descriptor{fd_, POLLIN, 0};
    int ready = 0;
    do {
        // A signal restarts the wait with the full timeout, so the call can last longer than
        // `timeout`. A negative value waits without limit.
        ready = ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return 0;
    return readPending();
}

std::size_t InotifyWatcher::readPending() {
    alignas(inotify_event) char buffer[16 * 1024];
    std::size_t delivered = 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        // The descriptor is non-blocking, so an empty queue ends the loop with an error result.
        if (got <= 0) break;
        for (ssize_t offset = 0; offset < got;) {
            inotify_event header;
            std::memcpy(&header, buffer + offset, sizeof header);
            const char* name = buffer + offset + sizeof(inotify_event);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + header.len);
            InotifyEvent event;
            event.mask = header.mask;
            event.overflowed = (header.mask & IN_Q_OVERFLOW) != 0;
            // An overflow event, or one still queued after unwatch(), matches no entry and is
            // delivered without a folder being set.
            if (const auto folder = folders_.find(header.wd); folder != folders_.end()) event.folder = folder->second;
            if (header.len > 0) event.name.assign(name, ::strnlen(name, header.len));
            if (header.mask & IN_IGNORED) {
                // The kernel has ended this watch; the entry is dropped, and the event is neither
                // delivered nor counted.
                folders_.erase(header.wd);
                continue;
            }
            callback_(event);
            ++delivered;
        }
    }
    return delivered;
}

}  // namespace tavrin::platform
