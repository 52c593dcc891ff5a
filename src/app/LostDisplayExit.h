#pragma once
// The program's end when its X server goes away.
//
// Qt's X11 backend answers a broken display connection with a warning and
// then exit(1), from inside the event loop. exit() tears down the static
// objects of the program and of Qt while the worker threads (searches,
// indexing, the keyring reader, the hot-key reader) still run and may reach
// them: under AddressSanitizer that showed as a use after free on a worker.
// The warning comes first, on the main thread, with everything still alive:
// there `beforeExit` runs (it ends the waits that could hold a worker), and
// the process ends with status 1 through _exit, which stops every thread at
// once, before anything is torn down. Nothing saved is lost by that: every
// store writes whole files, atomically.
//
// Every other message goes on to the handler installed before (Qt's own,
// printing to standard error). Main thread; call once, after the
// application object is made.

#include <functional>

namespace tavrin {

void installLostDisplayExit(std::function<void()> beforeExit);

}  // namespace tavrin
