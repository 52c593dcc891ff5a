/*
 * Turns inotify events on folder trees into reports of changed paths, one per quiet period.
 * Callers leave a request under `mutex` and write to the `wake` eventfd; the watch thread in run()
 * picks it up, rebuilds the watches, reads events and moves `deadline`, and deliver() hands over
 * the paths once that time has passed. An event carries just a watch descriptor and an entry name,
 * so `folders` must follow every rename and removal for full paths to come out right. The
 * descriptor, the map and the pending lists belong to the watch thread and are used without a
 * lock.
 */
#include "platform/linux/inotify/InotifyTreeWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

namespace tavrin::platform {

namespace {

// Writing is noted when the file is closed, so a long write does not raise an event per step.
// IN_ONLYDIR and IN_DONT_FOLLOW make adding a watch fail on files and symbolic links.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// The character after the prefix must be a slash: "/a/b/c" is within "/a/b", but "/a/bc" is not.
// The root is handled apart because it already ends in that slash.
bool isWithin(std::string_view path, std::string_view folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

struct InotifyTreeWatch::State {
    using SteadyClock = std::chrono::steady_clock;

    Options options;
    int wake = -1;  // eventfd: a request or the stop

    // Requests, under `mutex`.
    mutable std::mutex mutex;
    mutable std::condition_variable answered;
    bool stopping = false;
    std::optional<std::pair<std::vector<std::string>, ChangeHandler>> request;
    // Requests are numbered: the thread copies the `countAsked` it saw into `countAnswered`, so a
    // caller holding number 3 is served once `countAnswered` is 3 or more.
    mutable std::size_t countAsked = 0;
    mutable std::size_t countAnswered = 0;
    mutable std::size_t lastCount = 0;

    // The watch thread's own state.
    int fd = -1;
    std::vector<std::string> roots;
    ChangeHandler onChange;
    std::unordered_map<int, std::string> folders;  // wd -> path
    // `pending` keeps the order in which paths were first seen; `pendingSet` keeps out repeats.
    // Both must be cleared together.
    std::vector<std::string> pending;
    std::set<std::string> pendingSet;
    bool unknownChange = false;
    bool limitReported = false;
    // Empty while there is nothing to report, in which case poll waits without a limit.
    std::optional<SteadyClock::time_point> deadline;
    std::thread thread;

    void run() {
        for (;;) {
            pollfd descriptors[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
            int timeout = -1;
            if (deadline) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
                // The cast drops fractions of a millisecond; adding one makes poll wake at or
                // after the deadline. With 0.4 ms left it waits 1 ms instead of spinning on a zero
                // timeout.
                timeout = static_cast<int>(std::max<long long>(0, left + 1));
            }
            const int ready = ::poll(descriptors, fd >= 0 ? 2 : 1, timeout);
            if (ready < 0 && errno != EINTR) break;
            if (descriptors[0].revents & POLLIN) {
                std::uint64_t value = 0;
                [[maybe_unused]] auto got = ::read(wake, &value, sizeof value);
                // Requests go before events, so a stop or a change of trees takes effect before
                // more events of the old trees are read.
                if (!takeRequests()) return;
            }
            // After a restart `fd` may be a new descriptor while `revents` speaks of the old one;
            // the descriptor is non-blocking, so a read with nothing to fetch returns at once.
            if (fd >= 0 && (descriptors[1].revents & POLLIN)) readEvents();
            if (deadline && SteadyClock::now() >= *deadline) deliver();
        }
    }

    // False when stopping.
    bool takeRequests() {
        std::optional<std::pair<std::vector<std::string>, ChangeHandler>> next;
        std::size_t asked = 0;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            next = std::move(request);
            request.reset();
            // Taken under the same lock as the request, so the answer below never covers a request
            // that arrives during the restart.
            asked = countAsked;
        }
        if (next) restart(std::move(next->first), std::move(next->second));
        {
            std::lock_guard lock(mutex);
            lastCount = folders.size();
            countAnswered = asked;
        }
        answered.notify_all();
        return true;
    }

    void restart(std::vector<std::string> newRoots, ChangeHandler handler) {
        // Closing the descriptor also discards its unread events, so nothing from the old trees
        // reaches the new handler.
        closeWatches();
        pending.clear();
        pendingSet.clear();
        unknownChange = false;
        deadline.reset();
        limitReported = false;
        roots = std::move(newRoots);
        onChange = roots.empty() ? nullptr : std::move(handler);
        if (roots.empty()) return;
        openWatches();
    }

    void closeWatches() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        folders.clear();
    }

