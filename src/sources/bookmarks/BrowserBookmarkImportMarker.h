#pragma once
// Whether a confirmed bookmark import was cut short by the program's end.
//
// A commit (a confirmed batch, or one confirmed source) writes this marker
// when it starts and removes it when it ends, however many sources it saved.
// The quit waits, for a bounded time, for a commit that runs; when the
// program ends before the commit does (the wait ran out, or the session
// killed it), the marker stays, and the next start finds it and says that
// the import did not finish, once. The vault's own per-source markers tell
// which source was left half-stored; this one says that the user's
// confirmation was not carried out, also when no source had been reached.
//
// The file is "browser-bookmarks-import-v1.unfinished" beside the vault's
// folder, empty, mode 0600. Failures to write or remove it are ignored: the
// import goes on without it (only the notice after a cut-short commit is
// lost). Blocking (a small write with fsync); the store calls it on the main
// thread, the start once before any store is made.

#include <filesystem>
#include <string_view>

namespace tavrin {

class BrowserBookmarkImportMarker {
public:
    static constexpr std::string_view fileName = "browser-bookmarks-import-v1.unfinished";

    // `folder` is the program's data folder that holds the vault's folder.
    explicit BrowserBookmarkImportMarker(std::filesystem::path folder) : file_(std::move(folder) / fileName) {}

    void commitStarted();
    void commitEnded();
    // True when a commit of an earlier run did not end; the marker is then
    // removed, so it is told once.
    bool takeUnfinishedCommit();

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace tavrin
