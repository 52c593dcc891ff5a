#pragma once
// What the palette needs to know and to say about reading the imported
// bookmarks, beside searching them (BrowserBookmarkLibrarySearching): why
// a search may have missed some, and when reading them may ask the
// keyring to unlock. The library store implements both. Main thread only.

#include "core/async/Task.h"

#include <optional>
#include <string>

namespace tavrin {

// Why the imported bookmarks cannot all be searched now.
struct BrowserBookmarkReadProblem {
    enum class Kind {
        awaitingKeyring,  // not read yet: reading needs the keyring, which may ask to be unlocked, and
                          // that is not asked while the palette has the keyboard
        keyUnavailable,   // a key could not be read (keyring locked, its prompt dismissed, no keyring)
        damaged,          // the stored index could not be read or decrypted
    };
    Kind kind = Kind::damaged;
    std::string cause;  // the library's own text (simplified Chinese); empty for awaitingKeyring

    bool operator==(const BrowserBookmarkReadProblem&) const = default;
};

class BrowserBookmarkReadStatus {
public:
    virtual ~BrowserBookmarkReadStatus() = default;

    // Why a search may have missed bookmarks: none when every imported
    // source is read (or nothing was imported, or reading is under way).
    virtual std::optional<BrowserBookmarkReadProblem> readProblem() const = 0;
    // Whether reading the library may ask the keyring to unlock (a prompt
    // that takes the keyboard). While it may not, a search does not start
    // reading; it answers what is read and remembers that it was asked.
    // Allowing it again reads the library when it was never read, and
    // what such a search could not read: the sources whose key could not
    // be read.
    virtual void setKeyringPromptsAllowed(bool allowed) = 0;
    // The user asked to read the bookmarks again: every imported source is
    // read again from the vault now, with the keyring's prompt only where
    // prompts are allowed (a source whose key needs it then waits for them,
    // as above). Ends when that read ended; reads nothing while an import
    // or another operation is under way, and then ends when that did.
    virtual Task<void> readAgain() = 0;
};

}  // namespace tavrin
