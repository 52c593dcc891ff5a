/*
 * Builds a complete BrowserBookmarkSnapshot in memory from short lines, without a file or a
 * parser. Each BookmarkLine passes through makeSnapshot into one bookmark, in the order given, and
 * carries the id of the snapshot's source. The rest of the source is fixed, so two calls with the
 * same arguments describe the same content.
 */
#pragma once
// Small valid snapshots for the vault, index and store tests.

#include "sources/bookmarks/BrowserBookmarkSnapshot.h"

#include <string>
#include <utility>
#include <vector>

namespace tavrin::testing {

struct BookmarkLine {
    std::string title;
    std::string url;
    std::vector<std::string> folders = {};
};

inline BrowserBookmarkSnapshot makeSnapshot(const Uuid& id, std::vector<BookmarkLine> lines,
                                            std::string browser = "Chrome", std::string profile = "Default") {
    BrowserBookmarkSnapshot snapshot{.schemaVersion = 1,
                                     .source = {.id = id,
                                                .browserName = std::move(browser),
                                                .profileName = std::move(profile),
                                                .authorizationData = {1, 2, 3, 4},
                                                .fileIdentity = {7, 42},
                                                .format = BrowserBookmarkSourceFormat::chromium,
                                                .readingEnabled = true}};
    for (BookmarkLine& line : lines) {
        // The url must be one that Url::parse accepts, since the result is dereferenced at once.
        // Moving out of line is fine because lines was taken by value.
        snapshot.bookmarks.push_back({.sourceID = id,
                                      .title = std::move(line.title),
                                      .folders = std::move(line.folders),
                                      .root = BrowserBookmarkRoot::bookmarkBar,
                                      .url = *Url::parse(line.url)});
    }
    return snapshot;
}

}  // namespace tavrin::testing
