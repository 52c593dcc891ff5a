/*
 * Walks folder trees on several threads and also reads the attributes of single entries. A walk
 * keeps one stack of folders still to be listed: each worker pops a folder, lists it without
 * holding the lock, passes its entries to the visitor, then pushes the sub-folders to enter. It
 * ends when the stack is empty and no worker is still listing, or when the limit or a cancellation
 * sets the shared stop flag. Roots have to be added before the workers start, because adding them
 * takes no lock.
 */
#include "platform/files/DirectoryTreeWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace tavrin::platform {

namespace {

// The tag attribute of `name` in the open folder `folder`, without following
// a link. Linux 6.13 reads it relative to the folder (getxattrat), so the
// kernel looks up one name instead of the whole path again; older kernels
// answer ENOSYS once and the path is used from then on.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr long getxattratCall = 464;  // the same number on every architecture's common table
#endif
// Shared by the whole process and never reset. Relaxed order is enough: no other data depends on
// it, and a worker that sees an old false merely makes one more call that fails.
std::atomic<bool> getxattratMissing{false};

ssize_t readAttribute(int folder, const char* name, const std::string& path, const std::string& attribute, char* value,
                      std::size_t size) {
#if defined(__x86_64__) || defined(__aarch64__)
    if (!getxattratMissing.load(std::memory_order_relaxed)) {
        // This layout is the kernel's: the buffer address widened to 64 bits, then size and flags,
        // 16 bytes without padding. Field order and widths must stay as they are, and the struct's
        // size is passed along with it.
        struct {
            std::uint64_t value;
            std::uint32_t size;
            std::uint32_t flags;
        } arguments{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
        const long got = ::syscall(getxattratCall, folder, name, AT_SYMLINK_NOFOLLOW, attribute.c_str(), &arguments,
                                   sizeof arguments);
        // Any other error, such as a missing attribute or a value larger than the buffer, is a
        // final answer that the path call would only repeat.
        if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return got;
        // EPERM: a filter that refuses unknown calls; ask by path this time.
        if (errno == ENOSYS) getxattratMissing.store(true, std::memory_order_relaxed);
    }
#else
    (void)folder;
    (void)name;
#endif
    return ::lgetxattr(path.c_str(), attribute.c_str(), value, size);
}

// A folder waiting to be listed. `rootDevice` is handed down unchanged from the root, so a mount
// point is recognised at any depth.
struct Folder {
    std::string path;
    std::uint64_t rootDevice = 0;
    bool deviceUnchecked = false;  // reported without attributes: check when opened
};

class Walk {
public:
    Walk(const DirectoryWalkOptions& options,
         const std::function<bool(std::size_t, const WalkedEntry&)>& visit)
        : options_(options), visit_(visit) {}

    // Trailing slashes are dropped because list() appends its own: "/srv/data//" becomes
    // "/srv/data", while "/" stays.
    void addRoot(std::string path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // The root's own device becomes the reference for its tree, which is why a mount point
        // given as a root is walked.
        queue_.push_back({std::move(path), static_cast<std::uint64_t>(info.st_dev)});
    }

    DirectoryWalkOutcome run() {
        // The roots are taken in order: the stack pops from the back.
        std::reverse(queue_.begin(), queue_.end());
        busy_ = 0;
        // The calling thread works as worker 0, so 4 threads start 3 more, and 0 is treated as 1.
        const std::size_t threads = std::max<std::size_t>(1, options_.threads);
        std::vector<std::thread> workers;
        for (std::size_t worker = 1; worker < threads; ++worker) workers.emplace_back([this, worker] { work(worker); });
        work(0);
        for (auto& thread : workers) thread.join();
        DirectoryWalkOutcome outcome;
        // The counter can pass the limit, since workers count an entry before they check it. With
        // a limit of 100 and 4 workers it may end at 103, yet only 100 entries were visited.
        outcome.reported = std::min(reported_.load(), options_.limit);
        outcome.reachedLimit = reported_.load() >= options_.limit;
        outcome.cancelled = cancelled_.load();
        return outcome;
    }

private:
    // Runs on every worker, so `isCancelled` may be called from several threads at once.
    // `cancelled_` tells a cancellation apart from a stop at the limit.
    bool stopped() {
        if (stop_.load(std::memory_order_relaxed)) return true;
        if (options_.isCancelled && options_.isCancelled()) {
            cancelled_ = true;
            halt();
            return true;
        }
        return false;
    }

    // Must be called without `mutex_` held. `stop_` changes outside the lock, so taking the lock
    // before notifying keeps a worker that has just checked the condition, but is not yet asleep,
    // from missing the wake-up.
    void halt() {
        stop_ = true;
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }

    void work(std::size_t worker) {
        std::vector<Folder> found;
        // The listing buffer, one per worker: folders are read with
        // getdents64 directly, with no allocation per folder.
        std::vector<char> listing(32 * 1024);
        for (;;) {
            Folder folder;
            {
                std::unique_lock lock(mutex_);
                // An empty stack alone does not end the walk: a worker still listing may push more
                // folders. Only with `busy_` at 0 can nothing follow.
                wake_.wait(lock, [&] { return stop_ || !queue_.empty() || busy_ == 0; });
                if (stop_ || queue_.empty()) {
                    wake_.notify_all();
                    return;
                }
                folder = std::move(queue_.back());
                queue_.pop_back();
                // Counted under the same lock as the pop. Otherwise another worker could see an
                // empty stack with nobody busy and leave too early.
                ++busy_;
            }
            found.clear();
            list(worker, folder, found, listing);
            bool finished = false;
            {
                std::lock_guard lock(mutex_);
                // Pushed in reverse so the first sub-folder is listed next.
                for (auto it = found.rbegin(); it != found.rend(); ++it) queue_.push_back(std::move(*it));
                // Lowered only after the sub-folders are pushed, in the same locked section, for
                // the same reason as above.
                --busy_;
                finished = queue_.empty() && busy_ == 0;
            }
            // Wake as many idle workers as there are new folders (this one
            // takes one itself), or all of them when the walk is done.
            if (finished) {
                wake_.notify_all();
            } else {
                for (std::size_t k = 1; k < found.size() && k < options_.threads; ++k) wake_.notify_one();
            }
        }
    }

    void list(std::size_t worker, const Folder& folder, std::vector<Folder>& found, std::vector<char>& listing) {
        // O_NOFOLLOW and O_DIRECTORY make the open fail if the folder was replaced by a link or a
        // file since it was queued.
        const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        if (folder.deviceUnchecked) {
            struct stat info {};
            // Asks the open descriptor, not the path, so the device checked is that of the very
            // folder about to be listed.
            if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != folder.rootDevice) {
                ::close(fd);
                return;
            }
        }
        // For "/" the prefix starts empty, so children become "/etc" and not "//etc".
        std::string path = folder.path == "/" ? std::string() : folder.path;
        const std::size_t prefix = path.size() + 1;
        path.push_back('/');
        ssize_t filled = 0, offset = 0;
        for (;;) {
            if (offset >= filled) {
                filled = ::getdents64(fd, listing.data(), listing.size());
                offset = 0;
                // 0 is the end of the folder, a negative value an error. Either way the entries
                // already reported stand.
                if (filled <= 0) break;
            }
            const auto* record = reinterpret_cast<const dirent64*>(listing.data() + offset);
            // Advanced before any `continue`, so a skipped record is not read again.
            offset += record->d_reclen;
            if (stopped()) break;
            const char* name = record->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            if (record->d_type == DT_LNK) continue;
            const std::size_t length = std::strlen(name);
            path.resize(prefix);
            path.append(name, length);
            // Taken after the append, which may move the string's memory. It is valid until the
            // next entry overwrites `path`.
            const std::string_view nameView(path.data() + prefix, length);
            if (options_.prune && options_.prune(path, nameView)) continue;
            // Folders pass whatever their name, since wanted files may lie below them. Entries of
            // unknown type pass because they may be folders.
            if (options_.wanted && record->d_type != DT_UNKNOWN && record->d_type != DT_DIR &&
                !options_.wanted(nameView)) {
                continue;
            }
            WalkedEntry entry;
            entry.folder = std::string_view(folder.path);
            entry.name = nameView;
            entry.path = path;
            entry.folderDescriptor = fd;
            struct stat info {};
            const bool knownFile = record->d_type != DT_UNKNOWN && record->d_type != DT_DIR;
            entry.device = folder.rootDevice;
            entry.inode = static_cast<std::uint64_t>(record->d_ino);
            if (record->d_type == DT_DIR && !options_.folderAttributes) {
                entry.isDirectory = true;
            } else if (knownFile && options_.fileAttributes && !options_.fileAttributes()) {
                entry.isDirectory = false;
            } else if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                // Catches links on file systems whose listing gives no type.
                if (S_ISLNK(info.st_mode)) continue;
                entry.hasAttributes = true;
                entry.isDirectory = S_ISDIR(info.st_mode);
                entry.size = static_cast<std::int64_t>(info.st_size);
                // Whole seconds scaled up plus the rest: 2 s and 5 ns give 2,000,000,005.
                entry.modifiedNanoseconds =
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
                entry.device = static_cast<std::uint64_t>(info.st_dev);
                entry.inode = static_cast<std::uint64_t>(info.st_ino);
            } else {
                // fstatat failed, so the listing's type is all that is left. An entry of unknown
                // type counts as no folder.
                entry.isDirectory = record->d_type == DT_DIR;
            }
            // Lives for one entry only, and `entry.tags` points into it, so a visitor has to copy
            // what it keeps. A value over 1024 bytes makes the read fail and leaves the tags
            // empty.
            char tags[1024];
            if (!options_.tagAttribute.empty()) {
                const ssize_t got = readAttribute(fd, name, path, options_.tagAttribute, tags, sizeof tags);
                if (got > 0) entry.tags = std::string_view(tags, static_cast<std::size_t>(got));
            }
            // fetch_add gives each entry its own number before the visit, so two workers cannot
            // both take the last place. With a limit of 3, numbers 0 to 2 are visited and 3 stops
            // the walk.
            if (reported_.fetch_add(1) >= options_.limit) {
                halt();
                break;
            }
            const bool enter = visit_(worker, entry);
            if (reported_.load() >= options_.limit) {
                halt();
                break;
            }
            // A folder whose fstatat failed while `folderAttributes` is true meets neither
            // condition: it is reported but not entered.
            if (enter && entry.isDirectory && entry.hasAttributes && entry.device == folder.rootDevice) {
                found.push_back({path, folder.rootDevice});
            } else if (enter && entry.isDirectory && !entry.hasAttributes && record->d_type == DT_DIR &&
                       !options_.folderAttributes) {
                found.push_back({path, folder.rootDevice, true});
            }
        }
        ::close(fd);
    }

