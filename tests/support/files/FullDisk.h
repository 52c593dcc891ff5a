#pragma once
// A disk that takes no more data while `fill()` holds, as a full one
// would: every write of data to a file by this process fails (a file size
// limit of 0, so EFBIG, with SIGXFSZ ignored meanwhile), while reading,
// folders, empty files and renames still work. Unlike RefusingFolder it
// leaves every file readable, for stores that read before they write.
// `drain()` (or the object going away) lifts the limit. Process-wide: one
// at a time, and no other thread may need to write meanwhile.

#include <sys/resource.h>

#include <csignal>

namespace tavrin::testing {

class FullDisk {
public:
    FullDisk() = default;
    ~FullDisk() { drain(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void fill();
    void drain();

private:
    bool full_ = false;
    rlimit saved_{};
    struct sigaction savedSignal_{};
};

}  // namespace tavrin::testing
