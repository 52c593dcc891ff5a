#pragma once
// A bounded parallel walk of folder trees, for the own name index and the
// crawler: each worker lists one folder at a time (open with O_NOFOLLOW,
// getdents64 into a buffer of its own, fstatat without following links) and hands
// every entry to the caller's visitor on that worker's thread.
//
// Rules of the walk:
//   - symbolic links are never reported and never followed, so nothing
//     outside a root is reached through one;
//   - a folder on another device than its root (a mount point) is reported
//     but not entered, unless it is itself one of the roots;
//   - `prune` sees each entry's full path and name before anything else and
//     drops it together with its subtree;
//   - `wanted`, when set, passes over files by name before they are stat'ed
//     (a name search need not read the attributes of every file);
//   - with `folderAttributes` false, folders are reported unstat'ed and
//     checked for their device when they are listed;
//   - folders that cannot be opened or read are passed over silently;
//   - the walk stops after `limit` reported entries, or soon after
//     `isCancelled` answers true (checked before every entry).
// The order of entries is that of the folders' listings, folders taken
// depth first, interleaved across workers. Names are bytes.
//
// Thread-safe: the visitor and `prune` run on several workers at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform {

struct WalkedEntry {
    std::string_view folder;  // the listed folder's path, no trailing "/" (but "/" itself)
    std::string_view name;    // the entry's name, bytes
    std::string_view path;    // folder + "/" + name
    bool isDirectory = false;
    bool hasAttributes = false;  // the fstatat below succeeded
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;  // since the epoch
    // With the attributes, the entry's own; without them, its root's device
    // and the inode its folder's listing gives (the same but for a mount
    // point, which the walk does not enter).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The raw value of `DirectoryWalkOptions::tagAttribute`, empty when the
    // entry has none.
    std::string_view tags;
    // The listed folder, open during the visit (a visitor may open the
    // entry relative to it, looking up its name alone); -1 when none.
    int folderDescriptor = -1;
};

struct DirectoryWalkOptions {
    std::size_t threads = 4;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    // True drops the entry and its subtree (before it is read or reported).
    std::function<bool(std::string_view path, std::string_view name)> prune;
    std::function<bool()> isCancelled;
    // When set, an entry the listing already shows not to be a folder (not a
    // link, type known) is passed over when `wanted(name)` is false: before
    // any system call for it, neither reported nor counted. Folders and
    // entries of unknown type are always examined.
    std::function<bool(std::string_view name)> wanted;
    // False: an entry the listing shows to be a folder is reported without
    // its attributes (no fstatat; hasAttributes false), and whether it lies
    // on its root's device is checked when it is opened to be listed. A
    // cold walk then reads each folder's inode on the worker that lists it,
    // instead of one after the other while its parent is listed.
    bool folderAttributes = true;
    // When set, asked before the attributes of an entry the listing shows
    // not to be a folder are read: false reports it without them.
    std::function<bool()> fileAttributes;
    // An extended attribute read for every reported entry (the desktop's
    // tags, "user.xdg.tags"); none when empty.
    std::string tagAttribute;
};

struct DirectoryWalkOutcome {
    std::size_t reported = 0;
    bool reachedLimit = false;
    bool cancelled = false;
};

// One entry's attributes read as the walk reads them, without following a
// link: none when it does not exist or cannot be read. `tagAttribute` as in
// DirectoryWalkOptions (none when empty).
struct InspectedEntry {
    bool isLink = false;
    bool isDirectory = false;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string tags;
};
std::optional<InspectedEntry> inspectEntry(const std::string& path, const std::string& tagAttribute = {});

// The attributes of several entries of one folder, read as the walk reads
// them (the folder opened once, each name read relative to it, no link
// followed): `each(i, entry)` for names[i], with none when it is gone, is a
// link or cannot be read. Nothing at all when the folder cannot be opened.
void inspectFolderEntries(const std::string& folder, const std::vector<std::string_view>& names,
                          const std::string& tagAttribute,
                          const std::function<void(std::size_t, const std::optional<InspectedEntry>&)>& each);

// `visit(worker, entry)` returns whether a folder entry is entered (ignored
// for other entries); `worker` is below `options.threads`. Roots that are
// not folders are skipped; roots are listed, not reported themselves.
DirectoryWalkOutcome walkDirectoryTrees(const std::vector<std::string>& roots, const DirectoryWalkOptions& options,
                                        const std::function<bool(std::size_t worker, const WalkedEntry&)>& visit);

}  // namespace tavrin::platform
