/*
 * Keeps an empty file on disk while a bookmark import is being committed, so its presence at the
 * next start shows an interrupted commit.
 */
#include "sources/bookmarks/BrowserBookmarkImportMarker.h"

#include "core/files/Files.h"

#include <system_error>

namespace tavrin {

void BrowserBookmarkImportMarker::commitStarted() {
    if (!file_.is_absolute()) return;  // no data folder: nothing is stored either
    if (!platform::createFolders(file_.parent_path(), 0700)) return;
    (void)platform::writeFileAtomically(file_, {}, 0600);
}

void BrowserBookmarkImportMarker::commitEnded() {
    if (!file_.is_absolute()) return;
    (void)platform::removeFile(file_);
}

bool BrowserBookmarkImportMarker::takeUnfinishedCommit() {
    if (!file_.is_absolute()) return false;
    std::error_code error;
    // symlink_status does not follow links, so a link is not taken for the marker; an error also
    // reads as no marker.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file_, error))) return false;
    (void)platform::removeFile(file_);
    return true;
}

}  // namespace tavrin