    void openWatches() {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return;
        for (const auto& root : roots) addTree(root);
    }

    // Watches `top` and every folder below it. A folder that just appeared
    // may already hold entries made before its watch existed: with
    // `reportContents` they are noted as changes.
    void addTree(const std::string& top, bool reportContents = false) {
        std::vector<std::string> stack{top};
        while (!stack.empty()) {
            std::string path = std::move(stack.back());
            stack.pop_back();
            // The watch is set before the folder is listed: an entry made in between shows up as
            // an event or in the listing. The other order could miss it.
            const int wd = ::inotify_add_watch(fd, path.c_str(), kWatchMask);
            if (wd < 0) {
                if (errno == ENOSPC && !limitReported) {
                    limitReported = true;
                    if (options.onWatchLimit) options.onWatchLimit();
                }
                // A full watch table ends this tree, as further folders would fail too. Other
                // errors, such as a folder that has just vanished, skip that folder alone.
                if (errno == ENOSPC) return;
                continue;
            }
            folders[wd] = path;
            const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dirFd < 0) continue;
            // On success the stream owns `dirFd` and closedir closes it; it is closed by hand when
            // fdopendir fails.
            DIR* directory = ::fdopendir(dirFd);
            if (!directory) {
                ::close(dirFd);
                continue;
            }
            while (const dirent* record = ::readdir(directory)) {
                const char* name = record->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                std::string child = path == "/" ? "/" + std::string(name) : path + "/" + name;
                if (options.prune && options.prune(child, name)) continue;
                if (reportContents) note(child);
                if (record->d_type != DT_DIR && record->d_type != DT_UNKNOWN) continue;
                // Some file systems do not fill in the type, so it is asked for here, without
                // following symbolic links.
                if (record->d_type == DT_UNKNOWN) {
                    struct stat info {};
                    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) continue;
                }
                stack.push_back(std::move(child));
            }
            ::closedir(directory);
        }
    }

    void removeTree(const std::string& top) {
        for (auto it = folders.begin(); it != folders.end();) {
            if (isWithin(it->second, top)) {
                ::inotify_rm_watch(fd, it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Watches stay with the folder itself, so after a rename just the stored paths change: from
    // "/a/x" to "/a/y", "/a/x/sub" becomes "/a/y/sub".
    void renameTree(const std::string& from, const std::string& to) {
        for (auto& [wd, path] : folders) {
            if (isWithin(path, from)) path = to + path.substr(from.size());
        }
    }

    void note(std::string path) {
        if (unknownChange) return;
        if (pendingSet.insert(path).second) pending.push_back(std::move(path));
        // Repeats do not count towards the limit. With 8192 allowed, the 8193rd different path
        // drops the list and makes the next report an empty one.
        if (pending.size() > options.maxPendingChanges) {
            unknownChange = true;
            pending.clear();
            pendingSet.clear();
        }
    }

    void readEvents() {
        alignas(inotify_event) char buffer[64 * 1024];
        // Halves of moves seen in this read whose other half has not come.
        std::map<std::uint32_t, std::pair<std::string, bool>> movedFrom;
        bool any = false;
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t offset = 0; offset < got;) {
                inotify_event header;
                std::memcpy(&header, buffer + offset, sizeof header);
                const char* rawName = buffer + offset + sizeof(inotify_event);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + header.len);
                // Must come before the folder lookup: an overflow event belongs to no watch and
                // would be skipped there.
                if (header.mask & IN_Q_OVERFLOW) {
                    unknownChange = true;
                    any = true;
                    continue;
                }
                const auto folder = folders.find(header.wd);
                // The kernel has dropped this watch, for example because the folder was deleted,
                // so its descriptor must no longer map to a path.
                if (header.mask & IN_IGNORED) {
                    if (folder != folders.end()) folders.erase(folder);
                    continue;
                }
                if (folder == folders.end()) continue;
                if (header.len == 0) continue;  // the folder itself: its parent reports it
                const std::string name(rawName, ::strnlen(rawName, header.len));
                const std::string path = folder->second == "/" ? "/" + name : folder->second + "/" + name;
                const bool isFolder = (header.mask & IN_ISDIR) != 0;
                // Pruning also splits moves. A folder renamed to a pruned name leaves its first
                // half in `movedFrom` and loses its watches below; one renamed from a pruned name
                // has no first half and is added as new.
                if (options.prune && options.prune(path, name)) continue;
                // Only a noted change starts or extends the quiet period: a
                // batch of pruned entries alone reports nothing.
                any = true;
                note(path);
                if (header.mask & IN_MOVED_FROM) {
                    movedFrom[header.cookie] = {path, isFolder};
                } else if (header.mask & IN_MOVED_TO) {
                    auto from = movedFrom.find(header.cookie);
                    if (from != movedFrom.end()) {
                        if (isFolder) renameTree(from->second.first, path);
                        movedFrom.erase(from);
                    } else if (isFolder) {
                        addTree(path, true);
                    }
                } else if ((header.mask & IN_CREATE) && isFolder) {
                    addTree(path, true);
                }
            }
        }
        // Moved away from every watched tree.
        for (const auto& [cookie, from] : movedFrom) {
            if (from.second) removeTree(from.first);
        }
        // Each batch moves the deadline: with 800 ms, batches at 0 and 500 ms give one report at
        // about 1300 ms.
        if (any) deadline = SteadyClock::now() + options.quietPeriod;
    }

    void deliver() {
        deadline.reset();
        std::vector<std::string> changed;
        if (unknownChange) {
            // Events were lost: folders may have appeared unwatched.
            closeWatches();
            // `limitReported` is left as it is, so a full watch table met again here does not call
            // `onWatchLimit` a second time.
            openWatches();
        } else {
            changed = std::move(pending);
        }
        pending.clear();
        pendingSet.clear();
        unknownChange = false;
        if (onChange) onChange(std::move(changed));
    }
};

