#include "app/LomantisApplication.h"

#include <malloc.h>

int main(int argc, char** argv) {
    // glibc gives each thread that allocates an arena of its own, up to eight
    // per processor; with some sixty threads (Qt's, the desktop libraries',
    // our workers') the palette kept some 40 of them, each holding the memory
    // its thread freed: about 9 MB of the 29 MB of anonymous memory after 50
    // typed searches. Two arenas (the main thread's and one the workers
    // share) keep that within the live heap; each thread's own small-block
    // cache spares the workers most of the lock. Set before any thread starts.
    mallopt(M_ARENA_MAX, 2);
    return tavrin::LomantisApplication::run(argc, argv);
}
