/*
 * Accepts or refuses a snapshot as a whole: the source's fields come first, then the three counts,
 * then each bookmark in turn, and the first rule broken decides the error. The estimate of the
 * encoded size grows in the same loop, so a snapshot that is too large stops at the bookmark that
 * crosses the limit.
 */
#include "sources/bookmarks/SnapshotValidation.h"

#include "core/text/WhitespaceTrimming.h"
#include "sources/bookmarks/BookmarkFileReading.h"

namespace tavrin {

namespace {

constexpr std::int64_t maximumEntries = 10000;
constexpr std::size_t maximumLabelBytes = 256;
constexpr std::size_t maximumAuthorizationBytes = 65536;
constexpr std::size_t maximumTextBytes = 2048;
constexpr std::size_t maximumFolders = 32;

bool validText(const std::string& text) { return !text.empty() && text.size() <= maximumTextBytes; }

}  // namespace

std::expected<void, BrowserBookmarkVaultError> validateSnapshot(const BrowserBookmarkSnapshot& snapshot,
                                                                const Uuid& expectedSourceID) {
    const auto invalid = std::unexpected(BrowserBookmarkVaultError::invalidSnapshot);
    const BrowserBookmarkSource& source = snapshot.source;
    if (snapshot.schemaVersion != 1 || source.id != expectedSourceID) return invalid;
    if (trimmingWhitespaceAndNewlines(source.browserName).empty()) return invalid;
    if (source.browserName.size() > maximumLabelBytes || source.profileName.size() > maximumLabelBytes) return invalid;
    if (source.authorizationData.empty() || source.authorizationData.size() > maximumAuthorizationBytes) return invalid;
    if (source.fileIdentity.inode == 0) return invalid;
    const auto count = static_cast<std::int64_t>(snapshot.bookmarks.size());
    // Each count is held to 0 to 10000 before they are added, so a negative one cannot hide a
    // large one and the sum cannot overflow. 9000 bookmarks with 600 and 500 skips pass here but
    // fail below at 10100.
    for (std::int64_t value : {count, snapshot.skippedUnsafeURLs, snapshot.skippedDuplicates}) {
        if (value < 0 || value > maximumEntries) return invalid;
    }
    if (count + snapshot.skippedUnsafeURLs + snapshot.skippedDuplicates > maximumEntries) return invalid;

    std::size_t estimate = 2 * source.authorizationData.size() + 1024 +
                           6 * (source.browserName.size() + source.profileName.size());
    for (const ImportedBrowserBookmark& bookmark : snapshot.bookmarks) {
        if (bookmark.sourceID != expectedSourceID || !validText(bookmark.title)) return invalid;
        if (bookmark.folders.size() > maximumFolders) return invalid;
        std::size_t folderBytes = 0;
        for (const std::string& folder : bookmark.folders) {
            if (!validText(folder)) return invalid;
            folderBytes += folder.size() + 4;
        }
        if (!isSanitizedBookmarkURL(bookmark.url)) return invalid;
        // The 4 for a folder is inside the factor of 6: a 10-byte title, a 30-byte URL and one
        // 6-byte folder add 6 × (10 + 30 + 10) + 512 = 812.
        estimate += 6 * (bookmark.title.size() + bookmark.url.text().size() + folderBytes) + 512;
        // Testing inside the loop is enough: without bookmarks the estimate cannot pass 2 × 65536
        // + 1024 + 6 × 512 = 135168.
        if (estimate > maximumSealedSnapshotBytes) return std::unexpected(BrowserBookmarkVaultError::limitExceeded);
    }
    return {};
}

}  // namespace tavrin