InotifyTreeWatch::InotifyTreeWatch(Options options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since the thread uses `options` and `wake` from its first step. The raw
    // pointer stays valid because the destructor joins the thread before the state goes.
    state_->thread = std::thread([state = state_.get()] { state->run(); });
}

InotifyTreeWatch::~InotifyTreeWatch() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(state_->wake, &one, sizeof one);
    // Must not run on the watch thread, so a handler may not destroy its watcher. After the join,
    // the descriptors can be closed without a lock.
    state_->thread.join();
    state_->closeWatches();
    ::close(state_->wake);
}

void InotifyTreeWatch::watch(std::vector<std::string> roots, ChangeHandler onChange) {
    {
        std::lock_guard lock(state_->mutex);
        // Replaces a request not yet taken: of two quick calls, the thread may see just the
        // second.
        state_->request.emplace(std::move(roots), std::move(onChange));
        ++state_->countAsked;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(state_->wake, &one, sizeof one);
}

// Must not be called from a handler: handlers run on the watch thread, which is the one that has
// to answer.
std::size_t InotifyTreeWatch::watchedFolderCount() const {
    std::unique_lock lock(state_->mutex);
    const std::size_t asked = ++state_->countAsked;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(state_->wake, &one, sizeof one);
    // Waiting releases the mutex, which the thread needs to take the request and store the count.
    state_->answered.wait(lock, [&] { return state_->countAnswered >= asked || state_->stopping; });
    return state_->lastCount;
}

}  // namespace tavrin::platform
