#include "app/LomantisApplication.h"

#include <malloc.h>

int main(int argc, char** argv) {
    // Two settings of glibc's allocator, before any thread starts; measured
    // as the anonymous memory after 50 typed searches (bench/startup-compare.sh):
    //  - Each thread that allocates gets an arena of its own, up to eight per
    //    processor: with some sixty threads (Qt's, the desktop libraries',
    //    our workers') the palette kept some 50, each holding what its
    //    thread had freed, 29 MB in all. Two arenas (the main thread's and
    //    one the other threads share; each thread's small-block cache spares
    //    them most of the lock): 20-26 MB.
    //  - Blocks of 128 KiB and more are mapped on their own and given back
    //    when freed. glibc raises that size to a freed block's (up to 32 MiB),
    //    after which the large lists that every scan of the applications and
    //    every search build again came from the heap, and the holes they left
    //    stayed resident: the 20-26 MB above, 19.9-20.0 MB with the size kept.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    return tavrin::LomantisApplication::run(argc, argv);
}
