#include "app/LomantisApplication.h"

#include <malloc.h>

int main(int argc, char** argv) {
    // Two settings of glibc's allocator, set before any thread starts.
    // Measured as the anonymous memory after 50 typed searches, median of 5
    // starts (bench/startup-compare.sh): 28.3 MB without them.
    //  - Each thread that allocates gets an arena of its own, up to eight per
    //    processor: with some sixty threads (Qt's, the desktop libraries',
    //    our workers') the palette kept some 50 arenas, each holding what its
    //    thread had freed. Two arenas (the main thread's and one the other
    //    threads share; each thread's small-block cache spares them most of
    //    the lock): 25.6 MB.
    //  - Blocks of 128 KiB and more are mapped on their own and given back
    //    when freed. glibc raises that size to a freed block's (up to 32 MiB),
    //    after which the large lists that every scan of the applications and
    //    every search build again came from the heap, and the holes they left
    //    stayed resident. With the size kept: 23.8 MB.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return tavrin::LomantisApplication::run(argc, argv);
}
