#pragma once
// The files the desktop's programs recorded as recently used, with when:
// where no file index keeps last-use dates, the own searches take them
// from here ("recently used" in a query).
//
// recentlyUsed() reads the desktop's list afresh (a small file) and blocks
// while it does: call it on a worker. Entries that are not local files are
// left out; an unreadable or damaged list gives none. Thread-safe.

#include <chrono>
#include <string>
#include <vector>

namespace tavrin::platform {

struct RecentlyUsedFile {
    std::string path;  // absolute, bytes
    std::chrono::system_clock::time_point lastUsed;

    bool operator==(const RecentlyUsedFile&) const = default;
};

class RecentlyUsedFiles {
public:
    virtual ~RecentlyUsedFiles() = default;
    virtual std::vector<RecentlyUsedFile> recentlyUsed() = 0;
};

}  // namespace tavrin::platform