    // Both references belong to the caller and must outlive the walk; run() joins its workers
    // before it returns.
    const DirectoryWalkOptions& options_;
    const std::function<bool(std::size_t, const WalkedEntry&)>& visit_;
    // Guards `queue_` and `busy_` while workers run.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Folder> queue_;
    // Workers between taking a folder and pushing what they found in it.
    std::size_t busy_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<std::size_t> reported_{0};
};

}  // namespace

std::optional<InspectedEntry> inspectEntry(const std::string& path, const std::string& tagAttribute) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    InspectedEntry entry;
    entry.isLink = S_ISLNK(info.st_mode);
    entry.isDirectory = S_ISDIR(info.st_mode);
    entry.size = static_cast<std::int64_t>(info.st_size);
    entry.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    entry.device = static_cast<std::uint64_t>(info.st_dev);
    entry.inode = static_cast<std::uint64_t>(info.st_ino);
    // A link is described itself, not its target, and its tags are left empty.
    if (!tagAttribute.empty() && !entry.isLink) {
        char tags[1024];
        const ssize_t got = ::lgetxattr(path.c_str(), tagAttribute.c_str(), tags, sizeof tags);
        if (got > 0) entry.tags.assign(tags, static_cast<std::size_t>(got));
    }
    return entry;
}

