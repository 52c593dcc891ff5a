/*
 * Swaps the process's file size limit and SIGXFSZ handling for its own and later restores the
 * saved ones, with full_ telling which state holds.
 */
#include "support/files/FullDisk.h"

#include <stdexcept>

namespace tavrin::testing {

void FullDisk::fill() {
    // Saving twice would record the zero limit as the original.
    if (full_) return;
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("no file size limit to read");
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &savedSignal_);
    rlimit none = saved_;
    // Only the soft limit drops, so an unprivileged process can raise it again.
    none.rlim_cur = 0;
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) {
        ::sigaction(SIGXFSZ, &savedSignal_, nullptr);
        throw std::runtime_error("cannot set a file size limit");
    }
    full_ = true;
}

void FullDisk::drain() {
    if (!full_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedSignal_, nullptr);
    full_ = false;
}

}  // namespace tavrin::testing
