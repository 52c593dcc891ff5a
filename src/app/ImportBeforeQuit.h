#pragma once
// The quit's wait for a confirmed bookmark import still being stored.
//
// The settings page stores a confirmed import in the background, also
// after its window closes; a quit (the Quit command, or a logout's SIGTERM
// through QuitOnSignals) that came meanwhile used to end the program with
// nothing stored and nothing said. Now the end waits, with the windows
// hidden, until the commit is stored or `limit` passes. A commit that does
// not end in time (or a program killed before) leaves the import marker,
// and the next start says the import did not finish (see
// BrowserBookmarkImportMarker).
//
// After the event loop has returned, on the main thread; runs the loop
// again while it waits. Returns whether no commit is left running.

#include <chrono>

namespace tavrin {

class BrowserBookmarkLibraryStore;

// A session that ends sends SIGTERM and kills what is still running some
// seconds later (systemd waits 90 s by default for a stopping unit; desktop
// session managers may allow less). Reading, checking and storing 3,000
// bookmarks took under 2 s here even in the sanitizer build, and a keyring
// read is bounded to 2 s, so 5 s lets an ordinary commit finish, a slow one
// through one keyring time-out, and keeps a quit from looking hung.
inline constexpr std::chrono::milliseconds kImportQuitWait{5000};

bool finishBookmarkImportBeforeQuit(BrowserBookmarkLibraryStore& library,
                                    std::chrono::milliseconds limit = kImportQuitWait);

}  // namespace tavrin