// Calls `each` on the calling thread, once per name and in order, so `i` always matches
// `names[i]`.
void inspectFolderEntries(const std::string& folder, const std::vector<std::string_view>& names,
                          const std::string& tagAttribute,
                          const std::function<void(std::size_t, const std::optional<InspectedEntry>&)>& each) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::string name, path;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A string_view need not end in a zero byte, which the system calls require; the copy adds
        // it. The string is reused to save allocations.
        name.assign(names[i]);
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)) {
            each(i, std::nullopt);
            continue;
        }
        InspectedEntry entry;
        entry.isDirectory = S_ISDIR(info.st_mode);
        entry.size = static_cast<std::int64_t>(info.st_size);
        entry.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        entry.device = static_cast<std::uint64_t>(info.st_dev);
        entry.inode = static_cast<std::uint64_t>(info.st_ino);
        if (!tagAttribute.empty()) {
            // Needed for the fallback that reads the attribute by path.
            path.assign(folder == "/" ? std::string() : folder).append("/").append(name);
            char tags[1024];
            const ssize_t got = readAttribute(fd, name.c_str(), path, tagAttribute, tags, sizeof tags);
            if (got > 0) entry.tags.assign(tags, static_cast<std::size_t>(got));
        }
        each(i, entry);
    }
    ::close(fd);
}

// Blocks until every worker has finished, so no visit happens after it returns.
DirectoryWalkOutcome walkDirectoryTrees(const std::vector<std::string>& roots, const DirectoryWalkOptions& options,
                                        const std::function<bool(std::size_t worker, const WalkedEntry&)>& visit) {
    Walk walk(options, visit);
    for (const auto& root : roots) walk.addRoot(root);
    return walk.run();
}

}  // namespace tavrin::platform
